#!/usr/bin/env python3
"""Writes the WAMIT-format files of the wave-body benchmark (bench/models/wave_body/wamit/)
from closed-form coefficients (nondimensional, length scale 1 m).

Every one of the 36 pairs of modes has a memory: the velocity kernel
K_ij(t) = k_ij (1 - a t) e^(-a t), a = 0.5 1/s, so that
    A_ij(w) = Ainf_ij + k_ij (a^2 - w^2)/(a^2 + w^2)^2,   B_ij(w) = 2 k_ij a w^2/(a^2 + w^2)^2,
written as the rows A_bar = A and B_bar = B/w (the model's density makes them dimensional),
with k_ij = k_i on the diagonal and 0.1 sqrt(k_i k_j) off it, and Ainf_ij likewise; every
0.05 rad/s on 0.05 .. 4 rad/s. Restoring in heave, roll and pitch. Excitation of all six
modes, X_j(w) = X0_j e^(-(w/2)^2) e^(-i w t0) (t0 = -1 s) times (cos, sin, 1, sin, cos, sin)
of the heading, for the headings 0, 90, 180 and 270 deg.

Run from anywhere: python3 bench/tools/wave_body_wamit.py
"""
import math
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "models", "wave_body", "wamit")
A_RATE = 0.5
K = [2000.0, 2000.0, 4000.0, 2.0e5, 2.0e5, 1.0e5]       # memory strength per mode
AINF = [8000.0, 8000.0, 12000.0, 1.0e6, 1.0e6, 5.0e5]   # infinite-frequency added mass per mode
X0 = [300.0, 300.0, 600.0, 3000.0, 3000.0, 1000.0]      # excitation per mode
OMEGAS = [0.05 * n for n in range(1, 81)]


def pair(values, i, j):
    return values[i] if i == j else 0.1 * math.sqrt(values[i] * values[j])


def radiation():
    a = A_RATE
    rows = []
    for i in range(6):
        for j in range(6):
            k, ainf = pair(K, i, j), pair(AINF, i, j)
            rows.append("  %.6E  %d  %d  %.16E" % (-1.0, i + 1, j + 1, ainf + k / (a * a)))
            rows.append("  %.6E  %d  %d  %.16E" % (0.0, i + 1, j + 1, ainf))
            for w in OMEGAS:
                added = ainf + k * (a * a - w * w) / (a * a + w * w) ** 2
                damping = 2 * k * a * w * w / (a * a + w * w) ** 2
                rows.append("  %.10E  %d  %d  %.10E  %.10E" % (2 * math.pi / w, i + 1, j + 1, added, damping / w))
    return rows


def excitation():
    t0 = -1.0
    rows = []
    for w in OMEGAS:
        for beta in range(0, 360, 90):
            b = math.radians(beta)
            factor = [math.cos(b), math.sin(b), 1.0, math.sin(b), math.cos(b), math.sin(b)]
            for j in range(6):
                m = X0[j] * factor[j] * math.exp(-(w / 2) ** 2)
                re, im = m * math.cos(w * t0), -m * math.sin(w * t0)
                rows.append("%.10E %.6E %d %.10E %.6E %.10E %.10E"
                            % (2 * math.pi / w, beta, j + 1, abs(m), math.degrees(math.atan2(im, re)), re, im))
    return rows


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "floater.hst"), "w") as f:
        f.write("3 3 2.0E+02\n4 4 2.0E+04\n5 5 2.0E+04\n")
    for name, rows in (("floater.1", radiation()), ("floater.3", excitation())):
        with open(os.path.join(OUT, name), "w") as f:
            f.write("\n".join(rows) + "\n")
