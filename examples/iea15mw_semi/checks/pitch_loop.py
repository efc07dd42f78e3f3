"""The platform's pitch mode under the blade-pitch controller above rated: a linear model of the
rigid floater in surge, heave and pitch with the rotor's thrust and torque, the rotor's speed
and the controller as the tables describe it (turbine.md section 6, the semi column), written
apart from the program and its controller library.

- Floater: the rigid body of reference.py (mass matrix about the reference point), the WAMIT
  added mass and radiation damping at the mode's own frequency (iterated), hydrostatics,
  weights and the catenary mooring linearised about the balance under the mean thrust along
  the tilted shaft at the rotor apex. No quadratic drag (its linearisation for a pitch of 1
  degree at 0.22 rad/s adds about 0.2 % of critical), no mooring-line dynamics.
- Rotor: thrust T = 1/2 rho pi R^2 U^2 Ct(lambda, beta) along the shaft at the apex and torque
  Q = 1/2 rho pi R^2 U^3 Cp(lambda, beta) / Omega from rotor_performance.csv (R 120.97 m), at
  the wind U relative to the apex moving with the platform (its velocity along the shaft);
  derivatives of Cp and Ct from the biquadratic through the 3 x 3 table points about the
  operating point. The rotor's speed follows J dOmega/dt = Q - Qg with the generator torque
  held at its rated value above rated (constant torque), J the rotor's inertia about the shaft
  from the same masses (hub, generator, three blades).
- Controller: the generator speed through the second-order low-pass (1.0081 rad/s, 0.7); the
  PI law beta = KP (ref - speed) + KI int (ref - speed) with the semi's gains (negative, as the
  tables write them) at the operating pitch; optionally the floating feedback
  beta_fl = Fl_Kp (0 - rate) of the platform's pitch rate (a rigid tower: the nacelle's) through
  the tower-top notch (3.355 rad/s; 0, 0.25), the low-pass (0.2130 rad/s, 1.0) and the
  high-pass (0.01042 rad/s); the blades following the command through the actuator
  (1.5708 rad/s, 0.707). The pitch limits and rate limit are not in a linear model.

The operating point: the rated rotor speed PC_RefSpd, the blade pitch at which the table's
torque at the wind U equals the rated generator torque VS_ArSatTq.
"""
import math
import os

import numpy as np

from neutral_tables import read_table

RHO_AIR = 1.225
RADIUS = 120.97                     # WE_BladeRadius (TipRad) [m]
RATED_SPEED = 0.79168               # PC_RefSpd [rad/s]
RATED_TORQUE = 1.97868e7            # VS_ArSatTq [N m]
SPEED_FILTER = (1.0081, 0.7)        # F_LPFCornerFreq, F_LPFDamping
FL_KP = -9.1984                     # Fl_Kp [s]
FL_LOW_PASS = (0.2130, 1.0)         # F_FlCornerFreq
FL_HIGH_PASS = 0.01042              # F_FlHighPassFreq [rad/s]
NOTCH = (3.3550, 0.0, 0.25)         # F_NotchFreqs, F_NotchBetaNum, F_NotchBetaDen
ACTUATOR = (1.5708, 0.707)          # PA_CornerFreq, PA_Damping
PLANE = [0, 2, 4]                   # surge, heave, pitch


class Rotor:
    """Cp and Ct of rotor_performance.csv (pitch in degrees, tip-speed ratio)."""

    def __init__(self, data):
        rows = read_table(os.path.join(data, "rotor_performance.csv"))
        self.pitch = np.array(sorted({r["pitch"] for r in rows}))
        self.tsr = np.array(sorted({r["tip_speed_ratio"] for r in rows}))
        self.table = {}
        for name in ("Cp", "Ct"):
            t = np.zeros((len(self.pitch), len(self.tsr)))
            for r in rows:
                t[np.searchsorted(self.pitch, r["pitch"]), np.searchsorted(self.tsr, r["tip_speed_ratio"])] = r[name]
            self.table[name] = t

    def local(self, name, tsr, pitch_deg):
        """Value and derivatives (d/d tsr, d/d pitch per degree) of the biquadratic through the
        3 x 3 table points around (tsr, pitch)."""
        i = int(np.clip(np.argmin(abs(self.pitch - pitch_deg)), 1, len(self.pitch) - 2))
        j = int(np.clip(np.argmin(abs(self.tsr - tsr)), 1, len(self.tsr) - 2))
        ps, ts = self.pitch[i - 1:i + 2], self.tsr[j - 1:j + 2]
        t = self.table[name][i - 1:i + 2, j - 1:j + 2]

        def lagrange(xs, x):
            v = np.array([np.prod([(x - xs[m]) / (xs[k] - xs[m]) for m in range(3) if m != k]) for k in range(3)])
            d = np.array([sum(np.prod([(x - xs[m]) / (xs[k] - xs[m]) for m in range(3) if m not in (k, n)]) / (xs[k] - xs[n])
                              for n in range(3) if n != k) for k in range(3)])
            return v, d

        vp, dp = lagrange(ps, pitch_deg)
        vt, dt = lagrange(ts, tsr)
        return vp @ t @ vt, vp @ t @ dt, dp @ t @ vt

    def loads(self, U, speed, pitch_deg):
        """Thrust T, torque Q and their derivatives by U, speed and pitch [rad]."""
        k = 0.5 * RHO_AIR * math.pi * RADIUS ** 2
        lam = speed * RADIUS / U
        ct, ct_l, ct_b = self.local("Ct", lam, pitch_deg)
        cp, cp_l, cp_b = self.local("Cp", lam, pitch_deg)
        per_rad = 180.0 / math.pi
        T = k * U * U * ct
        Q = k * U ** 3 * cp / speed
        dT = (k * U * (2.0 * ct - lam * ct_l), k * U * RADIUS * ct_l, k * U * U * ct_b * per_rad)
        dQ = (k * U * U / speed * (3.0 * cp - lam * cp_l), k * U ** 3 / speed ** 2 * (lam * cp_l - cp),
              k * U ** 3 / speed * cp_b * per_rad)
        return T, Q, dT, dQ

    def rated_pitch(self, U):
        """The pitch [deg] at which the torque at U and the rated speed is the rated torque."""
        b = 10.0
        for _ in range(100):
            _, Q, _, dQ = self.loads(U, RATED_SPEED, b)
            step = (Q - RATED_TORQUE) / (dQ[2] * math.pi / 180.0)
            b -= step
            if abs(step) < 1e-10:
                return b
        raise RuntimeError("no rated pitch")


def rotor_inertia(entries, axis, apex):
    """Inertia about the shaft of the hub (with the generator) and the blades."""
    J = 0.0
    for name, m, r, inertia in entries:
        if name in ("hub", "blade"):
            d = r - apex
            perp = d - (d @ axis) * axis
            J += axis @ inertia @ axis + m * (perp @ perp)
    return J


def gains(data, pitch_rad, configuration="semi"):
    """KP [s] and KI [-] of the gain schedule at the pitch (linear between its points)."""
    rows = [r for r in read_table(os.path.join(data, "controller_pitch_gains.csv")) if r["configuration"] == configuration]
    ps = [r["pitch"] for r in rows]
    return np.interp(pitch_rad, ps, [r["KP"] for r in rows]), np.interp(pitch_rad, ps, [r["KI"] for r in rows])


def state_matrix(Mt, B, C, J, apex, axis, dT, dQ, kp, ki, feedback):
    """The closed loop dz/dt = S z, z = [q (3), dq/dt (3), speed, filtered speed and its rate,
    integral of the speed, notch (2), low-pass (2), high-pass, pitch and its rate]."""
    n = 17
    S = np.zeros((n, n))
    Q_, V_, W, Y, YD, XI, N1, N2, L1, L2, H, P, PD = 0, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16
    # Velocity of the apex by the plane's rates (surge, heave, pitch): (x' + z_a th', z' - x_a th').
    xa, za = apex[0], apex[2]
    dapex = np.array([[1.0, 0.0, za], [0.0, 1.0, -xa]])
    # Change of the wind relative to the rotor along the shaft (toward the rotor: -axis).
    du = -(np.array([-axis[0], -axis[2]]) @ dapex)
    # Thrust along -axis at the apex: its load on surge, heave and pitch per newton.
    f = -np.array([axis[0], axis[2]])
    load = np.array([f[0], f[1], za * f[0] - xa * f[1]])
    Minv = np.linalg.inv(Mt)
    S[Q_:Q_ + 3, V_:V_ + 3] = np.eye(3)
    S[V_:V_ + 3, Q_:Q_ + 3] = -Minv @ C
    S[V_:V_ + 3, V_:V_ + 3] = -Minv @ B + Minv @ np.outer(load, dT[0] * du)
    S[V_:V_ + 3, W] = Minv @ load * dT[1]
    S[V_:V_ + 3, P] = Minv @ load * dT[2]
    # Rotor speed: J w' = dQ/dU du + dQ/dw w + dQ/dbeta beta.
    S[W, V_:V_ + 3] = dQ[0] * du / J
    S[W, W] = dQ[1] / J
    S[W, P] = dQ[2] / J
    # Speed filter: y'' = wf^2 (w - y) - 2 zf wf y'.
    wf, zf = SPEED_FILTER
    S[Y, YD] = 1.0
    S[YD, W], S[YD, Y], S[YD, YD] = wf * wf, -wf * wf, -2.0 * zf * wf
    S[XI, Y] = 1.0
    # Floating feedback filters on the pitch rate r = q'[2]: notch (r + 2 (bn - bd) wn n2),
    # low-pass of it, high-pass of that (l1 - wh h).
    wn, bn, bd = NOTCH
    S[N1, N2] = 1.0
    S[N2, N1], S[N2, N2], S[N2, V_ + 2] = -wn * wn, -2.0 * bd * wn, 1.0
    notch_out = np.zeros(n)
    notch_out[V_ + 2], notch_out[N2] = 1.0, 2.0 * (bn - bd) * wn
    wl, zl = FL_LOW_PASS
    S[L1, L2] = 1.0
    S[L2] = wl * wl * notch_out
    S[L2, L1] -= wl * wl
    S[L2, L2] -= 2.0 * zl * wl
    wh = FL_HIGH_PASS
    S[H, L1], S[H, H] = 1.0, -wh
    # Command: KP (0 - y) + KI (0 - xi) [+ Fl_Kp (0 - (l1 - wh h))]; the actuator follows it.
    command = np.zeros(n)
    command[Y], command[XI] = -kp, -ki
    if feedback:
        command[L1], command[H] = -FL_KP, FL_KP * wh
    wa, za_ = ACTUATOR
    S[P, PD] = 1.0
    S[PD] = wa * wa * command
    S[PD, P] -= wa * wa
    S[PD, PD] -= 2.0 * za_ * wa
    return S


def pitch_mode(fl, data, U, feedback, controller=True, gain_pitch=None):
    """Frequency [rad/s] and damping ratio of the platform's pitch mode at the wind U: the
    least damped oscillation between 0.05 and 0.5 rad/s whose motion is mostly pitch (by the
    platform's kinetic energy), the added mass and radiation damping at its frequency. The
    controller's gains are scheduled at gain_pitch [deg], by default the operating pitch."""
    import reference  # the floater of this folder
    rotor = Rotor(data)
    axis, apex = reference.shaft()
    beta = rotor.rated_pitch(U)
    T, _, dT, dQ = rotor.loads(U, RATED_SPEED, beta)
    F = -T * axis
    x = fl.equilibrium(np.concatenate([F, np.cross(apex, F)]))
    C = fl.stiffness(x)[np.ix_(PLANE, PLANE)]
    J = rotor_inertia(fl.entries, axis, apex)
    kp, ki = gains(data, math.radians(beta if gain_pitch is None else gain_pitch)) if controller else (0.0, 0.0)
    w = 2.0 * math.pi / 28.0
    for _ in range(200):
        Mt = (fl.M + fl.hydro.added_mass(w))[np.ix_(PLANE, PLANE)]
        B = fl.hydro.damping(w)[np.ix_(PLANE, PLANE)]
        vals, vecs = np.linalg.eig(state_matrix(Mt, B, C, J, apex, axis, dT, dQ, kp, ki, feedback and controller))
        modes = []
        for lam, v in zip(vals, vecs.T):
            kinetic = np.abs(v[3:6]) ** 2 * np.diag(Mt)
            if 0.05 < lam.imag < 0.5 and kinetic[2] > 0.5 * kinetic.sum():
                modes.append((-lam.real / abs(lam), lam))
        zeta, lam = min(modes, key=lambda m: m[0])
        if abs(abs(lam) - w) < 1e-12:
            break
        w = abs(lam)
    return abs(lam), zeta, beta, T


# The blade pitch at which the example's rotor holds the rated torque at 15 m/s (steady_15.vrc,
# README): 2.3 degrees below the table's, so that its controller takes larger gains there.
RUN_PITCH_15 = 9.25


def rows(fl, data, U=15.0):
    """Reference rows: the pitch mode at U with the rotor at fixed pitch, under the PI law alone
    and with the floating feedback, with the gains at the table's operating pitch and at the
    example's."""
    out = []
    cases = [("fixed_pitch", False, False, None, "rotor at fixed pitch (its aerodynamic damping alone)"),
             ("pitch_loop", False, True, None, "under the pitch controller without the floating feedback"),
             ("floating_feedback", True, True, None, "under the pitch controller with the floating feedback")]
    cases += [(f"{name}_gains_{RUN_PITCH_15:g}", fb, True, RUN_PITCH_15, f"{text}, gains at {RUN_PITCH_15:g} deg")
              for name, fb, _, _, text in cases[1:]]
    for name, feedback, controller, gain_pitch, text in cases:
        w, zeta, beta, T = pitch_mode(fl, data, U, feedback, controller, gain_pitch)
        out.append((f"pitch_mode_{U:g}_{name}_frequency", w, "rad/s", f"platform pitch mode at {U:g} m/s, {text}"))
        out.append((f"pitch_mode_{U:g}_{name}_damping", zeta, "-", f"its damping ratio, {text}"))
    out.append((f"rated_pitch_{U:g}", beta, "deg", f"blade pitch of the rated torque at {U:g} m/s and rated speed (rotor table)"))
    out.append((f"rated_thrust_{U:g}", T, "N", "rotor thrust there (rotor table)"))
    return out
