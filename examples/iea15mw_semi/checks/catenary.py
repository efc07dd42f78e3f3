"""Elastic catenary of a mooring line on a flat, frictionless seabed, in closed form, written
apart from the program from the line table alone (semi/mooring.csv of the neutral tables).

A line of unstretched length L, submerged weight w per unstretched length and axial stiffness EA
hangs from its fairlead to its anchor. H and V are the horizontal and vertical tension at the
fairlead; X and Z the horizontal and vertical distance from the anchor to the fairlead.

  Part of the line on the seabed (0 < V < w L): the last L - V / w from the anchor lie on the
  seabed, stretched by the constant tension H (no friction), the rest hangs as a catenary:
      X = L - V / w + H / w asinh(V / H) + H L / EA
      Z = H / w (sqrt(1 + (V / H)^2) - 1) + V^2 / (2 w EA)
  Line clear of the seabed (V >= w L), vertical tension Va = V - w L at the anchor:
      X = H / w (asinh(V / H) - asinh(Va / H)) + H L / EA
      Z = (sqrt(H^2 + V^2) - sqrt(H^2 + Va^2)) / w + (V L - w L^2 / 2) / EA
  (computed in forms free of cancellation, so that a nearly weightless line is a straight bar)

solve() finds H and V for given X and Z by Newton's method on these two equations with their
analytic derivatives. profile() gives points of the stretched line; mooring_load() sums the
lines' loads on a rigid platform in any pose; stiffness() is its linearisation by central
differences.

The program's model generator also takes from here the lines' first shape (node_positions) and
the quasi-static line characteristic (write_table).
"""
import csv
import math
import os

import numpy as np

RHO, G = 1025.0, 9.81


def read_lines(data):
    """The lines of DATA/semi/mooring.csv."""
    with open(os.path.join(data, "semi", "mooring.csv"), newline="") as f:
        rows = list(csv.reader(f))
    names = [h.split(" [")[0] for h in rows[0]]
    return read_lines_from([{k: float(v) for k, v in zip(names, r) if k != "line_type"} for r in rows[1:] if r])


def read_lines_from(rows):
    """The lines of rows of mooring.csv (dicts of numbers by column name): anchor and fairlead
    (platform frame, undisplaced), unstretched length L, EA, submerged weight w per length."""
    return [{"anchor": np.array([r["anchor_x"], r["anchor_y"], r["anchor_z"]]),
             "fairlead": np.array([r["fairlead_x"], r["fairlead_y"], r["fairlead_z"]]),
             "L": r["unstretched_length"], "EA": r["EA"], "segments": int(r.get("n_segments", 1)),
             "w": (r["mass_per_length"] - RHO * math.pi * r["diameter"] ** 2 / 4.0) * G} for r in rows]


def spans(H, V, L, w, EA):
    """X, Z and the Jacobian d(X, Z)/d(H, V) of a line with fairlead tensions H, V."""
    if V < w * L:
        q = V / H
        root = math.sqrt(1.0 + q * q)
        X = L - V / w + H / w * math.asinh(q) + H * L / EA
        Z = H / w * (root - 1.0) + V * V / (2.0 * w * EA)
        J = np.array([[(math.asinh(q) - q / root) / w + L / EA, (1.0 / root - 1.0) / w],
                      [(root - 1.0 - q * q / root) / w, q / (root * w) + V / (w * EA)]])
        return X, Z, J
    Va = V - w * L
    rv, ra = math.hypot(H, V), math.hypot(H, Va)
    # The differences of asinh and of the roots written without cancellation (a light line).
    a, b = V / H, Va / H
    X = H / w * math.asinh(w * L / H * (a + b) / (a * math.hypot(1.0, b) + b * math.hypot(1.0, a))) + H * L / EA
    Z = (V + Va) * L / (rv + ra) + (V * L - 0.5 * w * L * L) / EA
    J = np.array([[(math.asinh(V / H) - V / rv - math.asinh(Va / H) + Va / ra) / w + L / EA, (H / rv - H / ra) / w],
                  [(H / rv - H / ra) / w, (V / rv - Va / ra) / w + L / EA]])
    return X, Z, J


def solve(X, Z, L, w, EA, guess=None):
    """Fairlead tensions (H, V) of a line whose fairlead is X across and Z above its anchor."""
    if not (X > 0.0 and Z > 0.0):
        raise ValueError(f"fairlead not above and away from the anchor: X = {X}, Z = {Z}")
    if guess is None:
        # A slack line's start: the suspended part as long as the fairlead's height needs.
        H = max(0.05 * w * L, w * Z)
        V = min(0.9 * w * L, w * math.sqrt(Z * (Z + 2.0 * H / w)))
        if X * X + Z * Z > L * L:
            # Taut: start from the straight elastic bar.
            chord = math.hypot(X, Z)
            T = EA * (chord / L - 1.0) + 0.5 * w * L
            H, V = T * X / chord, T * Z / chord + 0.5 * w * L
    else:
        H, V = guess
    for _ in range(100):
        x, z, J = spans(H, V, L, w, EA)
        r = np.array([x - X, z - Z])
        if abs(r[0]) < 1e-10 * L and abs(r[1]) < 1e-10 * L:
            return H, V
        dH, dV = np.linalg.solve(J, -r)
        # Keep H positive and the step bounded: halve until it is.
        s = 1.0
        while H + s * dH <= 0.1 * H or abs(s * dV) > 0.5 * w * L + abs(V):
            s *= 0.5
        H, V = H + s * dH, V + s * dV
    raise RuntimeError(f"catenary did not converge for X = {X}, Z = {Z}")


def profile(H, V, L, w, EA, s):
    """Horizontal distance and height above the anchor of the point an unstretched length s
    from the anchor, for fairlead tensions H, V."""
    LB = max(0.0, L - V / w)
    if s <= LB:
        return s * (1.0 + H / EA), 0.0
    # Vertical tension at s (zero at the touchdown point of a resting line).
    Va = V - w * L
    v0, v = max(Va, 0.0), Va + w * s
    s0 = s - LB if LB > 0.0 else s
    x = LB * (1.0 + H / EA) + H / w * (math.asinh(v / H) - math.asinh(v0 / H)) + H * s0 / EA
    z = (math.hypot(H, v) - math.hypot(H, v0)) / w + (v0 * s0 + 0.5 * w * s0 * s0) / EA
    return x, z


def node_positions(line, n):
    """The n + 1 points of the line on its catenary with the platform undisplaced, at equal
    unstretched lengths from the anchor."""
    d = line["fairlead"] - line["anchor"]
    X = math.hypot(d[0], d[1])
    u = np.array([d[0] / X, d[1] / X, 0.0])
    H, V = solve(X, d[2], line["L"], line["w"], line["EA"])
    points = []
    for k in range(n + 1):
        x, z = profile(H, V, line["L"], line["w"], line["EA"], line["L"] * k / n)
        points.append(line["anchor"] + x * u + np.array([0.0, 0.0, z]))
    return points


def rotation(rx, ry, rz):
    """Rotation matrix of the rotation vector (rx, ry, rz) [rad]."""
    th = np.array([rx, ry, rz], float)
    a = np.linalg.norm(th)
    if a == 0.0:
        return np.eye(3)
    k = th / a
    K = np.array([[0.0, -k[2], k[1]], [k[2], 0.0, -k[0]], [-k[1], k[0], 0.0]])
    return np.eye(3) + math.sin(a) * K + (1.0 - math.cos(a)) * K @ K


def line_state(line, pose):
    """Tensions of one line and its load on the platform at pose (surge, sway, heave [m], and
    the rotation vector [rad] about the reference point): the force and its moment about the
    displaced reference point."""
    arm = rotation(*pose[3:]) @ line["fairlead"]
    d = np.asarray(pose[:3], float) + arm - line["anchor"]
    X = math.hypot(d[0], d[1])
    H, V = solve(X, d[2], line["L"], line["w"], line["EA"])
    force = np.array([-H * d[0] / X, -H * d[1] / X, -V])
    return {"H": H, "V": V, "T": math.hypot(H, V), "X": X, "Z": d[2],
            "on_seabed": max(0.0, line["L"] - V / line["w"]),
            "force": force, "moment": np.cross(arm, force)}


def mooring_load(lines, pose):
    """Sum of the lines' forces and moments on the platform (6 components)."""
    f = np.zeros(6)
    for line in lines:
        s = line_state(line, pose)
        f[:3] += s["force"]
        f[3:] += s["moment"]
    return f


def stiffness(lines, pose=np.zeros(6), step=(0.01, 0.001)):
    """-d(load)/d(pose) at pose by central differences (steps in m and rad)."""
    K = np.zeros((6, 6))
    for j in range(6):
        h = step[0] if j < 3 else step[1]
        p, m = np.array(pose, float), np.array(pose, float)
        p[j] += h
        m[j] -= h
        K[:, j] = -(mooring_load(lines, p) - mooring_load(lines, m)) / (2.0 * h)
    return K


def write_table(lines, path, number=1):
    """The quasi-static characteristic of the first line at its fairlead's height above the
    anchor, horizontal distance from 88 % to 99 % of the unstretched length, in the layout of
    the mooring force library's line-characteristics files."""
    line = lines[0]
    Z = line["fairlead"][2] - line["anchor"][2]
    with open(path, "w") as f:
        f.write("Quasi-static line characteristic of the IEA 15 MW semi-submersible's mooring lines (elastic catenary\n")
        f.write(f"on a frictionless seabed, fairlead {Z:g} m above the anchor), made by examples/iea15mw_semi/checks/catenary.py\n\n")
        f.write(f"   Line characteristics number: {number}\n")
        f.write("   Horizontal     Fairlead      Horizontal    Vertical      Length on\n")
        f.write("   distance       tension       tension       tension       the seabed\n")
        f.write("   [m]            [kN]          [kN]          [kN]          [m]\n")
        f.write("   ----------     ----------    ----------    ----------    ----------\n")
        guess = None
        for X in np.linspace(0.88 * line["L"], 0.99 * line["L"], 221):
            H, V = guess = solve(X, Z, line["L"], line["w"], line["EA"], guess)
            row = (X, math.hypot(H, V) / 1000.0, H / 1000.0, V / 1000.0, max(0.0, line["L"] - V / line["w"]))
            f.write("   " + "  ".join(f"{v:12.6f}" for v in row) + "\n")
        f.write("\n")
