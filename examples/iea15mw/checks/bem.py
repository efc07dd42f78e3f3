#!/usr/bin/python3
"""Steady blade-element momentum solution of the rigid IEA 15 MW rotor, written apart from the
program (plain Python).

Usage: bem.py DATA_DIR TSR [PITCH_DEG] [--no-cone] [--curvature] [--classical] [--drag=FACTOR]
Prints the power and thrust coefficients at the tip-speed ratio TSR (rotor speed 0.7917 rad/s,
wind = 0.7917 x 120.97 / TSR) and the pitch (default 0), with R = 120.97 m (rotor apex to tip
along the coned axis, the radius of the source's rotor table) for the ratio and the area.

The model:
- three rigid blades on a level shaft in a uniform steady wind, no tilt, no tower;
- blade geometry from the tables: the pitch axis 3.97 m from the rotor apex, coned 4 degrees
  upwind, prebent by x_prebend (blade_axis.csv) normal to the coned span, upwind negative;
  chord, aerodynamic twist and airfoil of each node from blade_aero.csv; the polars of
  polars/AFnn.csv, each node its own, linearly interpolated in span between two nodes;
- n = 300 elements in span; each section sees the axial wind V (1 - a) cos(local cone) and the
  tangential Omega r (1 + a') (r the radius in the rotor plane), the span component neglected;
- the annulus momentum balance with the polynomial a = 0.246 CT + 0.0586 CT^2 + 0.0883 CT^3,
  CT = B f_n / (1/2 rho V^2 2 pi r F) the local thrust coefficient over Prandtl's tip-loss
  factor F = 2/pi acos(exp(-B (R_t - r) / (2 r sin phi))) with R_t the tip radius in the rotor
  plane, and the tangential induction a' = B f_t / (4 pi r^2 rho V (1 - a) Omega F cos(cone));
  solved by fixed-point iteration with relaxation.
--curvature takes the flow angle at the three-quarter-chord point instead of the pitch axis: on
a blade coned by the local angle g the rotor's turn moves that point, x = (0.75 - pitch_axis) x
chord behind the pitch axis (blade_structure.csv), with Omega x sin(g) downwind, which lowers its
axial relative velocity by as much (thin-airfoil theory puts the angle of attack there).
--classical replaces the polynomial by the classical annulus balance CT = 4 a F (1 - a) up to
a = 0.4 and Buhl's parabola CT = 8/9 + (4 F - 40/9) a + (50/9 - 4 F) a^2 beyond it (CT the
local thrust coefficient, not over F), the usual relations of steady blade-element momentum;
it gives more induction than the polynomial when the annulus is heavily loaded (CT/F above
about 0.8), near the tip at high tip-speed ratios.
--drag=FACTOR multiplies every drag coefficient of the polars by FACTOR.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from neutral_tables import interp, read_table as read  # noqa: E402

RHO, OMEGA, R_TIP, HUB, CONE, B = 1.225, 0.7917, 120.97, 3.97, math.radians(4.0), 3


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    data, tsr = args[0], float(args[1])
    pitch = math.radians(float(args[2])) if len(args) > 2 else 0.0
    cone = 0.0 if "--no-cone" in argv else CONE
    curvature = "--curvature" in argv
    classical = "--classical" in argv
    drag = next((float(a.split("=", 1)[1]) for a in argv if a.startswith("--drag=")), 1.0)
    V = OMEGA * R_TIP / tsr
    aero = read(f"{data}/blade_aero.csv")
    axis = read(f"{data}/blade_axis.csv")
    foils = read(f"{data}/airfoils.csv")
    structure = read(f"{data}/blade_structure.csv")
    polars = []
    for f in foils:
        p = read(f"{data}/{f['polar_file']}")
        polars.append(([math.radians(r["alpha"]) for r in p], [r["Cl"] for r in p], [r["Cd"] for r in p]))
    spans = [a["span_from_root"] for a in aero]
    spans[-1] = 117.0
    az, ax = [a["z_from_root"] for a in axis], [a["x_prebend"] for a in axis]

    def position(s):  # (radius in the rotor plane, axial position downwind) of the pitch axis
        pb = interp(s, az, ax)
        return (HUB + s) * math.cos(cone) + pb * math.sin(cone), -(HUB + s) * math.sin(cone) + pb * math.cos(cone)

    def coefficients(s, alpha):
        k = min(range(len(spans) - 1), key=lambda i: 0 if spans[i] <= s <= spans[i + 1] else 1)
        w = (s - spans[k]) / (spans[k + 1] - spans[k])
        cl = cd = 0.0
        for node, weight in ((k, 1 - w), (k + 1, w)):
            a, l, d = polars[int(aero[node]["airfoil_id"]) - 1]
            cl += weight * interp(alpha, a, l)
            cd += weight * interp(alpha, a, d)
        return cl, drag * cd

    r_tip = position(117.0)[0]
    n = 300
    power = thrust = 0.0
    for e in range(n):
        s0, s1 = 117.0 * e / n, 117.0 * (e + 1) / n
        s = 0.5 * (s0 + s1)
        (r0, x0), (r1, x1) = position(s0), position(s1)
        r, ds = position(s)[0], s1 - s0
        local_cone = math.atan2(-(x1 - x0), r1 - r0)
        chord = interp(s, spans, [a["chord"] for a in aero])
        twist = math.radians(interp(s, spans, [a["aero_twist"] for a in aero]))
        x34 = (0.75 - interp(s, [e["span_from_root"] for e in structure], [e["pitch_axis"] for e in structure])) * chord
        shift = OMEGA * x34 * math.sin(local_cone) if curvature else 0.0
        a = ap = 0.0
        for it in range(2000):
            vn, vt = V * (1 - a) * math.cos(local_cone) - shift, OMEGA * r * (1 + ap)
            phi = math.atan2(vn, vt)
            cl, cd = coefficients(s, phi - twist - pitch)
            q = 0.5 * RHO * (vn * vn + vt * vt) * chord
            fn, ft = q * (cl * math.cos(phi) + cd * math.sin(phi)), q * (cl * math.sin(phi) - cd * math.cos(phi))
            F = 2 / math.pi * math.acos(math.exp(-B * max(r_tip - r, 0.0) / (2 * r * max(math.sin(abs(phi)), 1e-4))))
            F = max(F, 1e-3)
            ct = B * fn * math.cos(local_cone) / (0.5 * RHO * V * V * 2 * math.pi * r * F)
            if not classical:
                a_new = 0.246 * ct + 0.0586 * ct**2 + 0.0883 * ct**3
            elif ct <= 0.96:
                a_new = 0.5 * (1 - math.sqrt(1 - ct))
            else:  # Buhl's parabola in the local coefficient ct F, continuous with momentum at a = 0.4
                c2, c1, c0 = 50 / 9 - 4 * F, 4 * F - 40 / 9, 8 / 9 - ct * F
                a_new = (-c1 + math.sqrt(max(c1 * c1 - 4 * c2 * c0, 0.0))) / (2 * c2)
            ap_new = B * ft / (4 * math.pi * r * r * RHO * V * max(1 - a, 0.05) * OMEGA * F * math.cos(local_cone))
            if abs(a_new - a) < 1e-10 and abs(ap_new - ap) < 1e-10:
                break
            a, ap = a + 0.3 * (a_new - a), ap + 0.3 * (ap_new - ap)
        power += B * ft * r * OMEGA * ds
        thrust += B * fn * math.cos(local_cone) * ds
    area = math.pi * R_TIP**2
    print(f"TSR {tsr:g}, pitch {math.degrees(pitch):g} deg, wind {V:.4f} m/s: power {power / 1e3:.1f} kW, "
          f"thrust {thrust / 1e3:.1f} kN, Cp {power / (0.5 * RHO * area * V**3):.4f}, Ct {thrust / (0.5 * RHO * area * V**2):.4f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
