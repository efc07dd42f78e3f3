#!/usr/bin/python3
"""Reference figures of the IEA 15 MW turbine on the UMaine semi-submersible from a linear
frequency-domain model of the same data, written apart from the program from the neutral
tables alone (numpy only). Writes reference.csv (name, value, unit) and prints a report.

Usage: reference.py DATA_DIR [OUT_CSV]      (OUT_CSV defaults to reference.csv beside this file)

The model (README.md of this folder says what each figure is):
- frames: x downwind (waves of heading 0 travel toward +x), z up, origin at the mean sea level
  on the tower axis (the reference point of the WAMIT data); rotations are rotation vectors
  about that point, moments about it as it moves with the platform; pitch positive with the
  tower top moving downwind;
- one rigid body: the platform (semi/platform.md), the tower of semi/tower.csv (mass per
  length linear between stations, thin tube of tower_aero.csv's diameter), yaw bearing,
  nacelle, hub, generator inertia and three blades of the 6x6 mass data (M11 along the arc of
  the prebent axis of blade_axis.csv, coned 4 deg upwind from 3.97 m), shaft tilted 6 deg;
- hydrostatics: buoyancy rho g PtfmVol0 and the restoring rho g Cbar of the .hst file, plus
  the weights' own restoring (the .hst file leaves gravity out);
- radiation: A = rho Abar(w), B = rho w Bbar(w) of the .1 file, linear in w between its
  frequencies (added mass toward its zero-frequency limit below the first); excitation per
  metre of wave amplitude rho g Xbar of the .3 file at heading 0, time dependence exp(i w t);
  the platform's extra linear damping (AddBLin) is zero in the source;
- mooring: the elastic catenary of each line (catenary.py), nonlinear in the static balance,
  linearised by central differences about the equilibrium for the dynamics.
"""
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
# This folder first: its catenary.py is the reference's own (the conversion's tools folder, for
# the table reader, has another of that name).
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, HERE)
import catenary  # noqa: E402
import pitch_loop  # noqa: E402
from neutral_tables import read_table  # noqa: E402

RHO, G = catenary.RHO, catenary.G
VOLUME = 20206.34889                  # PtfmVol0 [m^3]
DRAFT = 20.0                          # undisplaced draft [m]
WAMIT = "IEA-15-240-RWT-UMaineSemi"
PLATFORM = (17838000.0, np.array([0.0, 0.0, -14.4]), np.diag([1.2507e10, 1.2507e10, 2.3667e10]))
TOWER_TOP = 144.386
TWR2SHFT, OVERHANG, TILT, CONE, HUB_RADIUS = 4.349459414248071, 12.097571763912535, 6.0, 4.0, 3.97
YAW_BEARING, NACELLE, NACELLE_CM, NACELLE_YAW = 28249.0, 644857.0, (-5.125, 4.315), 32929058.0
HUB, HUB_INERTIA, GENERATOR_INERTIA = 69131.0, 969952.0, 1836784.0
# AddBQuad of semi/platform.md (surge, sway, heave, roll, pitch, yaw).
QUAD = np.diag([9.23e5, 9.23e5, 2.30e6, 1.68e10, 1.68e10, 4.80e10])
QUAD[0, 4] = QUAD[4, 0] = -8.92e6
QUAD[1, 3] = QUAD[3, 1] = 8.92e6
PERIODS = (6.0, 8.0, 10.0, 12.0, 15.0, 20.0)
DOFS = ("surge", "sway", "heave", "roll", "pitch", "yaw")


def skew(r):
    return np.array([[0.0, -r[2], r[1]], [r[2], 0.0, -r[0]], [-r[1], r[0], 0.0]])


def rigid_mass(m, r, inertia):
    """6 x 6 mass matrix about the origin of a body of mass m, centre r, inertia about it."""
    S = skew(r)
    M = np.zeros((6, 6))
    M[:3, :3] = m * np.eye(3)
    M[:3, 3:] = -m * S
    M[3:, :3] = m * S
    M[3:, 3:] = inertia - m * S @ S
    return M


def shaft():
    """Unit vector along the shaft toward the rotor (upwind and up) and the rotor apex."""
    t = math.radians(TILT)
    axis = np.array([-math.cos(t), 0.0, math.sin(t)])
    return axis, np.array([0.0, 0.0, TOWER_TOP + TWR2SHFT]) + OVERHANG * axis


def masses(data):
    """The structure as (name, mass, centre, inertia about the centre) entries."""
    out = [("platform",) + PLATFORM]
    tower = read_table(os.path.join(data, "semi", "tower.csv"))
    aero = read_table(os.path.join(data, "semi", "tower_aero.csv"))
    diameter = lambda z: np.interp(z, [r["elevation"] for r in aero], [r["diameter"] for r in aero])
    for a, b in zip(tower, tower[1:]):
        # Fine pieces of the interval: the mass per length linear, a thin tube about the axis.
        for z0, z1 in zip(*(lambda z: (z[:-1], z[1:]))(np.linspace(a["elevation"], b["elevation"], 41))):
            zc, dz = 0.5 * (z0 + z1), z1 - z0
            mpl = np.interp(zc, [a["elevation"], b["elevation"]], [a["mass_per_length"], b["mass_per_length"]])
            m, d = mpl * dz, diameter(zc)
            out.append(("tower", m, np.array([0.0, 0.0, zc]), np.diag([m * (d * d / 8 + dz * dz / 12)] * 2 + [m * d * d / 4])))
    out.append(("yaw bearing", YAW_BEARING, np.array([0.0, 0.0, TOWER_TOP]), np.zeros((3, 3))))
    nac_r = np.array([NACELLE_CM[0], 0.0, TOWER_TOP + NACELLE_CM[1]])
    out.append(("nacelle", NACELLE, nac_r, np.diag([0.0, 0.0, NACELLE_YAW - NACELLE * NACELLE_CM[0] ** 2])))
    axis, apex = shaft()
    out.append(("hub", HUB, apex, (HUB_INERTIA + GENERATOR_INERTIA) * np.outer(axis, axis)))
    six = read_table(os.path.join(data, "blade_structure_6x6.csv"))
    key = read_table(os.path.join(data, "blade_axis.csv"))
    kz, kx = np.array([r["z_from_root"] for r in key]), np.array([r["x_prebend"] for r in key])
    arc = np.concatenate([[0.0], np.cumsum(np.hypot(np.diff(kz), np.diff(kx)))])
    n = 4000
    s = (np.arange(n) + 0.5) * arc[-1] / n
    m = np.interp(s / arc[-1], [r["span_fraction"] for r in six], [r["M11"] for r in six]) * arc[-1] / n
    span, pre = np.interp(s, arc, kz), np.interp(s, arc, kx)
    c = math.radians(CONE)
    # Along the shaft (upwind) and radially: the coned pitch axis, the prebend (x_prebend
    # negative upwind) normal to it.
    along = (HUB_RADIUS + span) * math.sin(c) - pre * math.cos(c)
    radial = (HUB_RADIUS + span) * math.cos(c) + pre * math.sin(c)
    up = np.array([math.sin(math.radians(TILT)), 0.0, math.cos(math.radians(TILT))])
    side = np.cross(axis, up)
    for azimuth in (0.0, 120.0, 240.0):
        e = math.cos(math.radians(azimuth)) * up + math.sin(math.radians(azimuth)) * side
        pts = apex + np.outer(along, axis) + np.outer(radial, e)
        mb = m.sum()
        rc = (m[:, None] * pts).sum(axis=0) / mb
        d = pts - rc
        inertia = (m * (d * d).sum(axis=1)).sum() * np.eye(3) - (m[:, None] * d).T @ d
        out.append(("blade", mb, rc, inertia))
    return out


def mass_matrix(entries):
    return sum(rigid_mass(m, r, I) for _, m, r, I in entries)


def _rows(path):
    with open(path) as f:
        return [line.split() for line in f]


class Hydro:
    """The WAMIT data, dimensional, interpolated in frequency."""

    def __init__(self, data):
        base = os.path.join(data, "semi", WAMIT)
        self.C = np.zeros((6, 6))
        for p in _rows(base + ".hst"):
            if len(p) == 3:
                self.C[int(p[0]) - 1, int(p[1]) - 1] = RHO * G * float(p[2])
        A, B = {}, {}
        for p in _rows(base + ".1"):
            if len(p) >= 4:
                per, i, j = float(p[0]), int(p[1]) - 1, int(p[2]) - 1
                A.setdefault(per, np.zeros((6, 6)))[i, j] = RHO * float(p[3])
                if len(p) == 5:
                    B.setdefault(per, np.zeros((6, 6)))[i, j] = RHO * float(p[4])
        X = {}
        for p in _rows(base + ".3"):
            if len(p) == 7 and float(p[1]) == 0.0:
                X.setdefault(float(p[0]), np.zeros(6, complex))[int(p[2]) - 1] = RHO * G * complex(float(p[5]), float(p[6]))
        per = sorted((T for T in B if T > 0.0), reverse=True)
        self.w = np.array([2.0 * math.pi / T for T in per])
        self.A = np.array([A[T] for T in per])
        self.Bbar = np.array([B[T] for T in per])      # B / w
        self.X = np.array([X[T] for T in per])
        self.A0, self.Ainf = A[-1.0], A[0.0]

    def _interp(self, table, w):
        return np.apply_along_axis(lambda v: np.interp(w, self.w, v), 0, table)

    def added_mass(self, w):
        if w < self.w[0]:
            f = w / self.w[0]
            return (1.0 - f) * self.A0 + f * self.A[0]
        return self._interp(self.A, w)

    def damping(self, w):
        return w * self._interp(self.Bbar, w) if w >= self.w[0] else np.zeros((6, 6))

    def excitation(self, w):
        return self._interp(self.X.real, w) + 1j * self._interp(self.X.imag, w)


class PlatformAxes:
    """The same hydrodynamics acting in the axes of a platform turned by R: the loads of the data
    are forces and moments along the platform's own axes, driven by its own motion there, so the
    added mass and damping become R6 A R6^T and the excitation R6 X (R6 = diag(R, R)). A wave body
    whose forces turn with it has them so; at the still-water pitch the surge force then leans
    into the vertical by sin(pitch)."""

    def __init__(self, hydro, R):
        self.hydro, self.R6 = hydro, np.kron(np.eye(2), R)

    def added_mass(self, w):
        return self.R6 @ self.hydro.added_mass(w) @ self.R6.T

    def damping(self, w):
        return self.R6 @ self.hydro.damping(w) @ self.R6.T

    def excitation(self, w):
        return self.R6 @ self.hydro.excitation(w)


class Floater:
    """Platform and turbine as one rigid body in still water, with the mooring."""

    def __init__(self, data, tilted_restoring=False):
        self.tilted_restoring = tilted_restoring
        self.entries = masses(data)
        self.M = mass_matrix(self.entries)
        self.mass = self.M[0, 0]
        self.cg = np.array([-self.M[4, 2], self.M[3, 2], self.M[4, 0]]) / self.mass
        self.hydro = Hydro(data)
        self.lines = catenary.read_lines(data)

    def weight_load(self, x):
        arm = catenary.rotation(*x[3:]) @ self.cg
        F = np.array([0.0, 0.0, -self.mass * G])
        return np.concatenate([F, np.cross(arm, F)])

    def hydrostatic_load(self, x):
        restoring = -self.hydro.C @ x
        if self.tilted_restoring:
            # The variant whose restoring force turns with the platform: heaved and pitched, the
            # change of buoyancy leans with it and pushes sideways.
            restoring[:3] = catenary.rotation(*x[3:]) @ restoring[:3]
        return restoring + np.array([0.0, 0.0, RHO * G * VOLUME, 0.0, 0.0, 0.0])

    def load(self, x, external=np.zeros(6)):
        return self.hydrostatic_load(x) + self.weight_load(x) + catenary.mooring_load(self.lines, x) + external

    def stiffness(self, x, fn=None):
        fn = fn or self.load
        K = np.zeros((6, 6))
        for j in range(6):
            h = 0.01 if j < 3 else 0.0005
            p, m = np.array(x, float), np.array(x, float)
            p[j] += h
            m[j] -= h
            K[:, j] = -(fn(p) - fn(m)) / (2.0 * h)
        return K

    def equilibrium(self, external=np.zeros(6)):
        x = np.zeros(6)
        for _ in range(50):
            r = self.load(x, external)
            if np.all(np.abs(r) < 1e-3 * np.array([1, 1, 1, 100, 100, 100])):
                return x
            x = x + np.linalg.solve(self.stiffness(x, lambda y: self.load(y, external)), r)
        raise RuntimeError("no static equilibrium")


def natural_period(M, A_of_w, C, k):
    """2 pi sqrt((M + A(w)) / C) of degree of freedom k, solved at its own frequency."""
    w = math.sqrt(C[k, k] / (M[k, k] + A_of_w(0.0)[k, k]))
    for _ in range(500):
        w_new = math.sqrt(C[k, k] / (M[k, k] + A_of_w(w)[k, k]))
        if abs(w_new - w) < 1e-12:
            break
        w = w_new
    return 2.0 * math.pi / w


def coupled_periods(M, A_of_w, C):
    """Periods of the coupled undamped modes det(C - w^2 (M + A(w))) = 0, each mode followed
    by the degree of freedom that carries most of its kinetic energy."""
    out = []
    for k in range(6):
        w = 2.0 * math.pi / natural_period(M, A_of_w, C, k)
        for _ in range(200):
            Mt = M + A_of_w(w)
            vals, vecs = np.linalg.eig(np.linalg.solve(Mt, C))
            share = [abs(v[k]) ** 2 * Mt[k, k] / abs(v.conj() @ Mt @ v) for v in vecs.T]
            j = int(np.argmax(share))
            w_new = math.sqrt(abs(vals[j].real))
            if abs(w_new - w) < 1e-12:
                break
            w = w_new
        out.append(2.0 * math.pi / w)
    return out


def response(M, hydro, C, w, B_extra=np.zeros((6, 6))):
    """Complex motion amplitudes per metre of wave amplitude at heading 0."""
    Z = C - w * w * (M + hydro.added_mass(w)) + 1j * w * (hydro.damping(w) + B_extra)
    return np.linalg.solve(Z, hydro.excitation(w))


def response_with_drag(M, hydro, C, w, amplitude, quad=QUAD, axes=np.eye(6)):
    """The same with the quadratic drag B_q |v| v on the platform's velocity, linearised for a
    harmonic motion of the wave amplitude given: B_eq = 8 / (3 pi) B_q |w x| (by columns).
    `axes` (R6 of PlatformAxes) applies the drag in the platform's axes to its velocity there."""
    x = np.full(6, 0.1)   # a start that holds at resonance too
    for _ in range(500):
        Beq = axes @ (8.0 / (3.0 * math.pi) * quad * np.abs(w * (axes.T @ x) * amplitude)[None, :]) @ axes.T
        x_new = response(M, hydro, C, w, Beq)
        if np.max(np.abs(x_new - x)) < 1e-10:
            break
        x = 0.5 * (x + x_new)
    return x_new


def reference(data):
    """The reference figures as (name, value, unit, text) rows."""
    fl = Floater(data)
    rows = []
    add = lambda name, value, unit, text: rows.append((name, float(value), unit, text))
    group = lambda name: sum(m for n, m, _, _ in fl.entries if n == name)
    add("mass_platform", group("platform"), "kg", "platform (hull and ballast)")
    add("mass_tower", group("tower"), "kg", "tower of semi/tower.csv")
    add("mass_rna", fl.mass - group("platform") - group("tower"), "kg",
        "hub, nacelle, yaw bearing and three 6x6 blades (over the prebent arc)")
    add("mass_blade", group("blade") / 3, "kg", "one blade")
    add("mass_total", fl.mass, "kg", "platform, tower and RNA")
    add("cg_x", fl.cg[0], "m", "centre of gravity of the whole")
    add("cg_z", fl.cg[2], "m", "centre of gravity of the whole")
    add("inertia_pitch_origin", fl.M[4, 4], "kg m^2", "pitch inertia of the whole about the reference point")
    add("inertia_yaw_origin", fl.M[5, 5], "kg m^2", "yaw inertia of the whole about the reference point")
    add("displacement", RHO * VOLUME, "kg", "rho PtfmVol0")

    # The lines with the platform undisplaced.
    moor0 = [catenary.line_state(line, np.zeros(6)) for line in fl.lines]
    add("fairlead_tension_0", moor0[0]["T"], "N", "fairlead tension of line 1, platform undisplaced")
    add("fairlead_H_0", moor0[0]["H"], "N", "horizontal tension of line 1, platform undisplaced")
    add("fairlead_V_0", moor0[0]["V"], "N", "vertical load of line 1 at its fairlead, platform undisplaced")
    add("on_seabed_0", moor0[0]["on_seabed"], "m", "unstretched length of line 1 on the seabed, platform undisplaced")
    add("mooring_pull_0", sum(s["V"] for s in moor0), "N", "downward pull of the three lines, platform undisplaced")
    excess = fl.mass + sum(s["V"] for s in moor0) / G - RHO * VOLUME
    add("excess_mass_0", excess, "kg", "masses + mooring pull / g - displacement, platform undisplaced")
    add("sinkage_estimate", excess / (RHO * fl.hydro.C[2, 2] / (RHO * G)), "m", "excess / (rho Awp), mooring held")

    # Still-water equilibrium: nonlinear mooring, linear hydrostatics, exact weight moment.
    x0 = fl.equilibrium()
    moor = [catenary.line_state(line, x0) for line in fl.lines]
    add("eq_surge", x0[0], "m", "still-water equilibrium")
    add("eq_heave", x0[2], "m", "still-water equilibrium (negative: sinks)")
    add("eq_pitch", math.degrees(x0[4]), "deg", "still-water equilibrium (RNA overhang)")
    add("eq_draft", DRAFT - x0[2], "m", "draft at equilibrium (20 m undisplaced)")
    for k, (s, line) in enumerate(zip(moor, fl.lines), 1):
        add(f"eq_fairlead_tension_{k}", s["T"], "N", f"fairlead tension of line {k} at equilibrium")
        # The tension halfway along the line's top segment (of the source's segments), that of a
        # model's top bar; at the fairlead it is w times the half segment's rise higher.
        rest = 0.5 * line["L"] / line["segments"]
        add(f"eq_top_segment_tension_{k}", math.hypot(s["H"], s["V"] - line["w"] * rest), "N",
            f"tension of line {k} half a segment below the fairlead at equilibrium")
    add("eq_mooring_pull", sum(s["V"] for s in moor), "N", "downward pull of the three lines at equilibrium")

    # The same balance with the restoring force turned with the platform, as a wave body whose
    # hydrostatic force is applied in its own axes has it: the heave restoring C33 z leans with
    # the still-water pitch and pushes the platform upwind (C33 z sin(pitch), about 39 kN).
    tilted = Floater(data, tilted_restoring=True)
    xt0 = tilted.equilibrium()
    add("eq_surge_tilted_restoring", xt0[0], "m", "still-water surge, restoring force in the platform's axes")
    add("eq_pitch_tilted_restoring", math.degrees(xt0[4]), "deg", "still-water pitch, restoring force in the platform's axes")
    for k, line in enumerate(fl.lines, 1):
        s = catenary.line_state(line, xt0)
        add(f"eq_top_segment_tension_{k}_tilted_restoring", math.hypot(s["H"], s["V"] - line["w"] * 0.5 * line["L"] / line["segments"]),
            "N", f"tension of line {k} half a segment below the fairlead, restoring force in the platform's axes")

    # Stiffness about the equilibrium.
    Kmoor = catenary.stiffness(fl.lines, x0)
    Kgrav = fl.stiffness(x0, fl.weight_load)
    C = fl.hydro.C + Kgrav + Kmoor
    for (i, j) in ((0, 0), (1, 1), (2, 2), (3, 3), (4, 4), (5, 5), (0, 4), (4, 0)):
        add(f"K_moor_{i + 1}{j + 1}", Kmoor[i, j], "SI", "mooring stiffness at equilibrium")
    for (i, j) in ((0, 0), (2, 2), (4, 4), (5, 5), (0, 4), (2, 4)):
        add(f"C_total_{i + 1}{j + 1}", C[i, j], "SI", "hydrostatics + weights + mooring")

    # For the energy of a free decay whose mooring is counted by its work at the fairleads: the
    # rigid structure's mass matrix about the reference point and the restoring of hydrostatics
    # and weights alone about the equilibrium (upper triangles; only the symmetric part of the
    # restoring stores energy).
    Kr = fl.hydro.C + Kgrav
    for i in range(6):
        for j in range(i, 6):
            if abs(fl.M[i, j]) > 1e-9 * abs(fl.M).max():
                add(f"M_{i + 1}{j + 1}", fl.M[i, j], "SI", "rigid-body mass matrix of the structure about the reference point")
            if abs(Kr[i, j]) > 1e-9 * abs(Kr).max():
                add(f"K_restoring_{i + 1}{j + 1}", Kr[i, j], "SI", "hydrostatics + weights (no mooring) at equilibrium")

    # Natural periods.
    A = fl.hydro.added_mass
    for k in (0, 2, 4, 5):
        add(f"period_{DOFS[k]}", natural_period(fl.M, A, C, k), "s", "2 pi sqrt((M + A(w)) / C) at its own w")
    coupled = coupled_periods(fl.M, A, C)
    for k in (0, 2, 4, 5):
        add(f"period_{DOFS[k]}_coupled", coupled[k], "s", "coupled undamped 6-DOF mode")

    # Regular waves of heading 0: per metre of wave amplitude.
    for T in PERIODS:
        w = 2.0 * math.pi / T
        x = response(fl.M, fl.hydro, C, w)
        add(f"rao_surge_{T:g}", abs(x[0]), "m/m", f"surge per m of wave amplitude, {T:g} s")
        add(f"rao_heave_{T:g}", abs(x[2]), "m/m", f"heave per m of wave amplitude, {T:g} s")
        add(f"rao_pitch_{T:g}", math.degrees(abs(x[4])), "deg/m", f"pitch per m of wave amplitude, {T:g} s")
        xq = response_with_drag(fl.M, fl.hydro, C, w, 1.0)
        add(f"rao_heave_{T:g}_drag", abs(xq[2]), "m/m", f"the same with the quadratic drag, 1 m amplitude, {T:g} s")
        add(f"rao_pitch_{T:g}_drag", math.degrees(abs(xq[4])), "deg/m", f"the same with the quadratic drag, 1 m amplitude, {T:g} s")

    # The same with every load of the data in the platform's axes at its still-water pose (that
    # of the balance with the restoring in those axes): added mass, radiation damping, excitation
    # and drag turned with the platform, its mass matrix turned as its masses are, the stiffness
    # of the whole nonlinear balance there. The pitch of -1.42 deg leans the surge force into the
    # vertical: at 8 s, where the surge force is 1.6 times the heave force and nearly opposite in
    # phase, the heave force is 3.8 % smaller.
    R0 = catenary.rotation(*xt0[3:])
    R6 = np.kron(np.eye(2), R0)
    turned = PlatformAxes(fl.hydro, R0)
    Mt, Ct = R6 @ fl.M @ R6.T, tilted.stiffness(xt0)
    for T in PERIODS:
        w = 2.0 * math.pi / T
        add(f"excitation_heave_{T:g}", abs(fl.hydro.excitation(w)[2]), "N/m", f"heave force per m of wave amplitude, {T:g} s")
        X = turned.excitation(w)
        add(f"excitation_heave_{T:g}_platform_axes", abs(X[2]), "N/m",
            f"vertical force per m of wave amplitude, loads in the platform's axes at its still-water pitch, {T:g} s")
        add(f"excitation_heave_phase_{T:g}_platform_axes", math.degrees(np.angle(X[2])), "deg",
            f"its lead over the elevation at the reference point, {T:g} s")
        xq = response_with_drag(Mt, turned, Ct, w, 1.0, axes=R6)
        for k, dof in ((0, "surge"), (2, "heave")):
            add(f"rao_{dof}_{T:g}_drag_platform_axes", abs(xq[k]), "m/m",
                f"{dof} with the drag, 1 m amplitude, loads in the platform's axes, {T:g} s")
        add(f"rao_pitch_{T:g}_drag_platform_axes", math.degrees(abs(xq[4])), "deg/m",
            f"pitch with the drag, 1 m amplitude, loads in the platform's axes, {T:g} s")

    # Steady thrust: a horizontal force at hub height, surge and heave condensed out.
    axis, apex = shaft()
    out = [0, 2]
    C55eff = C[4, 4] - C[4, out] @ np.linalg.solve(C[np.ix_(out, out)], C[out, 4])
    offset = -(C[4, out] @ np.linalg.solve(C[np.ix_(out, out)], np.array([1.0, 0.0])))
    add("C55_eff", C55eff, "N m/rad", "pitch stiffness with surge and heave free")
    add("thrust_arm_offset", offset, "m", "added to the hub height in the thrust's arm")
    add("pitch_per_thrust", math.degrees((apex[2] + offset) / C55eff) * 1e6, "deg/MN",
        "thrust x (hub height + offset) / C55_eff")
    # The same from the whole static balance with the thrust along the tilted shaft at the apex.
    thrust = 1e6
    F = -thrust * axis
    xt = fl.equilibrium(np.concatenate([F, np.cross(apex, F)]))
    add("pitch_per_thrust_tilted", math.degrees(xt[4] - x0[4]), "deg/MN",
        "nonlinear static balance, 1 MN along the tilted shaft at the apex")
    add("surge_per_thrust_tilted", xt[0] - x0[0], "m/MN", "the same, surge")
    # The steady-wind models' other wind load, the tower's drag (semi/tower_aero.csv: Cd D
    # times the dynamic pressure per length, from the tower base to its top, no shear): its
    # moment about the reference point with the same offset of the arm, over C55_eff.
    aero = read_table(os.path.join(data, "semi", "tower_aero.csv"))
    ze = [r["elevation"] for r in aero]
    z = np.linspace(ze[0], TOWER_TOP, 4001)
    cd_d = np.interp(z, ze, [r["Cd"] * r["diameter"] for r in aero])
    arm_area = np.sum(0.5 * (cd_d[1:] * (z[1:] + offset) + cd_d[:-1] * (z[:-1] + offset)) * np.diff(z))
    add("tower_drag_pitch_per_pressure", math.degrees(arm_area / C55eff), "deg/Pa",
        "mean pitch of the tower's wind drag per dynamic pressure 1/2 rho V^2")

    # The pitch mode under the blade-pitch controller at 15 m/s (pitch_loop.py).
    for row in pitch_loop.rows(fl, data):
        add(*row)
    return rows, fl, C


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 1
    out = argv[2] if len(argv) > 2 else os.path.join(HERE, "reference.csv")
    rows, _, _ = reference(argv[1])
    with open(out, "w") as f:
        f.write("name,value,unit\n")
        for name, value, unit, _ in rows:
            f.write(f"{name},{value:.6g},{unit}\n")
    for name, value, unit, text in rows:
        print(f"{name:28s} {value:14.6g} {unit:8s} {text}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
