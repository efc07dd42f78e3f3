#!/usr/bin/env python3
"""Beam-section rows of thin-to-thick circular steel tubes, in the isotropic 19-column layout.

For a tube of outer diameter D and wall thickness t (inner diameter d = D - 2t):
    A  = pi/4  (D^2 - d^2)               cross-section area [m^2]
    I  = pi/64 (D^4 - d^4)               area moment about either cross axis, Ix = Iy [m^4]
    J  = 2 I                             torsion constant of a closed circular tube [m^4]
    m  = rho A                           mass per unit length [kg/m]
    ri = sqrt(I / A)                     mass radius of gyration about either cross axis [m]
    k  = 2 (1 + nu) / (4 + 3 nu)         shear factor of a thin-walled circular tube
with G = E / (2 (1 + nu)). Mass centre, shear centre and elastic centre lie on the tube axis.

Columns: z m xm ym rix riy xs ys E G Ix Iy J kx ky A pitch xe ye

Usage: tube_section.py L D_bottom t_bottom D_top t_top n [E nu rho]
prints n stations, linearly tapered in D and t, from z = 0 to z = L.
"""
import math
import sys

from neutral_tables import tube


def tube_row(z, D, t, E, nu, rho):
    A, I = tube(D, t)
    J = 2.0 * I
    m = rho * A
    ri = math.sqrt(I / A)
    G = E / (2.0 * (1.0 + nu))
    k = 2.0 * (1.0 + nu) / (4.0 + 3.0 * nu)
    values = [z, m, 0.0, 0.0, ri, ri, 0.0, 0.0, E, G, I, I, J, k, k, A, 0.0, 0.0, 0.0]
    return " ".join(f"{v:.10g}" for v in values)


def main(argv):
    if len(argv) not in (7, 10):
        print(__doc__)
        return 1
    L, D0, t0, D1, t1 = (float(a) for a in argv[1:6])
    n = int(argv[6])
    E, nu, rho = (float(a) for a in argv[7:10]) if len(argv) == 10 else (2.1e11, 0.3, 7850.0)
    for i in range(n):
        f = i / (n - 1)
        print(tube_row(L * f, D0 + (D1 - D0) * f, t0 + (t1 - t0) * f, E, nu, rho))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
