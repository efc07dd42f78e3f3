#!/usr/bin/env python3
"""Elastic catenary of the semi-submersible's mooring lines in closed form, from the line table
alone (semi/mooring.csv of the neutral tables): the start shape of the elastic-bar lines and the
characteristic of the quasi-static mooring library, for iea15mw_semi.py.

Usage: catenary.py DATA_DIR [--table FILE] [--offset dx dy dz rx ry rz]
    DATA_DIR   the folder of the neutral tables (semi/mooring.csv is read)
    --offset   a platform pose (m and degrees, the platform frame: x downwind, z up, rotations
               about the reference point at the mean sea level on the tower axis): the lines'
               tensions and the total load there
    --table    writes the line characteristic (horizontal distance between fairlead and anchor
               against the fairlead tension and its horizontal component, kN) in the layout of
               the mooring-line force library's characteristics files

It prints the tension of each line at the undisplaced position (and at --offset), the total
mooring load on the platform and the mooring's linear stiffness about the reference point
(central differences of the closed form, 6 x 6, N/m, N/rad, N m/m, N m/rad).

The line: unstretched length L, submerged weight w per length, axial stiffness EA, anchored on
a flat frictionless seabed, the fairlead a height Z above the anchor and a horizontal distance
X from it. With H and V the horizontal and vertical tension at the fairlead (Irvine's elastic
catenary; the part on the seabed stretches under H and slides freely):
  line partly on the seabed (V < w L), L_B = L - V / w on the bottom:
    X = L_B + H / w asinh(V / H) + H L / EA
    Z = H / w (sqrt(1 + (V / H)^2) - 1) + V^2 / (2 EA w)
  line hanging clear of the seabed (V >= w L), Va = V - w L at the anchor:
    X = H / w (asinh(V / H) - asinh(Va / H)) + H L / EA
    Z = H / w (sqrt(1 + (V / H)^2) - sqrt(1 + (Va / H)^2)) + (V L - w L^2 / 2) / EA
solved for H and V by Newton's method with a numerical Jacobian.
"""
import argparse
import csv
import math
import os
import sys

import numpy as np

RHO, G = 1025.0, 9.81


def read_lines(data):
    with open(os.path.join(data, "semi", "mooring.csv")) as f:
        rows = list(csv.reader(f))
    names = [h.split(" [")[0] for h in rows[0]]
    return read_lines_from([{k: float(v) for k, v in zip(names, r) if k != "line_type"} for r in rows[1:]])


def read_lines_from(rows):
    """The lines of the rows of mooring.csv (dicts of numbers by column name)."""
    return [{"anchor": np.array([r["anchor_x"], r["anchor_y"], r["anchor_z"]]),
             "fairlead": np.array([r["fairlead_x"], r["fairlead_y"], r["fairlead_z"]]),
             "L": r["unstretched_length"], "EA": r["EA"],
             "w": (r["mass_per_length"] - RHO * math.pi * r["diameter"] ** 2 / 4.0) * G} for r in rows]


def spans(H, V, L, w, EA):
    """Horizontal and vertical span of the line for the fairlead tensions H, V."""
    if V < w * L:
        LB = L - V / w
        X = LB + H / w * math.asinh(V / H) + H * L / EA
        Z = H / w * (math.sqrt(1.0 + (V / H) ** 2) - 1.0) + V * V / (2.0 * EA * w)
    else:
        Va = V - w * L
        X = H / w * (math.asinh(V / H) - math.asinh(Va / H)) + H * L / EA
        Z = H / w * (math.sqrt(1.0 + (V / H) ** 2) - math.sqrt(1.0 + (Va / H) ** 2)) + (V * L - w * L * L / 2.0) / EA
    return X, Z


def solve(X, Z, L, w, EA):
    """H and V at the fairlead for the spans X, Z."""
    H, V = max(1.0, 0.1 * w * L), min(w * L, w * Z * 1.5)
    for _ in range(100):
        x, z = spans(H, V, L, w, EA)
        r = np.array([x - X, z - Z])
        if abs(r[0]) < 1e-9 * L and abs(r[1]) < 1e-9 * L:
            return H, V
        J = np.zeros((2, 2))
        for k, (dh, dv) in enumerate(((1e-6 * H, 0.0), (0.0, 1e-6 * V))):
            xp, zp = spans(H + dh, V + dv, L, w, EA)
            xm, zm = spans(H - dh, V - dv, L, w, EA)
            J[:, k] = [(xp - xm) / (2 * (dh + dv)), (zp - zm) / (2 * (dh + dv))]
        step = np.linalg.solve(J, -r)
        # Keep H positive and damp large steps.
        scale = 1.0
        while H + scale * step[0] <= 0.0:
            scale *= 0.5
        H, V = H + scale * step[0], V + scale * step[1]
    raise RuntimeError(f"no catenary for X = {X}, Z = {Z}")


def node_positions(line, n):
    """The n + 1 points of the undisplaced line at equal unstretched lengths from the anchor."""
    L, w, EA = line["L"], line["w"], line["EA"]
    d = line["fairlead"] - line["anchor"]
    X = math.hypot(d[0], d[1])
    u = np.array([d[0] / X, d[1] / X, 0.0])
    H, V = solve(X, d[2], L, w, EA)
    points = []
    for k in range(n + 1):
        s = L * k / n
        if V < w * L:
            LB = L - V / w
            if s <= LB:
                x, z = s * (1.0 + H / EA), 0.0
            else:
                r = s - LB
                x = LB * (1.0 + H / EA) + H / w * math.asinh(w * r / H) + H * r / EA
                z = H / w * (math.sqrt(1.0 + (w * r / H) ** 2) - 1.0) + w * r * r / (2.0 * EA)
        else:
            Va = V - w * L
            x = H / w * (math.asinh((Va + w * s) / H) - math.asinh(Va / H)) + H * s / EA
            z = H / w * (math.sqrt(1.0 + ((Va + w * s) / H) ** 2) - math.sqrt(1.0 + (Va / H) ** 2)) + \
                (Va * s + w * s * s / 2.0) / EA
        points.append(line["anchor"] + x * u + np.array([0.0, 0.0, z]))
    return points


def rotation(rx, ry, rz):
    """Rotation matrix of small-or-large angles about x, then y, then z (radians)."""
    cx, sx, cy, sy, cz, sz = math.cos(rx), math.sin(rx), math.cos(ry), math.sin(ry), math.cos(rz), math.sin(rz)
    Rx = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    Ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    Rz = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]])
    return Rz @ Ry @ Rx


def line_state(line, pose):
    """Tensions of one line and its load on the platform (force, moment about the reference
    point) for the platform pose (dx, dy, dz, rx, ry, rz), metres and radians."""
    R = rotation(*pose[3:])
    arm = R @ line["fairlead"]
    fairlead = np.asarray(pose[:3]) + arm
    d = fairlead - line["anchor"]
    X, Z = math.hypot(d[0], d[1]), d[2]
    H, V = solve(X, Z, line["L"], line["w"], line["EA"])
    towards_anchor = -d[:2] / X
    force = np.array([H * towards_anchor[0], H * towards_anchor[1], -V])
    return {"H": H, "V": V, "T": math.hypot(H, V), "X": X, "Z": Z, "force": force,
            "moment": np.cross(arm, force), "LB": max(0.0, line["L"] - V / line["w"])}


def total_load(lines, pose):
    f = np.zeros(6)
    for line in lines:
        s = line_state(line, pose)
        f[:3] += s["force"]
        f[3:] += s["moment"]
    return f


def stiffness(lines, pose=np.zeros(6)):
    """-d(load)/d(pose) by central differences: 1 cm and 1 mrad."""
    K = np.zeros((6, 6))
    for j in range(6):
        h = 0.01 if j < 3 else 0.001
        p, m = np.array(pose, float), np.array(pose, float)
        p[j] += h
        m[j] -= h
        K[:, j] = -(total_load(lines, p) - total_load(lines, m)) / (2 * h)
    return K


def write_table(lines, path, number=1):
    """The line characteristic of the first line at its fairlead's height above the anchor: the
    horizontal distance from 95 % to 101.5 % of the unstretched length."""
    line = lines[0]
    Z = line["fairlead"][2] - line["anchor"][2]
    rows = []
    for X in np.linspace(0.88 * line["L"], 0.99 * line["L"], 221):
        H, V = solve(X, Z, line["L"], line["w"], line["EA"])
        rows.append((X, math.hypot(H, V) / 1000.0, H / 1000.0, V / 1000.0, max(0.0, line["L"] - V / line["w"])))
    with open(path, "w") as f:
        f.write("Quasi-static line characteristic of the IEA 15 MW semi-submersible's mooring lines (elastic catenary\n")
        f.write(f"on a frictionless seabed, fairlead {Z:g} m above the anchor), made by examples/tools/catenary.py\n\n")
        f.write(f"   Line characteristics number: {number}\n")
        f.write("   Horizontal     Fairlead      Horizontal    Vertical      Length on\n")
        f.write("   distance       tension       tension       tension       the seabed\n")
        f.write("   [m]            [kN]          [kN]          [kN]          [m]\n")
        f.write("   ----------     ----------    ----------    ----------    ----------\n")
        for r in rows:
            f.write("   " + "  ".join(f"{v:12.6f}" for v in r) + "\n")
        f.write("\n")


def report(lines, pose, title):
    print(title)
    f = np.zeros(6)
    for k, line in enumerate(lines, 1):
        s = line_state(line, pose)
        print(f"  line {k}: X {s['X']:.3f} m, Z {s['Z']:.3f} m: H {s['H']:.0f} N, V {s['V']:.0f} N, "
              f"T {s['T']:.0f} N, on the seabed {s['LB']:.1f} m")
        f[:3] += s["force"]
        f[3:] += s["moment"]
    print("  load on the platform: force " + " ".join(f"{v:.0f}" for v in f[:3]) + " N, moment " +
          " ".join(f"{v:.0f}" for v in f[3:]) + " N m")
    return f


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("data")
    ap.add_argument("--table")
    ap.add_argument("--offset", nargs=6, type=float)
    a = ap.parse_args(argv[1:])
    lines = read_lines(a.data)
    f0 = report(lines, np.zeros(6), "Undisplaced platform")
    print(f"  vertical pull {-f0[2]:.0f} N = {-f0[2] / G:.0f} kg at g = {G}")
    if a.offset:
        pose = np.array(a.offset[:3] + [math.radians(v) for v in a.offset[3:]])
        report(lines, pose, "Platform at " + " ".join(f"{v:g}" for v in a.offset))
    K = stiffness(lines)
    print("Linear stiffness about the undisplaced position (rows: surge, sway, heave, roll, pitch, yaw):")
    for row in K:
        print("  " + " ".join(f"{v:12.4e}" for v in row))
    if a.table:
        write_table(lines, a.table)
        print("wrote", a.table)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
