#!/usr/bin/env python3
"""Beam-section rows of a generic 61.5 m blade of a 5 MW-class rotor (isotropic 19-column layout).

Our own smooth distributions over the normalised span s = z / 61.5 (root s = 0, tip s = 1),
sized like a glass-fibre blade of about 16.5 t:
    mass per length   m(s)    = 10 + 670 (1 - s)^1.6          kg/m
    flapwise EI       EIf(s)  = 1e5 + 1.8e10 (1 - s)^3.2      N m^2   (bending out of the rotor plane)
    edgewise EI       EIe(s)  = 5e5 + 1.8e10 (1 - s)^2.8      N m^2   (bending in the rotor plane)
    axial EA          EA(s)   = 1e8 + 9.5e9 (1 - s)^1.6       N
    torsion GJ        GJ(s)   = 5e3 + 5.6e9 (1 - s)^3.5       N m^2
With the reference moduli E = 1e10 Pa and G = 4e9 Pa the columns are A = EA/E, Ix = EIf/E
(the section's y axis stands out of the rotor plane, so flapwise bending about x uses Ix),
Iy = EIe/E, J = GJ/G; the radii of gyration are sqrt(I/A); shear factors 0.5.

Columns: z m xm ym rix riy xs ys E G Ix Iy J kx ky A pitch xe ye

Usage: blade_sections.py [n]   prints n stations (default 14) from z = 0 to z = 61.5 m.
"""
import math
import sys

L, E, G = 61.5, 1.0e10, 4.0e9


def row(s):
    m = 10.0 + 670.0 * (1.0 - s) ** 1.6
    EIf = 1e5 + 1.8e10 * (1.0 - s) ** 3.2
    EIe = 5e5 + 1.8e10 * (1.0 - s) ** 2.8
    EA = 1e8 + 9.5e9 * (1.0 - s) ** 1.6
    GJ = 5e3 + 5.6e9 * (1.0 - s) ** 3.5
    A, Ix, Iy, J = EA / E, EIf / E, EIe / E, GJ / G
    values = [s * L, m, 0.0, 0.0, math.sqrt(Ix / A), math.sqrt(Iy / A), 0.0, 0.0, E, G, Ix, Iy, J,
              0.5, 0.5, A, 0.0, 0.0, 0.0]
    return " ".join(f"{v:.6g}" for v in values)


def main(argv):
    n = int(argv[1]) if len(argv) > 1 else 14
    for i in range(n):
        print(row(i / (n - 1)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
