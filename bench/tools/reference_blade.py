#!/usr/bin/env python3
"""Beam-section rows of the public 5 MW reference blade (61.5 m, 49 stations) for the
benchmark's rotating-blade model (isotropic 19-column layout).

Reads the two public tables of the reference blade (comma-separated, one row per station,
first row the column names):
    blade_structure.csv       span_from_root, structural_twist, mass_per_length_adjusted,
                              EI_flap, EI_edge
    blade_structure_6x6.csv   K11 (shear), K33 (EA), K66 (GJ), M11 (mass), M44 and M55
                              (edgewise and flapwise mass moments of inertia per length)
The mass per length is the adjusted column (raw mass x 1.04536); the mass moments of
inertia are scaled by the same factor. With the reference moduli E = 1e10 Pa and
G = 4e9 Pa the columns are A = EA/E, Ix = EI_flap/E (the section's x axis lies in the
rotor plane, so flapwise bending turns about x), Iy = EI_edge/E, J = GJ/G, the shear factors
k = K11/(G A), the radii of gyration rix = sqrt(M55/M11), riy = sqrt(M44/M11), and the
structural pitch the structural twist [deg]. Centres of mass, shear and elasticity lie on
the pitch axis (the tables give no offsets).

Columns: z m xm ym rix riy xs ys E G Ix Iy J kx ky A pitch xe ye

Usage: reference_blade.py FOLDER    prints the section file for the tables in FOLDER.
"""
import csv
import math
import os
import sys

E, G = 1.0e10, 4.0e9


def read(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    names = [h.split(" [")[0] for h in rows[0]]
    return [dict(zip(names, map(float, r))) for r in rows[1:] if r]


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 1
    props = read(os.path.join(argv[1], "blade_structure.csv"))
    six = read(os.path.join(argv[1], "blade_structure_6x6.csv"))
    if len(props) != len(six):
        print("the two tables have different station counts", file=sys.stderr)
        return 1
    print("Public 5 MW reference blade, 61.5 m, 49 stations; made by ../../tools/reference_blade.py")
    print("from blade_structure.csv and blade_structure_6x6.csv (mass x 1.04536, E 1e10, G 4e9).")
    print("#1 reference blade")
    print(f"$1 {len(props)}")
    for p, s in zip(props, six):
        if abs(p["span_from_root"] - s["span_from_root"]) > 1e-9:
            print("the two tables have different stations", file=sys.stderr)
            return 1
        m = p["mass_per_length_adjusted"]
        scale = m / s["M11_mass"]
        A = s["K33_EA"] / E
        k = s["K11_shear_flap"] / (G * A)
        values = [p["span_from_root"], m, 0.0, 0.0,
                  math.sqrt(scale * s["M55_i_flap"] / m), math.sqrt(scale * s["M44_i_edge"] / m),
                  0.0, 0.0, E, G, p["EI_flap"] / E, p["EI_edge"] / E, s["K66_GJ"] / G,
                  k, k, A, p["structural_twist"], 0.0, 0.0]
        print(" ".join(f"{v:.10g}" for v in values))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
