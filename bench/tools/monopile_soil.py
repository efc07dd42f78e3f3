#!/usr/bin/env python3
"""Soil data file of the benchmark monopile (bench/models/monopile/soil.dat).

A steel pile of outer diameter D = 6 m, 20 m in medium dense sand (friction angle 35 degrees,
submerged unit weight 10 kN/m^3), tables every 2 m of depth z (global z, 0 at the mud line):

  lateral (p-y, the sand curves of the offshore design practice):
    p(z, y) = A pu tanh(k z y / (A pu))                                      [kN/m]
    pu = min((C1 z + C2 D) g z, C3 D g z), C1 = 2.97, C2 = 3.45, C3 = 53.7, g = 10 kN/m^3
    A  = max(3 - 0.8 z / D, 0.9), k = 22000 kN/m^3 (initial modulus of subgrade reaction)
  axial (t-z): skin friction on the outer and inner wall, per metre t = tmax 2 pi D s(w),
    tmax = 0.37 g z (at most 67 kPa),
    with the shape s(w) of the design practice's t-z curves (0.3 of tmax at 0.16 of the
    peak displacement, full at 2.5 mm and beyond)                            [kN/m]
  rotation_z: the same friction acting at the pile wall, m = t D / 2 at a twist w / (D / 2)
                                                                            [kN m/m]
Usage: monopile_soil.py > soil.dat
"""
import math

D = 6.0
GAMMA = 10.0
DEPTHS = [2.0 * i for i in range(11)]
Y = [0.0, 0.002, 0.005, 0.01, 0.02, 0.04, 0.08, 0.15, 0.3, 0.6]
W_PEAK = 0.0025
TZ = [(0.0, 0.0), (0.16, 0.3), (0.31, 0.5), (0.57, 0.75), (0.8, 0.9), (1.0, 1.0), (2.0, 1.0), (4.0, 1.0)]


def p_y(z, y):
    pu = min((2.97 * z + 3.45 * D) * GAMMA * z, 53.7 * D * GAMMA * z)
    if pu <= 0.0:
        return 0.0
    A = max(3.0 - 0.8 * z / D, 0.9)
    return A * pu * math.tanh(22000.0 * z * y / (A * pu))


def t_max(z):
    return min(0.37 * GAMMA * z, 67.0) * 2.0 * math.pi * D


def table(name, component, columns, value):
    """value(z, j): the load at depth z in column j."""
    print(f"#{name}")
    print(component)
    print(len(DEPTHS), len(columns))
    print(" ".join(f"{c:.6g}" for c in columns))
    for z in DEPTHS:
        print(f"{z:.6g} " + " ".join(f"{value(z, j):.6g}" for j in range(len(columns))))


def main():
    print("Soil of the benchmark monopile (D = 6 m, medium dense sand); made by bench/tools/monopile_soil.py")
    table("1 p-y", "lateral", Y, lambda z, j: p_y(z, Y[j]))
    w = [W_PEAK * r for r, _ in TZ]
    table("2 t-z", "axial", w, lambda z, j: t_max(z) * TZ[j][1])
    twist = [c / (D / 2.0) for c in w]
    table("3 torsion", "rotation_z", twist, lambda z, j: t_max(z) * TZ[j][1] * D / 2.0)


if __name__ == "__main__":
    main()
