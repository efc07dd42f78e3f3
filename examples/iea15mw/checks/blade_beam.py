#!/usr/bin/python3
"""Natural frequencies of the IEA 15 MW blade clamped at its root, from a finite-element beam of
its 6x6 section data written apart from the program (numpy only).

Usage: blade_beam.py DATA_DIR [elements] [--no-couplings] [--straight] [--with-m45] [--elastodyn]

The model works in the frame of the tables themselves, with nothing of the program's conversion:
- the reference axis through the key points of blade_axis.csv (prebent: x_prebend along X,
  downwind; z_from_root along Z); the stations of blade_structure_6x6.csv at the arc-length
  fractions eta of that axis;
- section frame: e3 along the axis, e1 toward the suction side and e2 toward the trailing edge
  at zero twist (X and Y), turned by the twist toward feather, that is by -twist about e3;
- each of the n elements is straight between two points of the axis and takes the 6x6 stiffness
  and mass interpolated linearly (in eta, entry by entry, the frame by the interpolated twist) at
  its middle; the stiffness is the exact one of a straight beam of constant section: the
  flexibility of the element clamped at its first node, F = int B^T C B ds with C = K^-1 and
  B(s) mapping the end force and moment to the section's force and moment, inverted and
  spread to both nodes by equilibrium (shear deformation and every coupling included);
- mass: half of each element's 6x6 section mass matrix (about the reference axis, times the
  length) at each of its nodes; the product of inertia M45 is dropped unless --with-m45 (the
  program's section layout has no place for it);
- the root node clamped; K phi = w^2 M phi solved through the Cholesky factor of M.
--elastodyn takes the other blade of the source instead, the modal blade of blade_structure.csv
(mass per length, EI_flap, EI_edge at the 50 stations, no couplings, no rotary inertia, shear,
extension and torsion stiff), on a straight axis with its structural twist.
Prints the first modes with the share of the tip's motion along X (flapwise) and Y (edgewise).
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from neutral_tables import read_table as read  # noqa: E402


def skew(v):
    return np.array([[0.0, -v[2], v[1]], [v[2], 0.0, -v[0]], [-v[1], v[0], 0.0]])


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    data, n = args[0], int(args[1]) if len(args) > 1 else 200
    couplings, straight, m45 = "--no-couplings" not in argv, "--straight" in argv, "--with-m45" in argv
    axis = read(f"{data}/blade_axis.csv")
    six = read(f"{data}/blade_structure_6x6.csv")
    pts = np.array([[0.0 if straight else a["x_prebend"], 0.0, a["z_from_root"]] for a in axis])
    arc = np.concatenate([[0.0], np.cumsum(np.linalg.norm(np.diff(pts, axis=0), axis=1))])
    twist_at = lambda s: np.interp(s, arc, [a["initial_twist"] for a in axis])
    point_at = lambda s: np.array([np.interp(s, arc, pts[:, k]) for k in range(3)])
    eta = np.array([r["span_fraction"] for r in six])
    Ks = np.array([[[r[f"K{i}{j}"] for j in range(1, 7)] for i in range(1, 7)] for r in six])
    Ms = np.array([[[r[f"M{i}{j}"] for j in range(1, 7)] for i in range(1, 7)] for r in six])
    if "--elastodyn" in argv:
        ed = read(f"{data}/blade_structure.csv")
        stiff = 1e14
        eta = np.array([r["span_fraction"] for r in ed])
        Ks = np.array([np.diag([stiff, stiff, stiff, r["EI_edge"], r["EI_flap"], stiff]) for r in ed])
        Ms = np.array([np.diag([r["mass_per_length"]] * 3 + [1e-6 * r["mass_per_length"]] * 3) for r in ed])
        pts[:, 0] = 0.0
        arc = np.concatenate([[0.0], np.cumsum(np.linalg.norm(np.diff(pts, axis=0), axis=1))])
        twist_at = lambda s: np.interp(s / arc[-1], eta, [r["structural_twist"] for r in ed])
        point_at = lambda s: np.array([np.interp(s, arc, pts[:, k]) for k in range(3)])
    if not couplings:  # the diagonal only
        Ks = np.array([np.diag(np.diag(k)) for k in Ks])
    if not m45:
        Ms[:, 3, 4] = Ms[:, 4, 3] = 0.0
    entry = lambda A, e: np.array([[np.interp(e, eta, A[:, i, j]) for j in range(6)] for i in range(6)])

    nodes = [point_at(arc[-1] * k / n) for k in range(n + 1)]
    ndof = 6 * (n + 1)
    K, M = np.zeros((ndof, ndof)), np.zeros((ndof, ndof))
    gauss = [(-math.sqrt(0.6), 5 / 9), (0.0, 8 / 9), (math.sqrt(0.6), 5 / 9)]
    for e in range(n):
        p1, p2 = nodes[e], nodes[e + 1]
        L = np.linalg.norm(p2 - p1)
        e3 = (p2 - p1) / L
        e1 = np.array([1.0, 0.0, 0.0]) - e3[0] * e3
        e1 /= np.linalg.norm(e1)
        e2 = np.cross(e3, e1)
        s_mid = arc[-1] * (e + 0.5) / n
        th = -math.radians(twist_at(s_mid))
        R = np.column_stack([math.cos(th) * e1 + math.sin(th) * e2, -math.sin(th) * e1 + math.cos(th) * e2, e3])
        ksec = entry(Ks, s_mid / arc[-1])
        C = np.linalg.inv(0.5 * (ksec + ksec.T))
        F = np.zeros((6, 6))
        z3 = np.array([0.0, 0.0, 1.0])
        for xi, w in gauss:
            s = 0.5 * L * (1 + xi)
            B = np.eye(6)
            B[3:, :3] = (L - s) * skew(z3)
            F += 0.5 * L * w * B.T @ C @ B
        H = np.zeros((6, 12))
        H[:3, :3], H[:3, 3:6], H[:3, 6:9] = -np.eye(3), L * skew(z3), np.eye(3)
        H[3:, 3:6], H[3:, 9:] = -np.eye(3), np.eye(3)
        T = np.kron(np.eye(4), R)
        ke = T @ H.T @ np.linalg.inv(F) @ H @ T.T
        me = np.kron(np.eye(2), R) @ entry(Ms, s_mid / arc[-1]) @ np.kron(np.eye(2), R).T * 0.5 * L
        sl = slice(6 * e, 6 * e + 12)
        K[sl, sl] += ke
        M[6 * e:6 * e + 6, 6 * e:6 * e + 6] += me
        M[6 * e + 6:6 * e + 12, 6 * e + 6:6 * e + 12] += me
    mass = sum(M[i, i] for i in range(0, ndof, 6))
    K, M = K[6:, 6:], M[6:, 6:]
    Lc = np.linalg.cholesky(0.5 * (M + M.T))
    Li = np.linalg.inv(Lc)
    w2, V = np.linalg.eigh(Li @ (0.5 * (K + K.T)) @ Li.T)
    modes = Li.T @ V
    print(f"{n} elements, couplings {'on' if couplings else 'off'}, {'straight' if straight else 'prebent'} axis, "
          f"M45 {'kept' if m45 else 'dropped'}{', ElastoDyn blade' if '--elastodyn' in argv else ''}; mass {mass:.1f} kg")
    for k in range(6):
        tip = modes[-6:-3, k]
        share = tip**2 / np.sum(tip**2)
        print(f"mode {k + 1}: {math.sqrt(w2[k]) / (2 * math.pi):.5f} Hz  tip motion X {share[0]:.3f} Y {share[1]:.3f} Z {share[2]:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
