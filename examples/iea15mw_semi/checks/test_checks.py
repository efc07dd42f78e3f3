"""Tests of the reference scripts against closed forms: the classical catenary, the straight
elastic bar, a single-degree-of-freedom oscillator, the dimensions of WAMIT's non-dimensional
data, and the whole model's static balance against its own linearisation.

Run: /usr/bin/python3 -m unittest discover -s examples/iea15mw_semi/checks
(the tests of the semi's data need the neutral tables: ARDVANE_TABLES, or shared/data/iea15mw
beside the repository)."""
import math
import os
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import catenary  # noqa: E402
import reference  # noqa: E402  (first: it puts the table reader on the path)
import pitch_loop  # noqa: E402

# The neutral tables: ARDVANE_TABLES, else shared/ beside the repository.
TABLES = os.environ.get("ARDVANE_TABLES") or next(
    (d for d in (os.path.join(os.path.dirname(os.path.abspath(__file__)), *[".."] * 4, "shared", "data", "iea15mw"),
                 "/work/shared/data/iea15mw") if os.path.isdir(d)), "")


class Catenary(unittest.TestCase):
    def test_inextensible_limit_is_the_classical_catenary(self):
        # y = a cosh(x / a): spans between x1 > 0 and x2 (fully suspended, the anchor lifted)
        # and one from the vertex at x = 0 with line resting on the seabed beyond it.
        w, a = 1000.0, 300.0
        for x1, x2, rest in ((50.0, 400.0, 0.0), (150.0, 500.0, 0.0), (0.0, 400.0, 250.0)):
            L = a * (math.sinh(x2 / a) - math.sinh(x1 / a)) + rest
            X, Z = x2 - x1 + rest, a * (math.cosh(x2 / a) - math.cosh(x1 / a))
            H, V = catenary.solve(X, Z, L, w, 1e20)
            self.assertAlmostEqual(H / (w * a), 1.0, places=7, msg=(x1, x2, rest))
            self.assertAlmostEqual(V / (w * a * math.sinh(x2 / a)), 1.0, places=7, msg=(x1, x2, rest))
            # The profile passes through the catenary's points.
            for s in np.linspace(0.0, L, 7):
                x, z = catenary.profile(H, V, L, w, 1e20, s)
                if s <= rest:
                    self.assertAlmostEqual(x, s, places=5)
                    self.assertAlmostEqual(z, 0.0, places=5)
                else:
                    xi = a * math.asinh(math.sinh(x1 / a) + (s - rest) / a)
                    self.assertAlmostEqual(x, rest + xi - x1, places=5)
                    self.assertAlmostEqual(z, a * (math.cosh(xi / a) - math.cosh(x1 / a)), places=5)

    def test_weightless_line_is_a_straight_elastic_bar(self):
        EA, L = 3e9, 800.0
        for X, Z in ((700.0, 400.0), (300.0, 760.0)):
            chord = math.hypot(X, Z)
            H, V = catenary.solve(X, Z, L, 1e-6, EA)
            T = EA * (chord / L - 1.0)
            self.assertAlmostEqual(math.hypot(H, V) / T, 1.0, places=6)
            self.assertAlmostEqual(V / H, Z / X, places=6)

    def test_stiffness_of_one_bar_line(self):
        # A nearly weightless taut line along x: axial stiffness EA / L in surge, H / L across.
        w, EA, L = 1e-3, 1e8, 100.0
        line = {"anchor": np.array([-110.0, 0.0, -0.5]), "fairlead": np.array([0.0, 0.0, 0.0]), "L": L, "EA": EA, "w": w}
        K = catenary.stiffness([line], step=(1e-4, 1e-6))
        H = EA * (110.0 / L - 1.0)
        self.assertAlmostEqual(K[0, 0] / (EA / L), 1.0, places=3)
        self.assertAlmostEqual(K[1, 1] / (H / 110.0), 1.0, places=3)


class Constant:
    """Frequency-independent hydrodynamics in heave only."""

    def __init__(self, A, B, X):
        self.A, self.B, self.X = A, B, X

    def added_mass(self, w):
        a = np.zeros((6, 6))
        a[2, 2] = self.A + 1e5 * w   # grows with frequency, for the period's fixed point
        return a

    def damping(self, w):
        b = np.zeros((6, 6))
        b[2, 2] = self.B
        return b

    def excitation(self, w):
        x = np.zeros(6, complex)
        x[2] = self.X
        return x


class Dynamics(unittest.TestCase):
    def test_single_degree_of_freedom(self):
        m, h = 2e6, Constant(1e6, 3e5, 4e5 + 2e5j)
        M, C = np.eye(6) * m, np.eye(6)
        C[2, 2] = 4e6
        T = reference.natural_period(M, h.added_mass, C, 2)
        w = 2 * math.pi / T
        self.assertAlmostEqual(w * w * (m + 1e6 + 1e5 * w) / 4e6, 1.0, places=10)
        for w in (0.2, 1.0, 3.0):
            x = reference.response(M, h, C, w)
            expected = abs(4e5 + 2e5j) / abs(4e6 - w * w * (m + 1e6 + 1e5 * w) + 1j * w * 3e5)
            self.assertAlmostEqual(abs(x[2]) / expected, 1.0, places=10)
        # Quadratic drag at resonance without radiation damping: the drag's work per cycle
        # 8/3 Bq w^2 x^3 equals the wave's pi F x.
        h = Constant(0.0, 0.0, 4e5)
        w = math.sqrt(4e6 / m)
        M[2, 2] = m - 1e5 * w
        x = reference.response_with_drag(M, h, C, w, 1.0)
        self.assertAlmostEqual(abs(x[2]) / math.sqrt(3 * math.pi * 4e5 / (8 * reference.QUAD[2, 2] * w * w)), 1.0, places=6)

    def test_a_platform_turned_with_all_its_loads_moves_turned(self):
        # Mass, stiffness, added mass, damping, excitation and drag all in the axes of a platform
        # turned by R: it moves as the unturned one, turned, at resonance (drag-limited) and off
        # it. Loads turned the wrong way, or the drag on the velocity in the wrong axes, break it.
        h = Constant(1e6, 3e5, 4e5 + 2e5j)
        M = np.diag([2e6, 3e6, 2e6, 4e9, 5e9, 6e9])
        M[0, 4] = M[4, 0] = -2e7
        C = np.diag([1e5, 2e5, 4e6, 2e9, 3e9, 1e8])
        R = catenary.rotation(0.2, -0.5, 0.3)
        turned = reference.PlatformAxes(h, R)
        R6 = turned.R6
        for w in (math.sqrt(4e6 / 3.1e6), 0.4, 1.5):
            x = reference.response_with_drag(M, h, C, w, 1.5)
            xt = reference.response_with_drag(R6 @ M @ R6.T, turned, R6 @ C @ R6.T, w, 1.5, axes=R6)
            np.testing.assert_allclose(xt, R6 @ x, rtol=0, atol=1e-9 * np.abs(x).max())
            # The heave excitation of the unturned platform now has a share along x.
            self.assertAlmostEqual(abs(turned.excitation(w)[0]) / abs(h.X), abs(R[0, 2]), places=12)

    def test_wamit_data_are_given_their_dimensions(self):
        with tempfile.TemporaryDirectory() as d:
            os.mkdir(os.path.join(d, "semi"))
            base = os.path.join(d, "semi", reference.WAMIT)
            with open(base + ".hst", "w") as f:
                f.write("     3     3   4.0E+02\r\n     5     5   2.0E+05\r\n")
            with open(base + ".1", "w") as f:
                f.write(" -1.0 3 3 3.0E+04\r\n  0.0 3 3 2.0E+04\r\n")
                for T, a, b in ((2 * math.pi / 0.5, 2.6e4, 1.0e3), (2 * math.pi, 2.4e4, 3.0e3)):
                    f.write(f" {T:.9E} 3 3 {a:E} {b:E}\r\n")
            with open(base + ".3", "w") as f:
                for T, re in ((2 * math.pi / 0.5, 400.0), (2 * math.pi, 200.0)):
                    for beta, scale in ((0.0, 1.0), (90.0, 7.0)):
                        f.write(f" {T:.9E} {beta:E} 3 0 0 {scale * re:E} {-scale * re:E}\r\n")
            h = reference.Hydro(d)
        rho, g = reference.RHO, reference.G
        for value, expected in ((h.C[2, 2], rho * g * 400.0), (h.C[4, 4], rho * g * 2e5),
                                (h.added_mass(0.5)[2, 2], rho * 2.6e4), (h.added_mass(0.75)[2, 2], rho * 2.5e4),
                                (h.added_mass(0.25)[2, 2], rho * 2.8e4),   # toward the zero-frequency limit
                                (h.damping(1.0)[2, 2], rho * 1.0 * 3.0e3), (h.damping(0.75)[2, 2], rho * 0.75 * 2.0e3),
                                (h.excitation(1.0)[2], rho * g * (200 - 200j))):   # heading 0 only
            self.assertAlmostEqual(abs(value / expected - 1.0), 0.0, places=9)


@unittest.skipUnless(os.path.isdir(TABLES), "no tables")
class Semi(unittest.TestCase):
    def test_semi_lines_match_the_tables_derived_tension(self):
        # semi/platform.md derives the same catenary separately: H 1,350,008 N, V 2,028,164 N,
        # 503.0 m on the seabed, for the line along -x.
        line = catenary.read_lines(TABLES)[0]
        s = catenary.line_state(line, np.zeros(6))
        self.assertAlmostEqual(s["H"], 1350008.0, delta=2.0)
        self.assertAlmostEqual(s["V"], 2028164.0, delta=2.0)
        self.assertAlmostEqual(s["on_seabed"], 503.0, delta=0.05)
        points = catenary.node_positions(line, 50)
        np.testing.assert_allclose(points[-1], line["fairlead"], atol=1e-6)
        np.testing.assert_allclose(points[0], line["anchor"], atol=1e-9)

    def test_statics_agree_with_the_linearisation(self):
        rows, fl, C = reference.reference(TABLES)
        r = {name: value for name, value, _, _ in rows}
        # The balance itself: mass sums of the tables' own integrals (semi/platform.md).
        self.assertAlmostEqual(r["mass_tower"], 1466657.0, delta=2.0)
        self.assertAlmostEqual(r["mass_blade"], 66996.9, delta=0.5)
        # Sinkage: the nonlinear balance against excess / (rho Awp) with the mooring held.
        self.assertAlmostEqual(r["eq_heave"], -r["sinkage_estimate"], delta=0.01)
        # Still-water pitch from the overhang: m g x_cg / C55 with surge and heave free.
        self.assertAlmostEqual(math.radians(r["eq_pitch"]), fl.mass * reference.G * r["cg_x"] / r["C55_eff"], delta=2e-4)
        # Thrust: the nonlinear balance with the tilted thrust against the condensed formula,
        # its moment shortened by the tilt (the apex 12.03 m upwind of the tower axis).
        axis, apex = reference.shaft()
        offset = r["thrust_arm_offset"]
        arm = apex[2] * -axis[0] + apex[0] * axis[2] - axis[0] * offset
        self.assertAlmostEqual(r["pitch_per_thrust_tilted"] / (r["pitch_per_thrust"] * arm / (apex[2] + offset)), 1.0, delta=0.005)


@unittest.skipUnless(os.path.isdir(TABLES), "no tables")
class PitchLoop(unittest.TestCase):
    def test_speed_loop_meets_its_tuning(self):
        # The rotor alone under the PI law on its speed: J s^2 + (-dQ/dw + dQ/dbeta KP) s +
        # dQ/dbeta KI = 0 with the table's torque derivatives at the rated torque and the
        # schedule's gains there has the poles the gains were tuned for (omega_pc 0.2 rad/s,
        # zeta_pc 1.0, with WE_Jtot), within 5 % from 12 to 20 m/s.
        rotor, J = pitch_loop.Rotor(TABLES), 312456272.0
        for U in (12.0, 15.0, 17.0, 20.0):
            beta = rotor.rated_pitch(U)
            _, Q, _, dQ = rotor.loads(U, pitch_loop.RATED_SPEED, beta)
            self.assertAlmostEqual(Q / pitch_loop.RATED_TORQUE, 1.0, places=9)
            kp, ki = pitch_loop.gains(TABLES, math.radians(beta))
            w = math.sqrt(dQ[2] * ki / J)
            zeta = (-dQ[1] + dQ[2] * kp) / (2.0 * J * w)
            self.assertAlmostEqual(w, 0.2, delta=0.01, msg=U)
            self.assertAlmostEqual(zeta, 1.0, delta=0.05, msg=U)

    def test_feedback_chain_is_the_product_of_its_filters(self):
        # From the platform's pitch rate to the blade pitch through the state matrix's filter
        # and actuator states: -Fl_Kp H_notch H_low H_high H_actuator (i w).
        S = pitch_loop.state_matrix(np.eye(3), np.zeros((3, 3)), np.eye(3), 1.0, np.zeros(3), np.array([-1.0, 0.0, 0.0]),
                                    (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), 0.0, 0.0, True)
        f = list(range(10, 17))   # notch, low-pass, high-pass, pitch and its rate
        for w in (0.02, 0.2, 1.0, 3.355, 5.0):
            G = np.linalg.solve(1j * w * np.eye(len(f)) - S[np.ix_(f, f)], S[f, 5])[5]
            wn, bn, bd = pitch_loop.NOTCH
            wl, zl = pitch_loop.FL_LOW_PASS
            wa, za = pitch_loop.ACTUATOR
            wh = pitch_loop.FL_HIGH_PASS
            s = 1j * w
            H = (-pitch_loop.FL_KP * (s * s + 2 * bn * wn * s + wn * wn) / (s * s + 2 * bd * wn * s + wn * wn)
                 * wl * wl / (s * s + 2 * zl * wl * s + wl * wl) * s / (s + wh) * wa * wa / (s * s + 2 * za * wa * s + wa * wa))
            self.assertLess(abs(G - H), 1e-9 * max(abs(H), 1e-3), msg=w)


if __name__ == "__main__":
    unittest.main()
