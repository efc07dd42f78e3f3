#!/usr/bin/env python3
"""Writes the WAMIT-format files of the wave-body models in wamit/ from closed-form
coefficients (nondimensional, length scale 1 m; rows as WAMIT writes them).

spar: a floater whose added mass does not depend on frequency and which has no radiation
  damping (so its memory kernels are zero and it moves like a mass-spring system):
  A_bar = 500 in surge, sway, heave, 1e5 in roll, pitch, yaw; B_bar = 0;
  C_bar(3,3) = 100, C_bar(4,4) = C_bar(5,5) = 1e4;
  heave excitation X_bar(w) = X0 exp(-(w/2)^2), X0 = 100, real, alike for the headings
  0, 90, 180 and 270 deg, every 0.05 rad/s on 0.05 .. 8 rad/s.
memory: a heave memory of known closed form, the velocity kernel
  K(t) = k0 (1 - a t) e^(-a t), k0 = 100, a = 0.5 1/s, for a density of 1:
  A(w) = A_inf + k0 (a^2 - w^2)/(a^2 + w^2)^2, B(w) = 2 k0 a w^2/(a^2 + w^2)^2, A_inf = 1000,
  rows A_bar = A, B_bar = B/w every 0.05 rad/s on 0.05 .. 20 rad/s; no restoring, no
  excitation (empty files).

Run from this folder: python3 make_wamit.py
"""
import math
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wamit")


def write(name, lines):
    with open(os.path.join(HERE, name), "w") as f:
        for line in lines:
            f.write(line + "\n")


def radiation_rows(i, j, added_mass, damping, inf, zero, omegas):
    rows = ["  %.6E  %d  %d  %.16E" % (-1.0, i, j, zero), "  %.6E  %d  %d  %.16E" % (0.0, i, j, inf)]
    for w in omegas:
        rows.append("  %.16E  %d  %d  %.16E  %.16E" % (2 * math.pi / w, i, j, added_mass(w), damping(w)))
    return rows


def spar():
    write("spar.hst", ["3 3 1.000000E+02", "4 4 1.000000E+04", "5 5 1.000000E+04"])
    omegas = [0.1 * n for n in range(1, 41)]
    rows = []
    for mode, value in zip(range(1, 7), [500.0, 500.0, 500.0, 1e5, 1e5, 1e5]):
        rows += radiation_rows(mode, mode, lambda w, v=value: v, lambda w: 0.0, value, value, omegas)
    write("spar.1", rows)
    x0 = 100.0
    rows = []
    for n in range(1, 161):
        w = 0.05 * n
        x = x0 * math.exp(-(w / 2) ** 2)
        for beta in (0.0, 90.0, 180.0, 270.0):
            rows.append("%.16E %.6E 3 %.16E 0.0 %.16E 0.0" % (2 * math.pi / w, beta, x, x))
    write("spar.3", rows)


def memory():
    k0, a, ainf = 100.0, 0.5, 1000.0
    omegas = [0.05 * n for n in range(1, 401)]
    added = lambda w: ainf + k0 * (a * a - w * w) / (a * a + w * w) ** 2
    damping = lambda w: 2 * k0 * a * w * w / (a * a + w * w) ** 2 / w
    write("memory.1", radiation_rows(3, 3, added, damping, ainf, ainf + k0 / (a * a), omegas))
    write("memory.hst", [])
    write("memory.3", [])


if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    spar()
    memory()
