#!/usr/bin/env python3
"""Converts the neutral tables of the public 5 MW reference turbine into this program's files.

Usage: nrel5mw_convert.py [--shear-from-6x6] DATA_DIR OUT_DIR
    DATA_DIR  the folder of the neutral tables (blade_structure.csv, blade_structure_6x6.csv,
              tower.csv, tower_aero.csv, blade_aero.csv, airfoils.csv, polars/*.csv)
    OUT_DIR   where the files below are written (examples/nrel5mw/data); every file names this
              script at its top: never edit them by hand, run the script again.
    --shear-from-6x6
              give the blade sections the shear stiffness of the 6x6 file (K11 = K22 = 0.1 EA)
              instead of the default, a blade without shear deformation (see "Blade shear").

Files written
    blade.st          beam sections of the blade, isotropic 19-column layout, 49 stations
    tower.st          beam sections of the tower, 11 stations
    blade_c2_def.inc  the blade's centre line (c2_def sub-block), read with continue_in_file
    blade.ae          chord, relative thickness and profile set along the blade
    blade.pc          the profile coefficients: one table per relative thickness
    links.st          subset 1: a light stiff link (tower top, hub arms); 2: the low-speed
                      shaft, whose torsion is the drivetrain spring
    tower_drag.inc    the tower's wind drag (aerodrag block), read with continue_in_file

Frames and signs
    Blade section frame (this program's section frame, z along the centre line from root to
    tip): x lies along the chord (in the rotor plane at zero pitch and twist), y stands out of
    the rotor plane (downwind). The neutral 6x6 data use x toward the suction side (flap
    direction) and y toward the trailing edge, so their axes 1 and 2 are our y and x:
        our Ix (bending about the chord, flapwise)  = K55 / E
        our Iy (bending about the flap axis, edgewise) = K44 / E
        our rix (mass inertia about the chord)        = sqrt(M55 / M11)
        our riy (mass inertia about the flap axis)    = sqrt(M44 / M11)
        J = K66 / G;  A = K33 / E;  shear factors kx, ky: see "Blade shear"
    with the reference moduli E = 1e10 Pa, G = 4e9 Pa (only the products E I, G J, E A, k G A
    and the mass matter). All off-diagonal terms of the 6x6 data
    are zero, so mass centre, shear centre and elastic centre lie on the pitch axis (placed off the
    centre line by the offsets below).
    Blade shear: the blade is a beam without shear deformation, as in the public definition,
    whose blade model and published frequencies (clamped: first flap about 0.68 Hz, first edge
    about 1.09 Hz with the mass factor below) have none. The 6x6 file's shear stiffness is no
    section data: at every station it is exactly K11 = K22 = 0.1 EA, a uniform placeholder (the
    data README calls it a modelling choice), and with it the clamped blade's first edgewise
    frequency drops by 2.7 % (EI_edge / kGA reaches 30 m^2). So the shear factors are set so
    that k G A = SHEAR_OVER_EA x E A = 1000 E A in both directions, kx = ky = 1000 E / G = 2500:
    E I / k G A is then at most 0.003 m^2, the shear parameter E I / (k G A L^2) of the model's
    elements (2.7 m and longer) below 5e-4, and the clamped frequencies those of the beam
    without shear deformation (100 E A or 1e5 E A change them by less than 0.005 %). The
    element stiffness is the exact one of a beam with shear, which tends smoothly to the
    bending-only element, so this adds no stiff degree of freedom (the Newton corrections per
    step of the controlled cases did not change). The 6x6 file's values, kx = K22 / (G A),
    ky = K11 / (G A), are written with --shear-from-6x6.
    Blade mass: the 6x6 mass (= raw mass per length) times the published mass factor 1.04536
    (the adjusted column of blade_structure.csv), 17.61 t per blade; the rotational inertias
    scale with it (the radii of gyration are kept).
    Twist: the neutral twist is positive toward feather (it lowers the angle of attack). In
    the model the blade's z axis points from root to tip and the rotor turns so that a
    positive rotation about z turns the leading edge toward the wind; the twist toward feather
    is therefore written with the opposite sign, c2_def twist = -aero_twist. The structural
    twist agrees with the aerodynamic one within 0.02 deg (0.1 deg at the tip), so the
    principal axes follow the c2_def twist (pitch column 0).
    Centre line and pitch axis: the section x axis points from the trailing to the leading edge
    (the blade moves along +x; the aerodynamic force acts a quarter chord ahead of the centre
    line, on +x). The centre line is the half chord, so it lies d = (0.5 - pitch_axis) x chord
    behind the pitch axis, along -x turned by the twist; the pitch axis itself is straight along
    z from 0 to 61.5 m (the last of the 19 aerodynamic stations at 61.5 m, where the neutral table
    has 61.4999 m). The lift then acts (pitch_axis - 0.25) x chord ahead of the pitch axis, which
    is the aerodynamic-centre offset of blade_aero.csv (so those columns are not applied again).
    d is ramped linearly from 0 at the root to its full value at 14.35 m, so that the centre line
    starts on the pitch axis at the hub joint; inboard of 14.35 m (cylinders and the 40 %
    airfoil) the force point therefore lies up to 0.2 m ahead of the published one.
    The mass, shear and elastic centres of every structural station lie on the pitch axis: their
    x offsets in blade.st are +d, interpolated linearly between the aerodynamic stations.
    Tower: z up from the base (0) to the yaw bearing (87.6 m). Mass and EI from tower.csv, GJ
    its derived column; area and radii of gyration of the stated tube (outer diameter and
    wall); E = 2.1e11 Pa, G = 8.08e10 Pa, thin-tube shear factor 0.5.
    Links: the tower top, shaft and hub arms carry no mass of their own in the public
    definition (the nacelle and hub masses are concentrated masses of the model), so their
    sections weigh 10 kg/m (0.1 t in all) and are stiff (EI 1e12 N m^2). The low-speed shaft
    of length 5.0191 m (apex to yaw axis along the tilted shaft) has the torsional stiffness
    GJ = DTTorSpr x L, so that the shaft between the generator inertia (at its tower end) and
    the hub (at the apex) is the drivetrain spring 8.67637e8 N m/rad.
    Tower drag: one drag element on the main body tower, the rows of tower_aero.csv (elevation
    as the distance along the tower from its base, the drag coefficient, the diameter), which
    the program interpolates linearly between the rows, and 45 drag sections spaced evenly
    from the base to the yaw bearing (about 2 m apart).
    ae file: radius = span from the root; relative thickness in percent from airfoils.csv
    (cylinders 100 %); between two stations of different airfoils the program interpolates
    thickness, so each station names its own airfoil's thickness. pc file: one set with one
    table per airfoil in order of rising thickness (the program looks tables up that way), alpha in degrees, cl, cd, cm as given.
"""
import math
import os
import sys

from neutral_tables import ST_COLUMNS, fmt, interp, links_st, read_table, tower_drag, tube, write_files

BLADE_MASS_FACTOR = 1.04536
E_BLADE, G_BLADE = 1.0e10, 4.0e9
SHEAR_OVER_EA = 1000.0  # k G A / E A of the blade sections: no shear deformation (header, "Blade shear")
E_TOWER, G_TOWER = 2.1e11, 8.08e10
HEADER = "made by examples/tools/nrel5mw_convert.py from the neutral tables of the 5 MW reference turbine; do not edit"


def blade_st(data, shear_from_6x6=False):
    six = read_table(os.path.join(data, "blade_structure_6x6.csv"))
    ed = read_table(os.path.join(data, "blade_structure.csv"))
    lines = [f"5 MW reference blade, {len(six)} stations; {HEADER}",
             ST_COLUMNS, "#1 blade", f"$1 {len(six)}"]
    offsets = half_chord_offsets(data)
    for s, e in zip(six, ed):
        assert abs(s["span_from_root"] - e["span_from_root"]) < 1e-6
        # mass, shear and elastic centres on the pitch axis, d ahead (+x) of the half chord
        xc = interp(s["span_from_root"], [o[0] for o in offsets], [o[1] for o in offsets])
        m = s["M11_mass"] * BLADE_MASS_FACTOR
        A = s["K33_EA"] / E_BLADE
        if shear_from_6x6:
            kx, ky = s["K22_shear_edge"] / (G_BLADE * A), s["K11_shear_flap"] / (G_BLADE * A)
        else:
            kx = ky = SHEAR_OVER_EA * E_BLADE / G_BLADE
        row = [s["span_from_root"], m, xc, 0.0,
               math.sqrt(s["M55_i_flap"] / s["M11_mass"]), math.sqrt(s["M44_i_edge"] / s["M11_mass"]), xc, 0.0,
               E_BLADE, G_BLADE, s["K55_EI_flap"] / E_BLADE, s["K44_EI_edge"] / E_BLADE, s["K66_GJ"] / G_BLADE,
               kx, ky, A, 0.0, xc, 0.0]
        lines.append(fmt(row))
    return lines


def tower_st(data):
    rows = read_table(os.path.join(data, "tower.csv"))
    lines = [f"5 MW reference tower, {len(rows)} stations from the base; {HEADER}",
             ST_COLUMNS, "#1 tower", f"$1 {len(rows)}"]
    for r in rows:
        A, I = tube(r["outer_diameter"], r["wall_thickness"])
        ri = math.sqrt(I / A)
        row = [r["elevation"], r["mass_per_length"], 0.0, 0.0, ri, ri, 0.0, 0.0, E_TOWER, G_TOWER,
               r["EI_fore_aft"] / E_TOWER, r["EI_side_side"] / E_TOWER, r["GJ_derived"] / G_TOWER, 0.5, 0.5, A,
               0.0, 0.0, 0.0]
        lines.append(fmt(row))
    return lines


HALF_CHORD_RAMP = 14.35  # span [m] from which the half chord lies at its full distance behind the pitch axis


def half_chord_offsets(data):
    """Distance d [m] of the half chord behind the pitch axis at each aerodynamic station, with
    the stations' spans and twists: (0.5 - pitch_axis) x chord, ramped linearly from 0 at the
    root to its full value at HALF_CHORD_RAMP, so that the centre line starts on the pitch axis
    (the hub joint) and bends gently over the cylinder root."""
    aero = read_table(os.path.join(data, "blade_aero.csv"))
    ed = read_table(os.path.join(data, "blade_structure.csv"))
    spans = [e["span_from_root"] for e in ed]
    axis = [e["pitch_axis"] for e in ed]
    out = []
    for i, r in enumerate(aero, 1):
        z = 61.5 if i == len(aero) else r["span_from_root"]
        d = (0.5 - interp(z, spans, axis)) * r["chord"] * min(1.0, z / HALF_CHORD_RAMP)
        out.append((z, d, r["aero_twist"]))
    return out


def blade_c2_def(data):
    rows = half_chord_offsets(data)
    lines = [f"; Centre line of the 5 MW reference blade; {HEADER}", "begin c2_def;", f"  nsec {len(rows)};"]
    for i, (z, d, twist) in enumerate(rows, 1):
        # The half chord lies d behind the pitch axis, along -x (x points from the trailing to the
        # leading edge) turned about z by the c2_def twist -twist.
        t = math.radians(-twist)
        x, y = -d * math.cos(t), -d * math.sin(t)
        lines.append(f"  sec {i} {x + 0.0:.7g} {y + 0.0:.7g} {z:.7g} {-twist:.7g};")
    lines.append("end c2_def;")
    return lines


def airfoils(data):
    foils = read_table(os.path.join(data, "airfoils.csv"))
    for f in foils:
        f["thickness"] = 100.0 * f["thickness_ratio_nominal"]
    return foils


def blade_ae(data, foils):
    rows = read_table(os.path.join(data, "blade_aero.csv"))
    lines = [f"1  {HEADER}", f"1 {len(rows)}  radius chord thickness pc_set"]
    for i, r in enumerate(rows, 1):
        z = 61.5 if i == len(rows) else r["span_from_root"]
        foil = foils[int(r["airfoil_id"]) - 1]
        lines.append(fmt([z, r["chord"], foil["thickness"]]) + " 1")
    return lines


def blade_pc(data, foils):
    # Two cylinders of equal thickness would be one table: keep the first (the root) only.
    tables, seen = [], set()
    for f in sorted(foils, key=lambda f: f["thickness"]):
        if f["thickness"] in seen:
            continue
        seen.add(f["thickness"])
        tables.append(f)
    lines = [f"1  {HEADER}", f"{len(tables)}"]
    for n, f in enumerate(tables, 1):
        polar = read_table(os.path.join(data, f["polar_file"]))
        lines.append(f"{n} {len(polar)} {f['thickness']:.7g}  {f['name']}")
        for p in polar:
            lines.append(fmt([p["alpha"], p["Cl"], p["Cd"], p["Cm"]]))
    return lines


DTTORSPR = 8.67637e8   # drivetrain torsional spring [N m/rad], turbine.md section 3
SHAFT_LENGTH = 5.0191  # yaw axis to rotor apex along the shaft [m], turbine.md section 1


def links():
    return links_st(2.1e11, 8.08e10, 1e12, DTTORSPR * SHAFT_LENGTH,
                    f"Light stiff links and the low-speed shaft of the 5 MW reference turbine; {HEADER}",
                    "#1 links: subset 1 light stiff link, subset 2 low-speed shaft")


TOWER_DRAG_SECTIONS = 45


def drag(data):
    return tower_drag(read_table(os.path.join(data, "tower_aero.csv")), TOWER_DRAG_SECTIONS, 0.0,
                      f"; Wind drag on the tower of the 5 MW reference turbine; {HEADER}")


def main(argv):
    shear_from_6x6 = "--shear-from-6x6" in argv[1:]
    args = [a for a in argv[1:] if a != "--shear-from-6x6"]
    if len(args) != 2 or any(a.startswith("--") for a in args):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 1
    data, out = args
    foils = airfoils(data)
    write_files(out, {"blade.st": blade_st(data, shear_from_6x6), "tower.st": tower_st(data),
                      "blade_c2_def.inc": blade_c2_def(data), "blade.ae": blade_ae(data, foils),
                      "blade.pc": blade_pc(data, foils), "links.st": links(), "tower_drag.inc": drag(data)})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
