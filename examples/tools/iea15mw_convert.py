#!/usr/bin/env python3
"""Converts the neutral tables of the public IEA 15 MW reference turbine (monopile case) into
this program's files.

Usage: iea15mw_convert.py DATA_DIR OUT_DIR
       iea15mw_convert.py --semi [--segments N] DATA_DIR OUT_DIR
    DATA_DIR  the folder of the neutral tables (blade_structure_6x6.csv, blade_axis.csv,
              blade_structure.csv, blade_aero.csv, airfoils.csv, polars/*.csv, tower.csv,
              tower_aero.csv, monopile.csv, monopile_hydro.csv, rotor_performance.csv,
              controller_*.csv)
    OUT_DIR   where the files below are written (examples/iea15mw/data); every file names this
              script at its top: never edit them by hand, run the script again.
    --semi    the floating case instead (examples/iea15mw_semi/data, from the tables' semi/
              folder): its tower, platform, mooring lines and the libraries' files; the
              header of iea15mw_semi.py lists them and their frames. --segments: bars per
              mooring line (50, the source's).

Files written
    blade.st              beam sections of the blade in the fully populated layout (6x6
                          stiffness), 26 stations
    blade_c2_def.inc      the blade's centre line (c2_def sub-block), read with continue_in_file
    blade.ae, blade.pc    chord, relative thickness and profile set along the blade; the polars
    tower.st              beam sections of the tower, 20 stations (ten cans)
    tower_c2_def.inc      the tower's centre line, nodes at the ends and middles of the cans
    monopile.st           beam sections of the monopile with the water inside, 19 stations
                          (nine cans)
    monopile_c2_def.inc   the monopile's centre line, nodes at the ends and middles of the cans
    links.st              subset 1: a light stiff link (tower top, hub arms); 2: the shaft,
                          whose torsion is the drivetrain spring
    monopile_morison.inc  the monopile's Morison element (a hydro_element sub-block)
    tower_drag.inc        the tower's wind drag (an aerodrag block)
    controller_tables.h   the tables of the controller library (rotor power coefficients, pitch
                          gains, minimum pitch, wind-speed estimator poles), included by
                          ../controller/iea15mw_control.c

Units: SI throughout, as in the tables; angles in degrees in the files of this program except
where a column says radians (the controller tables keep the tables' radians).

Frames and signs
    Global frame of the models (examples/iea15mw/structure.inc): z points down, the wind blows
    along +y, the rotor sits upwind (toward -y) of the tower and turns clockwise seen from
    upwind. Elevations of the tables (up from the mean sea level) become global z = -elevation.

    Blade main body: z along the blade from root to tip, x along the chord toward the leading
    edge at zero twist (the blade moves along +x), y out of the rotor plane, downwind. The
    blade's reference axis (the pitch axis of blade_structure.csv, the reference line of the 6x6
    data) is prebent upwind: blade_axis.csv gives x_prebend negative upwind, so in the blade body
    it lies at y = x_prebend (-4 m at the tip), z = z_from_root.

    Twist: the tables' twist is positive toward feather, the same sense as positive pitch. In
    the model positive pitch turns the blade about its -z axis, so the c2_def twist is the
    negative of the tables' twist (aero_twist, which equals the structural and initial twists).
    Structural pitch column 0: the 6x6 data are given in the section frame turned by the local
    twist, which is the frame the c2_def twist gives.

    Centre line and reference axis: the centre line (c2_def) is the half chord, where the
    aerodynamic sections of the program expect it (lift at the quarter chord, the angle of
    attack at three-quarter chord). The reference axis lies d = (0.5 - pitch_axis) x chord
    ahead of it (toward the leading edge, +x of the section frame turned by the twist); pitch_axis
    from blade_structure.csv, chord from blade_aero.csv, both at the 50 aerodynamic nodes. At
    the root d is set to 0 (it is -0.024 m there) so that the centre line starts on the pitch
    axis at the hub joint; from the second node (2.39 m) on it is the table's. The aerodynamic
    offsets curve_offset_ac and sweep_offset_ac of blade_aero.csv are therefore not applied: they
    are the same offset of the quarter chord from the straight pitch axis plus the prebend.
    Inboard (airfoils AF00 to AF12) the source places the aerodynamic reference point between
    half and quarter chord (reference_point_x 0.5 to 0.25); the program acts at the quarter
    chord everywhere.

    6x6 section data: the tables' frame has x toward the suction side (flapwise), y toward the
    trailing edge, z along the reference axis, entries in the order shear x, shear y, extension,
    bending about x, bending about y, torsion. The program's section frame has x toward the
    leading edge and y toward the suction side (downwind): x = -y_table, y = x_table, a turn of
    90 degrees about z. Each strain pair turns alike: with p = (2, 1, 3, 5, 4, 6) and signs
    s = (-1, 1, 1, -1, 1, 1), K[i][j] = s_i s_j K_table[p_i][p_j]. So K44 (bending about the
    chord, flapwise) is the table's K55 and K55 (edgewise) the table's K44. All couplings are
    kept: shear-torsion (K16, K26), extension-bending (K34, K35) and the two bending planes
    (K45). The element axis is the reference axis (elastic-centre offsets xe = d, ye = 0 from
    the centre line), about which the 6x6 matrix is given. The stiffness matrices of the tables
    are symmetric to 3.4e-9 only; the upper triangle is written, as the layout holds.
    Mass: the 6x6 mass matrix about the reference axis gives the mass per length M11, the mass
    centre (x_table, y_table) = (-M35, M34) / M11, so in the program's frame
    (xm, ym) = (-M34, -M35) / M11 from the reference axis, written from the centre line as
    (xe + xm, ye + ym); and the radii of gyration about the reference axis, rix = sqrt(M55 / M11)
    (about the chord: the table's flapwise rotary inertia) and riy = sqrt(M44 / M11). The
    product of inertia M45 (at most 9 % of sqrt(M44 M55)) has no place in the layout and is
    left out. No mass factor: the blade is the table's, 66.9 t (published 65 t).
    Stations: z = eta x 117 m (eta = fraction of the arc length of the reference axis; the
    program scales z to the main body's length).
    Root elements: the centre line has the 50 aerodynamic nodes, and the first three intervals
    (0 to 7.16 m) are divided into 4, 2 and 2 elements, the points on the straight line between
    the nodes, 54 elements in all. The program takes an element's mass per length from the first
    moment of its mass about the blade root, which for the mass falling steeply near the root
    (3127 kg/m at 0 m, 2389 kg/m at 4.7 m) comes out low on long root elements: on the 49
    intervals of the nodes the blade is 0.44 % light, with the root divided 0.13 %.

    Tower: z up from its base (15 m above the mean sea level) to the yaw bearing (144.386 m).
    Mass and EI from tower.csv; area and radii of gyration of the tube of its outer diameter
    and derived wall thickness; E = 2e11 Pa (from which the wall thickness was derived), so that
    E Ix = EI; G = 79.3e9 Pa (the monopile's steel; the tables give none for the tower),
    J = 2 Ix, thin-tube shear factor 0.5. The mass per length is the table's: it is the tube's
    at 8346 kg/m^3, steel with 7 % for outfitting.
    Monopile: z up from the mudline (-30 m, where it is clamped) to the transition piece at
    +15 m. Diameter, wall, E, G, density of monopile.csv; mass = density x area (the table's
    derived column); J = 2 Ix; shear factor 0.5. The 100 t transition-piece mass is a
    concentrated mass of structure.inc. The pile is flooded up to the mean sea level
    (monopile_hydro.csv: fill_free_surface_elevation 0 m, fill_density 1025 kg/m^3, the inner
    diameter D - 2 t of its one thickness 0.055341 m): the water inside moves with the pile, so
    its 78,730 kg/m (2,362 t from -30 to 0 m) is mass of the pile's sections, with its second
    moment of mass pi r^4 / 4 in the radii of gyration; the stations at or below 0 m carry it,
    so it ends between the stations at 0 and 0.001 m. The Morison element then sees a closed
    pile (inner area 0): buoyancy of the whole displaced volume against the weight of the steel
    and the water inside, as for the flooded pile.
    Morison element (monopile_morison.inc, a hydro_element sub-block): the coefficients of
    monopile_hydro.csv along the whole pile, Cd 1, Ca 1 and the Froude-Krylov area Cp x pi D^2
    / 4 with Cp 1, drag diameter 10 m, no taper, buoyancy on, 46 sections 1 m apart. The axial
    coefficients are left at 0. The table's simple-table axial columns read AxCd 1, AxCdMG 0,
    AxCa 0, AxCaMG 1 (shifted columns, read by position: AxCd 1, AxCa 0, AxCp 1, marine growth
    unused) and its joints AxCd 0, AxCa 0, AxCp 1. Axial drag and added mass act only on member
    ends and tapers: the pile has no taper, its bottom end lies in the sea bed and its top end
    above the water, so neither reading gives a load, and the end pressure of the wave
    (AxCp 1) falls on the same dry ends. The rotation-moment coefficient is 0 (the source model
    has no such term).
    Tower drag (tower_drag.inc, an aerodrag block, read by aero.inc): the rows of tower_aero.csv
    (elevation - 15 m along the tower, Cd 0.5, diameter), 65 sections about 2 m apart.
    Links: the tower top, shaft and hub arms carry no mass of their own in the source model
    (the nacelle, yaw-bearing, hub and generator masses are concentrated masses of the model),
    so their sections weigh 10 kg/m and are stiff (EI 1e13 N m^2). The shaft runs 12.0976 m
    from the yaw axis to the rotor apex; its torsion GJ = DTTorSpr x L makes it the drivetrain
    spring 6.97376449e10 N m/rad between the generator inertia (its tower end) and the hub.

    ae file: radius = span from the root (the last node, 116.99993 m, written as 117 m); the
    relative thickness in percent from airfoils.csv (thickness_ratio_from_coords). pc file:
    one set per airfoil, node k naming set k, so that every node keeps its own polar (the 12
    outboard airfoils share one thickness, 21.1 %, but not their polars); each set holds its
    airfoil's table twice, at thicknesses 0 and 100 %, so that a lookup at any thickness gives
    it, and between two nodes the program interpolates the two sets linearly in radius. Alpha
    in degrees, cl, cd, cm (about the quarter chord, nose up) as given.

    controller_tables.h: the rows of controller_pitch_gains.csv, controller_min_pitch.csv and
    controller_wse_poles.csv of each configuration (monopile and semi: the arrays' names end in
    _MONOPILE and _SEMI; the controller library takes one set by its init string), and
    rotor_performance.csv as a pitch x tip-speed-ratio grid of Cp, which both share, all as
    given (radians, m/s, 1/s). The semi's minimum-pitch schedule is the table's, which its
    tuning made with 80 % peak shaving (ps_percent 0.8, the monopile's 1.0).
"""
import math
import os
import sys

from neutral_tables import ST_COLUMNS, fmt, interp, links_st, read_table, tower_drag, tube, write_files

HEADER = "made by examples/tools/iea15mw_convert.py from the neutral tables of the IEA 15 MW reference turbine; do not edit"
BLADE_LENGTH = 117.0        # root to tip along the straight pitch axis [m], turbine.md section 1
E_STEEL, G_STEEL = 2.0e11, 7.93e10
TUBE_SHEAR_FACTOR = 0.5
TOWER_BASE = 15.0           # tower base above the mean sea level [m], site.md section 2
MUDLINE = -30.0             # monopile base [m], site.md section 2
DTTORSPR = 6.97376449e10    # drivetrain torsional spring [N m/rad], turbine.md section 3
SHAFT_LENGTH = 12.097571763912535  # yaw axis to rotor apex along the shaft [m], turbine.md section 1 (OverHang)
LINK_EI = 1.0e13
ROOT_DIVISION = (4, 2, 2)   # elements in the first three intervals of the blade's centre line (header)
MORISON_SECTIONS = 46       # Morison sections along the 45 m monopile, 1 m apart
TOWER_DRAG_SECTIONS = 65    # drag sections along the 129.386 m tower, about 2 m apart

# Program frame from the tables' 6x6 frame: strain i of the program is s_i x strain p_i of the table.
PERM = (2, 1, 3, 5, 4, 6)
SIGN = (-1.0, 1.0, 1.0, -1.0, 1.0, 1.0)


def table(data, name):
    return read_table(os.path.join(data, name))


def sixbysix(row, letter):
    """The 6x6 matrix K or M of a row of blade_structure_6x6.csv, 1-based entries by [i][j]."""
    return [[None] * 7] + [[None] + [row[f"{letter}{i}{j}"] for j in range(1, 7)] for i in range(1, 7)]


def program_stiffness(K):
    """The 21 upper-triangle terms of the 6x6 stiffness in the program's section frame, row by row."""
    out = []
    for i in range(6):
        for j in range(i, 6):
            out.append(SIGN[i] * SIGN[j] * K[PERM[i]][PERM[j]] + 0.0)  # + 0.0: no "-0"
    return out


def reference_axis_offsets(data):
    """Distance d [m] of the reference (pitch) axis ahead of the half chord at the 50 aerodynamic
    nodes, with their spans: (0.5 - pitch_axis) x chord, 0 at the root (header)."""
    aero = table(data, "blade_aero.csv")
    ed = table(data, "blade_structure.csv")
    out = []
    for k, (a, e) in enumerate(zip(aero, ed)):
        assert abs(a["span_from_root"] - e["span_from_root"]) < 1e-4
        d = 0.0 if k == 0 else (0.5 - e["pitch_axis"]) * a["chord"]
        out.append((e["span_from_root"], d))
    return out


def blade_st(data):
    six = table(data, "blade_structure_6x6.csv")
    offsets = reference_axis_offsets(data)
    spans, ds = [o[0] for o in offsets], [o[1] for o in offsets]
    lines = [f"IEA 15 MW reference blade, {len(six)} stations, fully populated 6x6 stiffness; {HEADER}",
             "Columns: z m xm ym rix riy pitch xe ye K11 K12 K13 K14 K15 K16 K22 K23 K24 K25 K26 K33 K34 K35 K36 "
             "K44 K45 K46 K55 K56 K66", "#1 blade", f"$1 {len(six)}"]
    for s in six:
        z = s["span_fraction"] * BLADE_LENGTH
        M = sixbysix(s, "M")
        m = M[1][1]
        xe = interp(z, spans, ds)
        row = [z, m, xe - M[3][4] / m, -M[3][5] / m, math.sqrt(M[5][5] / m), math.sqrt(M[4][4] / m), 0.0, xe, 0.0]
        lines.append(fmt(row + program_stiffness(sixbysix(s, "K")), 10))
    return lines


def blade_c2_def(data):
    axis = table(data, "blade_axis.csv")
    aero = table(data, "blade_aero.csv")
    offsets = reference_axis_offsets(data)
    points = []
    for ax, a, (_, d) in zip(axis, aero, offsets):
        # The half chord lies d behind the reference axis, along -x turned about z by the c2_def
        # twist; the reference axis is prebent to y = x_prebend.
        twist = -a["aero_twist"]
        t = math.radians(twist)
        points.append((-d * math.cos(t), ax["x_prebend"] - d * math.sin(t), ax["z_from_root"], twist))
    # The root intervals divided (header, "Root elements"), the points on the straight line between.
    refined = []
    for k, (p, q) in enumerate(zip(points, points[1:])):
        n = ROOT_DIVISION[k] if k < len(ROOT_DIVISION) else 1
        refined += [tuple(a + (b - a) * j / n for a, b in zip(p, q)) for j in range(n)]
    refined.append(points[-1])
    lines = [f"; Centre line (half chord) of the IEA 15 MW reference blade; {HEADER}", "begin c2_def;",
             f"  nsec {len(refined)};"]
    for i, (x, y, z, twist) in enumerate(refined, 1):
        lines.append(f"  sec {i} {x + 0.0:.7g} {y + 0.0:.7g} {z:.7g} {twist:.7g};")
    lines.append("end c2_def;")
    return lines


def airfoils(data):
    return table(data, "airfoils.csv")


def blade_ae(data, foils):
    rows = table(data, "blade_aero.csv")
    lines = [f"1  {HEADER}", f"1 {len(rows)}  radius chord thickness pc_set"]
    for i, r in enumerate(rows, 1):
        z = BLADE_LENGTH if i == len(rows) else r["span_from_root"]
        k = int(r["airfoil_id"])
        lines.append(fmt([z, r["chord"], 100.0 * foils[k - 1]["thickness_ratio_from_coords"]]) + f" {k}")
    return lines


def blade_pc(data, foils):
    lines = [f"{len(foils)}  {HEADER}"]
    for k, f in enumerate(foils, 1):
        polar = table(data, f["polar_file"])
        lines.append(f"2  tables of set {k}: the polar of {f['name']} at the thicknesses 0 and 100 %")
        for n, thickness in enumerate((0.0, 100.0), 1):
            lines.append(f"{n} {len(polar)} {thickness:g}  {f['name']}")
            lines += [fmt([p["alpha"], p["Cl"], p["Cd"], p["Cm"]]) for p in polar]
    return lines


def tube_st(rows, title, base, diameter, wall, mass, E, G, water=lambda r: (0.0, 0.0)):
    """Stations of a steel tube; water(r) gives the mass per length of the water inside and its
    second moment about a diameter per length, which add to the steel's."""
    lines = [f"{title}, {len(rows)} stations from the base; {HEADER}", ST_COLUMNS, "#1 " + title.split(",")[0],
             f"$1 {len(rows)}"]
    for r in rows:
        A, I = tube(diameter(r), wall(r))
        m_steel = mass(r, A)
        m_water, j_water = water(r)
        m = m_steel + m_water
        ri = math.sqrt((m_steel * I / A + j_water) / m)
        row = [r["elevation"] - base, m, 0.0, 0.0, ri, ri, 0.0, 0.0, E(r), G(r), I, I, 2.0 * I,
               TUBE_SHEAR_FACTOR, TUBE_SHEAR_FACTOR, A, 0.0, 0.0, 0.0]
        lines.append(fmt(row, 10))
    return lines


def tower_st(data):
    rows = table(data, "tower.csv")
    for r in rows:
        A, I = tube(r["outer_diameter"], r["wall_thickness_derived"])
        assert abs(E_STEEL * I / r["EI_fore_aft"] - 1.0) < 1e-4, r
    return tube_st(rows, "IEA 15 MW tower (monopile case), steel tube", TOWER_BASE, lambda r: r["outer_diameter"],
                   lambda r: r["wall_thickness_derived"], lambda r, A: r["mass_per_length"], lambda r: E_STEEL,
                   lambda r: G_STEEL)


def monopile_st(data):
    rows = table(data, "monopile.csv")
    hydro = table(data, "monopile_hydro.csv")[0]
    r_in = 0.5 * hydro["outer_diameter"] - hydro["wall_thickness"]

    def water(r):  # the flooded pile's water up to its free surface (header, "Monopile")
        if r["elevation"] > hydro["fill_free_surface_elevation"]:
            return 0.0, 0.0
        m = hydro["fill_density"] * math.pi * r_in**2
        return m, m * r_in**2 / 4.0

    return tube_st(rows, "IEA 15 MW monopile, steel tube flooded to the mean sea level", MUDLINE,
                   lambda r: r["outer_diameter"], lambda r: r["wall_thickness"], lambda r, A: r["density"] * A,
                   lambda r: r["E"], lambda r: r["G"], water)


def morison(data):
    """The monopile's Morison element (a hydro_element sub-block), from monopile_hydro.csv."""
    h = table(data, "monopile_hydro.csv")[0]
    area = math.pi * h["outer_diameter"] ** 2 / 4.0
    length = TOWER_BASE - MUDLINE
    lines = [f"; Morison element of the monopile, read inside a hydro block; {HEADER}",
             "  begin hydro_element;", "    mbdy_name monopile;", f"    hydrosections uniform {MORISON_SECTIONS};",
             "    buoyancy 1;", "    nsec 2;",
             ";     z   Ca  Cd  A_fk  A_ref  d  taper  axial Cd Ca Cl  a_in  ct"]
    for z in (0.0, length):
        lines.append(f"    sec {fmt([z, h['Ca'], h['Cd'], h['Cp'] * area, area, h['outer_diameter'], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0])};")
    lines.append("  end hydro_element;")
    return lines


def drag(data):
    return tower_drag(table(data, "tower_aero.csv"), TOWER_DRAG_SECTIONS, TOWER_BASE,
                      f"; Wind drag on the tower of the IEA 15 MW reference turbine; {HEADER}")


def can_c2_def(rows, base, what):
    """Centre line of a tower of cans: the stations where the section steps (rows 1 mm apart
    count once) and the middle of every can, along z from 0."""
    ends = []
    for r in rows:
        z = r["elevation"] - base
        if not ends or z - ends[-1] > 0.01:
            ends.append(z)
    points = [ends[0]]
    for a, b in zip(ends, ends[1:]):
        points += [0.5 * (a + b), b]
    lines = [f"; Centre line of the {what}: can ends and middles; {HEADER}", "begin c2_def;", f"  nsec {len(points)};"]
    lines += [f"  sec {i} 0 0 {z:.7g} 0;" for i, z in enumerate(points, 1)]
    lines.append("end c2_def;")
    return lines


def links():
    return links_st(E_STEEL, G_STEEL, LINK_EI, DTTORSPR * SHAFT_LENGTH,
                    f"Light stiff links and the shaft of the IEA 15 MW reference turbine; {HEADER}",
                    "#1 links: subset 1 light stiff link, subset 2 shaft (drivetrain spring)", 10)


def c_array(name, values, per_line=8):
    body = ",\n".join("    " + ", ".join(f"{v:.10g}" for v in values[i:i + per_line])
                      for i in range(0, len(values), per_line))
    return [f"static const double {name}[{len(values)}] = {{", body, "};"]


CONTROLLER_CONFIGURATIONS = (("monopile", "MONOPILE"), ("semi", "SEMI"))


def controller_tables(data):
    def rows(name, configuration, *columns):
        rows = [r for r in table(data, name) if r["configuration"] == configuration]
        assert rows, f"{name}: no rows of the {configuration} case"
        return [[r[c] for r in rows] for c in columns]

    perf = table(data, "rotor_performance.csv")
    pitches = sorted({r["pitch"] for r in perf})
    tsrs = sorted({r["tip_speed_ratio"] for r in perf})
    cp = {(r["pitch"], r["tip_speed_ratio"]): r["Cp"] for r in perf}
    assert len(cp) == len(pitches) * len(tsrs)
    lines = [f"/* Tables of the IEA 15 MW controller (monopile and semi-submersible cases); {HEADER}. */"]
    for configuration, suffix in CONTROLLER_CONFIGURATIONS:
        gs_pitch, gs_kp, gs_ki = rows("controller_pitch_gains.csv", configuration, "pitch", "KP", "KI")
        ps_wind, ps_pitch = rows("controller_min_pitch.csv", configuration, "wind_speed", "min_pitch")
        we_wind, we_pole = rows("controller_wse_poles.csv", configuration, "wind_speed", "pole")
        lines += ["", f"/* Pitch gain schedule, {configuration} case: pitch [rad], KP [s], KI [-] (controller_pitch_gains.csv). */",
                  f"#define GS_N_{suffix} {len(gs_pitch)}"]
        lines += c_array(f"GS_PITCH_{suffix}", gs_pitch) + c_array(f"GS_KP_{suffix}", gs_kp) + c_array(f"GS_KI_{suffix}", gs_ki)
        lines += ["", f"/* Minimum pitch (peak shaving) against the estimated wind, {configuration} case: m/s, rad (controller_min_pitch.csv). */",
                  f"#define PS_N_{suffix} {len(ps_wind)}"]
        lines += c_array(f"PS_WIND_{suffix}", ps_wind) + c_array(f"PS_PITCH_{suffix}", ps_pitch)
        lines += ["", f"/* Wind-speed estimator poles of the rotor speed, {configuration} case: m/s, 1/s (controller_wse_poles.csv). */",
                  f"#define WE_N_{suffix} {len(we_wind)}"]
        lines += c_array(f"WE_WIND_{suffix}", we_wind) + c_array(f"WE_POLE_{suffix}", we_pole)
    lines += ["", "/* Power coefficient Cp[pitch][tip-speed ratio] of both cases: pitch [deg], ratio [-] (rotor_performance.csv). */",
              f"#define CP_NPITCH {len(pitches)}", f"#define CP_NTSR {len(tsrs)}"]
    lines += c_array("CP_PITCH", pitches) + c_array("CP_TSR", tsrs)
    lines += c_array("CP_TABLE", [cp[(p, t)] for p in pitches for t in tsrs], len(tsrs))
    return lines


def main(argv):
    if len(argv) >= 4 and argv[1] == "--semi":
        import iea15mw_semi
        args, segments = argv[2:], 50
        if len(args) == 4 and args[0] == "--segments" and args[1].isdigit():
            segments, args = int(args[1]), args[2:]
        if len(args) == 2 and not any(a.startswith("--") for a in args):
            iea15mw_semi.write(*args, segments)
            return 0
    if len(argv) != 3 or any(a.startswith("--") for a in argv[1:]):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 1
    data, out = argv[1:]
    foils = airfoils(data)
    write_files(out, {"blade.st": blade_st(data), "blade_c2_def.inc": blade_c2_def(data), "blade.ae": blade_ae(data, foils),
             "blade.pc": blade_pc(data, foils), "tower.st": tower_st(data),
             "tower_c2_def.inc": can_c2_def(table(data, "tower.csv"), TOWER_BASE, "tower"),
             "monopile.st": monopile_st(data),
             "monopile_c2_def.inc": can_c2_def(table(data, "monopile.csv"), MUDLINE, "monopile"),
             "links.st": links(), "controller_tables.h": controller_tables(data),
             "monopile_morison.inc": morison(data), "tower_drag.inc": drag(data)})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
