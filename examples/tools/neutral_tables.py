"""Helpers shared by the conversion scripts of the reference turbines (nrel5mw_convert.py,
iea15mw_convert.py) and their checks: reading the neutral comma-separated tables, writing the
files, number formatting, linear interpolation and the section of a circular tube.

The neutral tables name each column as `name [unit]` in their first row; a `#` line before
it (the polars) is a comment. read_table returns one dict per row, keyed by the name without
its unit, with numbers as floats and anything else as text.
"""
import csv
import math
import os


def read_table(path):
    with open(path, newline="") as f:
        rows = [r for r in csv.reader(line for line in f if not line.startswith("#"))]
    names = [h.split(" [")[0] for h in rows[0]]
    return [dict(zip(names, (float(v) if _is_number(v) else v for v in r))) for r in rows[1:] if r]


def _is_number(v):
    try:
        float(v)
        return True
    except ValueError:
        return False


def write_files(out, files):
    """Writes each {name: lines} entry as the file OUT/name, one line per entry."""
    os.makedirs(out, exist_ok=True)
    for name, lines in files.items():
        with open(os.path.join(out, name), "w") as f:
            f.write("\n".join(lines) + "\n")


def fmt(values, digits=7):
    return " ".join(f"{v:.{digits}g}" for v in values)


def interp(x, xs, ys):
    """Piecewise-linear y(x) through the points (xs, ys), xs ascending; held constant outside."""
    if x <= xs[0]:
        return ys[0]
    for i in range(1, len(xs)):
        if x <= xs[i]:
            return ys[i - 1] + (ys[i] - ys[i - 1]) * (x - xs[i - 1]) / (xs[i] - xs[i - 1])
    return ys[-1]


def tube(D, t):
    """Area [m^2] and area moment about a cross axis [m^4] of a circular tube of outer diameter
    D and wall thickness t: A = pi/4 (D^2 - d^2), I = pi/64 (D^4 - d^4), d = D - 2 t."""
    d = D - 2.0 * t
    return math.pi / 4.0 * (D * D - d * d), math.pi / 64.0 * (D**4 - d**4)


# Column heading of the isotropic beam-section layout.
ST_COLUMNS = "Columns: z m xm ym rix riy xs ys E G Ix Iy J kx ky A pitch xe ye"


def links_st(E, G, EI, shaft_torsion, heading, set_line, digits=7):
    """Section file of two light stiff links (10 kg/m, EI on both axes, GJ = 2 EI): subset 1 a
    plain link, subset 2 a shaft whose torsion stiffness GJ is shaft_torsion [N m^2] (a
    drivetrain spring k over the shaft length L: GJ = k L). heading and set_line are the file's
    first line and its main-set line."""
    A, m, ri, I = 1.0, 10.0, 0.1, EI / E
    rigid = [m, 0.0, 0.0, ri, ri, 0.0, 0.0, E, G, I, I, 2.0 * I, 0.5, 0.5, A, 0.0, 0.0, 0.0]
    shaft = list(rigid)
    shaft[11] = shaft_torsion / G
    lines = [heading, ST_COLUMNS + " (z scaled to each body's length)", set_line]
    for n, row in enumerate((rigid, shaft), 1):
        lines += [f"${n} 2", fmt([0.0] + row, digits), fmt([1.0] + row, digits)]
    return lines


def tower_drag(rows, sections, base, heading):
    """The aerodrag block of a tower's wind drag: one element on the main body tower with the rows
    of a tower_aero table (elevation - base as the distance along the tower, the drag
    coefficient, the diameter), which the program interpolates linearly, and `sections` drag
    sections spaced evenly along the tower."""
    lines = [heading, "begin aerodrag;", "  begin aerodrag_element;", "    mbdy_name tower;",
             f"    aerodrag_sections uniform {sections};", f"    nsec {len(rows)};"]
    lines += [f"    sec {fmt([r['elevation'] - base, r['Cd'], r['diameter']])};" for r in rows]
    lines += ["  end aerodrag_element;", "end aerodrag;"]
    return lines
