"""The floating case of the IEA 15 MW conversion (iea15mw_convert.py --semi): the files of
examples/iea15mw_semi from the neutral tables of the UMaine VolturnUS-S semi-submersible
(semi/ of the tables: platform.md, mooring.csv, tower.csv, tower_aero.csv, the WAMIT files).
The rotor, nacelle and controller are the monopile example's (examples/iea15mw/data).

Files written into OUT_DIR (examples/iea15mw_semi/data)
    tower.st, tower_c2_def.inc  the semi's tower, 10 stations, nodes at the stations and between
    tower_drag.inc              the tower's wind drag (semi/tower_aero.csv)
    platform.inc                the data lines of the platform's wave body (pelagor.so), without
                                the closing `data end` (the models add their start pose)
    mooring_lines.inc           the three elastic-bar lines (tethrin.so), one ext_sys block each
    mooring_lines_undamped.inc  the same without axial damping, drag and seabed damping (their
                                added mass kept), for the undamped decay
    mooring_constraints.inc     their anchors held and their fairleads tied to the hull
    mooring_lines.txt           the line characteristic of the quasi-static mooring library
    wamit/                      copies of the three WAMIT files
and beside it, in the models' folder, the two files the libraries read there by fixed names:
    Tethrin_init.dat            the lines' start shape: the elastic catenary of each line
    mooringsys.dat              the quasi-static mooring system of brennic.so

Frames
    Source (platform) frame: x downwind, y to port, z up, origin at the mean sea level on the
    tower axis; the WAMIT data and every table of semi/ use it. The models turn the whole
    turbine so that this frame is the wave frame of the wave-body library, x = -y, y = -x,
    z = -z of the program's global frame (z down): the wind blows along global -y and the waves
    travel that way (the water's wave_direction 180). Then the wave body needs no start
    rotation, its WAMIT heading 0 is the wind's direction, and the mooring library's frame
    (the same turn) is the source frame too: its fixed fairlead angles 60, 180 and 300 degrees
    are the source's fairleads of lines 2, 1 and 3.
    Hull: a light stiff link on the tower axis from the fairleads' level (-14 m) through the
    reference point (0 m, where it is tied to the wave body) to the tower base (+15 m). Its
    body frame has z up and y upwind (as the monopile's tower): body (x, y, z) = source
    (y, -x, z).

Platform (wave body, semi/platform.md)
    Mass 1.7838e7 kg at z = -14.4 m with its radii of gyration sqrt(I / m) about that point
    (the library adds the parallel-axis term); buoyancy rho g PtfmVol0 = 1025 x 9.81 x
    20206.34889 N at the reference point (the centre of buoyancy is on the axis); hydrostatics,
    added mass, radiation and excitation from the WAMIT files (scaled by rho 1025 and g 9.81 as
    the source does); radiation kernels over 60 s (RdtnTMax); the additional quadratic drag
    AddBQuad entry by entry as the library's QUAD_DRAG (force -Bq v|v| on the body-frame
    velocities, as HydroDyn applies it). AddBLin, AddCLin and AddF0 are zero in the source and
    are not written.

Mooring (semi/mooring.csv)
    Elastic bars of 17 m (50 bars, the source's segments): mass 685 kg/m, submerged mass
    685 - 1025 pi 0.333^2 / 4 kg/m, EA 3.27e9 N; axial damping of 1.0 of critical of a bar's
    axial mode (BA/-zeta = -1): damping_ratio = zeta sqrt(m / EA) s; drag per length
    1/2 rho Cd D |v_n| v_n (Cd 2.0) and 1/2 rho CdAx pi D |v_t| v_t (CdAx 0.4); added mass
    rho Ca pi D^2 / 4 (Ca 0.82) across the bar (the library has no axial added mass; CaAx 0.27
    is left out); the wave kinematics of the program on the lines. Seabed at 200 m,
    frictionless, with a contact depth of 0.05 m (the nodes of a resting line sink to the
    seabed's level, 5.8 mm in the source's 3e6 Pa/m). The lines start on their elastic catenary
    (catenary.py beside this script, the platform undisplaced): Tethrin_init.dat, read by
    every model and never written; the anchors are held where they start, and the fairleads
    tied to the hull at their points with a 5 s ramp of any offset between the line's end and
    the fairlead (a model that starts the platform displaced).
    Quasi-static variant: the characteristic of the same catenary (horizontal distance against
    tension, fairlead 186 m above the anchor) for the mooring library brennic.so, which places
    its three fairleads on a circle (DIAMETER 116 m: radius 58 m) at its own fixed angles.
"""
import math
import os
import shutil

import catenary
from iea15mw_convert import E_STEEL, G_STEEL, HEADER, TOWER_BASE, can_c2_def, table, tube_st
from neutral_tables import fmt, tower_drag

TOWER_DENSITY = 8346.0         # the monopile case's tower steel with outfitting [kg/m^3]
TOWER_DRAG_SECTIONS = 65
RHO, G = 1025.0, 9.81
PTFM_MASS = 1.7838e7           # ED PtfmMass [kg]
PTFM_CM = (0.0, 0.0, -14.4)    # ED PtfmCMxt, PtfmCMyt, PtfmCMzt [m]
PTFM_INERTIA = (1.2507e10, 1.2507e10, 2.3667e10)  # ED PtfmRIner, PtfmPIner, PtfmYIner [kg m^2]
PTFM_VOL0 = 20206.34889        # HD PtfmVol0 [m^3]
RDTN_TMAX = 60.0               # HD RdtnTMax [s]
ADD_B_QUAD = {(1, 1): 9.23e5, (2, 2): 9.23e5, (3, 3): 2.30e6, (4, 4): 1.68e10, (5, 5): 1.68e10, (6, 6): 4.80e10,
              (1, 5): -8.92e6, (5, 1): -8.92e6, (2, 4): 8.92e6, (4, 2): 8.92e6}  # HD AddBQuad
WAMIT = "IEA-15-240-RWT-UMaineSemi"
SEABED = 200.0                 # water depth [m], MD anchors
SEABED_CONTACT = 0.05          # contact depth of the bars' seabed [m]
FAIRLEAD_RAMP = 5.0            # s
# The mooring library's fixed fairlead angles 60, 180, 300 deg are the source's lines 2, 1, 3.
BRENNIC_ORDER = (2, 1, 3)


def to_global(v):
    """Source (wave-frame) coordinates to the program's global frame."""
    return (-v[1] + 0.0, -v[0] + 0.0, -v[2] + 0.0)


def to_hull(v):
    """Source components to the hull's body frame."""
    return (v[1] + 0.0, -v[0] + 0.0, v[2] + 0.0)


def tower_st(data):
    """The semi's tower: a steel tube with the table's mass per length and bending stiffness.
    The source gives no diameters: with E = 2e11 Pa and the density of the monopile case's tower
    (8346 kg/m^3), A = m / rho and I = EI / E give the tube (Ro^2 + Ri^2 = 4 I / A, Ro^2 - Ri^2
    = A / pi): 10.0 m across at the base, as the tower's aerodynamic table says, 8.25 m at the
    top (6.5 m there in that table)."""
    rows = table(data, "semi/tower.csv")
    for r in rows:
        A, I = r["mass_per_length"] / TOWER_DENSITY, r["EI_fore_aft"] / E_STEEL
        ro2 = 0.5 * (4.0 * I / A + A / math.pi)
        r["D"] = 2.0 * math.sqrt(ro2)
        r["t"] = 0.5 * r["D"] - math.sqrt(ro2 - A / math.pi)
    return tube_st(rows, "IEA 15 MW tower (semi-submersible case), steel tube", TOWER_BASE, lambda r: r["D"],
                   lambda r: r["t"], lambda r, A: r["mass_per_length"], lambda r: E_STEEL, lambda r: G_STEEL)


def platform(data):
    rij = [math.sqrt(i / PTFM_MASS) for i in PTFM_INERTIA]
    lines = [f"; Data lines of the UMaine semi-submersible's wave body (read inside its ext_sys block); {HEADER}",
             f"  data wamit_file ./data/wamit/{WAMIT};",
             f"  data irf_time_span {RDTN_TMAX:g};",
             f"  data density {RHO:g};",
             f"  data gravity {G:g};",
             f"  data mass {PTFM_MASS:g};",
             f"  data cog {fmt(PTFM_CM)};"]
    lines += [f"  data rij_cog {k} {k} {r:.10g};" for k, r in enumerate(rij, 1)]
    lines.append(f"  data buoy {RHO * G * PTFM_VOL0:.10g};")
    lines += [f"  data quad_drag {i} {j} {v:g};" for (i, j), v in sorted(ADD_B_QUAD.items())]
    return lines


def mooring(data):
    rows = table(data, "semi/mooring.csv")
    for r in rows:
        r["wet_mass"] = r["mass_per_length"] - RHO * math.pi * r["diameter"] ** 2 / 4.0
    return rows


def mooring_lines(rows, nelem, undamped=False):
    what = " without damping (no axial damping, drag or seabed damping; the added mass kept)" if undamped else ""
    lines = [f"; The three mooring lines of the semi-submersible, elastic bars of tethrin.so{what}; {HEADER}"]
    for r in rows:
        anchor = (r["anchor_x"], r["anchor_y"], r["anchor_z"])
        fairlead = (r["fairlead_x"], r["fairlead_y"], r["fairlead_z"])
        horizontal = math.hypot(fairlead[0] - anchor[0], fairlead[1] - anchor[1])
        u = ((fairlead[0] - anchor[0]) / horizontal, (fairlead[1] - anchor[1]) / horizontal, 0.0)
        L = r["unstretched_length"]
        # Straight along the seabed from the anchor toward the fairlead: its length is the
        # line's (the start shape itself is the catenary of Tethrin_init.dat).
        end = tuple(a + L * c for a, c in zip(anchor, u))
        D = r["diameter"]
        damping = 0.0 if undamped else -r['BA_or_minus_zeta'] * math.sqrt(r['mass_per_length'] / r['EA'])
        drag = (0.0, 0.0) if undamped else (0.5 * RHO * r['Cd'] * D, 0.5 * RHO * r['CdAx'] * math.pi * D)
        data = [f"    data nelem {nelem};",
                f"    data mass {r['mass_per_length']:g} {r['wet_mass']:.10g};",
                f"    data start_pos {fmt(to_global(anchor), 10)};",
                f"    data end_pos {fmt(to_global(end), 10)};",
                f"    data axial_stiff {r['EA']:g};",
                f"    data damping_ratio {damping:.6g};",
                f"    data cl_cd_cm {drag[0]:.6g} {drag[1]:.6g} {RHO * r['Ca'] * math.pi * D * D / 4.0:.6g};",
                f"    data bottom_prop {SEABED:g} {SEABED_CONTACT:g} {0 if undamped else 1};",
                "    data apply_wave_forces 1;",
                "    data read_write_initcond 1 0;",
                f"    data output position {nelem};", f"    data output position {nelem + 1};",
                f"    data output force {nelem};",
                "    data end;"]
        lines += ["  begin ext_sys;", f"    name line{int(r['line_id'])};", "    dll ./lib/tethrin.dll;",
                  "    module elasticbar;", f"    ndata {len(data)};"] + data + ["  end ext_sys;"]
    return lines


def mooring_constraints(rows, nelem):
    lines = [f"; Anchors and fairleads of the mooring lines (read inside a constraint block); {HEADER}"]
    for r in rows:
        name = f"line{int(r['line_id'])}"
        offset = to_hull((r["fairlead_x"], r["fairlead_y"], 0.0))
        lines += ["    begin dll;", "      dll ./lib/tethrin.dll;", "      init cstrbarfixedtoglobal_init;",
                  "      update cstrbarfixedtoglobal_update;", "      neq 3;", "      nbodies 0;", "      nesys 1;",
                  f"      esys_node {name} 1;", "    end dll;",
                  "    begin dll;", "      dll ./lib/tethrin.dll;", "      init cstrbarsfixedtobodyrelative_init;",
                  "      update cstrbarsfixedtobodyrelative_update;", "      neq 3;", "      nbodies 1;", "      nesys 1;",
                  "      mbdy_node hull 1;", f"      esys_node {name} {nelem + 1};",
                  f"      user {fmt(offset, 10)} {FAIRLEAD_RAMP:g};", "    end dll;"]
    return lines


def start_shapes(rows, nelem):
    """The catenary of each line, nodes at equal unstretched lengths, global coordinates."""
    out = []
    lines = catenary.read_lines_from(rows)
    for line in lines:
        for p in catenary.node_positions(line, nelem):
            out.append(" ".join(f"{v:.17g}" for v in to_global(p)))
        out.append("")
    return out


def brennic_system(rows):
    by_id = {int(r["line_id"]): r for r in rows}
    # The library reads every line as a command: the file carries no title (the header of this
    # script says where it comes from).
    lines = ["NLINES", "3", "DIAMETER", fmt([2.0 * math.hypot(rows[0]["fairlead_x"], rows[0]["fairlead_y"])], 10),
             "ANCHORPOS"]
    lines += [fmt([by_id[k]["anchor_x"], by_id[k]["anchor_y"], by_id[k]["anchor_z"]], 10) for k in BRENNIC_ORDER]
    lines += ["LINETYPE_MIMOSA", "./data/mooring_lines.txt 1", "LINETYPE_MAP", "1", "1", "1",
              "ADDED_MASS", "0", "DAMPING_YAW", "0"]
    return lines


def write(data, out, nelem):
    from neutral_tables import write_files
    rows = table(data, "semi/tower.csv")
    moor = mooring(data)
    write_files(out, {"tower.st": tower_st(data), "tower_c2_def.inc": can_c2_def(rows, TOWER_BASE, "tower"),
                      "tower_drag.inc": tower_drag(table(data, "semi/tower_aero.csv"), TOWER_DRAG_SECTIONS, TOWER_BASE,
                                                   f"; Wind drag on the semi's tower; {HEADER}"),
                      "platform.inc": platform(data), "mooring_lines.inc": mooring_lines(moor, nelem),
                      "mooring_lines_undamped.inc": mooring_lines(moor, nelem, undamped=True),
                      "mooring_constraints.inc": mooring_constraints(moor, nelem)})
    catenary.write_table(catenary.read_lines_from(moor), os.path.join(out, "mooring_lines.txt"))
    os.makedirs(os.path.join(out, "wamit"), exist_ok=True)
    for ext in (".1", ".3", ".hst"):
        shutil.copyfile(os.path.join(data, "semi", WAMIT + ext), os.path.join(out, "wamit", WAMIT + ext))
    models = os.path.dirname(os.path.abspath(out))
    write_files(models, {"Tethrin_init.dat": start_shapes(moor, nelem), "mooringsys.dat": brennic_system(moor)})
