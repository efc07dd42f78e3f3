/*
 * Adds the sheared mean wind at a point to a running velocity, from a formula or from a table over
 * the lateral-vertical plane, and looks up turbulence factors in a table of the same form. The
 * formulas and the shear table scale with one mean speed, built from the shared wind state and the
 * caller's ramp values. A table must be read by its INIT function before its first lookup; the
 * reader stops the run on a bad grid, so lookups rely on two or more increasing coordinates per
 * direction. The wind state is only read here.
 */
#include "wind/wind_shears.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "platform/files.hpp"
#include "platform/list_reader.hpp"
#include "wind/wind_tools.hpp"

namespace ardvane::wind {

namespace {

// With wsp = 10, F = 1.2 and A = 0.5 the mean speed is 12.5.
double mean_speed(double F, double A) { return wind_state().wind.wsp * F + A; }

// The cell of the grid `pos` (n points, increasing) that serves the coordinate c: its lower
// point (0-based). A coordinate outside the grid takes the edge cell and marks the lookup.
int cell_of(const std::vector<float>& pos, float c, bool& outside) {
    const int n = static_cast<int>(pos.size());
    if (c > pos[n - 1]) {
        outside = true;
        return n - 2;
    }
    if (c < pos[0]) {
        outside = true;
        return 0;
    }
    // lower_bound finds the first point not below c, the cell's upper point. On the grid 0, 10, 20
    // the value 12 gives g = 2 and cell 1, while 10 gives cell 0; c = 0 gives g = 0, which max
    // lifts to 1 so that the cell is not -1.
    const int g = static_cast<int>(std::lower_bound(pos.begin(), pos.end(), c) - pos.begin());
    return std::max(g, 1) - 1;
}

// Bilinear values of the three tables at the point; true when it lies outside the grid.
bool table_values(const user_shear_type& t, const Vec3f& p, float& u, float& v, float& w) {
    const wind_type& wind = wind_state().wind;
    // The grid holds absolute wind-frame coordinates and p is relative to the wind centre, so the
    // centre is added before the search.
    const float y = static_cast<float>(double(p[1]) + wind.center_wind[1]);
    const float z = static_cast<float>(double(p[2]) + wind.center_wind[2]);
    bool outside = false;
    const int i = cell_of(t.V_POS, y, outside);
    const int k = cell_of(t.W_POS, z, outside);
    const float y_lo = t.V_POS[i], z_lo = t.W_POS[k];
    const float dy = t.V_POS[i + 1] - y_lo, dz = t.W_POS[k + 1] - z_lo;
    // One step laterally is 1 in the array and one step vertically is nv. With nv = 3, i = 1 and k
    // = 1 the corners are ll = 4, hl = 5, lh = 7 and hh = 8.
    const int ll = i + t.nv * k, hl = ll + 1, lh = ll + t.nv, hh = lh + 1;
    auto at = [&](const std::vector<float>& f) {
        return INTPOL4_AREA(y, z, y_lo, z_lo, dy, dz, f[ll], f[hl], f[hh], f[lh]);
    };
    u = at(t.U);
    v = at(t.V);
    w = at(t.W);
    return outside;
}

[[noreturn]] void table_error(const char* kind, const std::string& name, const std::string& what) {
    core::msg("*** ERROR *** ", kind, " ", name, ": ", what);
    throw StopRun{1, ""};
}

// Reads a table file: text line, counts, and after a text line each: the v, u and w tables
// (rows of nv values, one row per vertical point), the lateral and the vertical coordinates
// (one per line).
void read_table(user_shear_type& t, const char* kind, const char* missing_message) {
    int unit = 0;
    platform::GETFREEUNIT(unit);
    const std::string& name = t.filename;
    if (!platform::FILE_EXISTS(name)) {
        core::msg(missing_message, name);
        throw StopRun{1, ""};
    }
    std::ifstream file(platform::resolve_path(name));
    // A file that exists but cannot be opened stops the run with the same message as a missing
    // one.
    if (!file) {
        core::msg(missing_message, name);
        throw StopRun{1, ""};
    }
    core::msg("Succes opening ", name);

    platform::list_reader in(file);
    // Each read goes through this check. table_error does not return, so code after a check can
    // use the value.
    auto check = [&](platform::list_status s) {
        if (s == platform::list_status::end_of_file) {
            table_error(kind, name, "the file ends before all its values are read");
        }
        if (s == platform::list_status::bad_value) {
            table_error(kind, name, core::cat("cannot read \"", in.item(), "\" in line ", in.line_number()));
        }
    };
    std::string text;
    check(in.read_word(text));
    int nv = 0, nw = 0;
    check(in.read(nv, nw));
    // A cell needs two points each way; with a single point cell_of could return -1.
    if (nv < 2 || nw < 2) {
        table_error(kind, name, core::cat("the grid needs at least 2 points in each direction, it has ", nv,
                                    " lateral and ", nw, " vertical"));
    }
    // The tables grow as their values are read, so a wrong count cannot claim memory that the
    // file does not fill.
    std::vector<float> row;
    auto read_component = [&](std::vector<float>& f) {
        check(in.read_word(text));
        f.clear();
        row.resize(static_cast<size_t>(nv));
        for (int k = 0; k < nw; ++k) {
            check(in.read_array(row.data(), nv));
            // Appending whole rows gives the order i + nv*k that table_values indexes: with nv =
            // 3, lateral point 1 of row 2 lands at 7.
            f.insert(f.end(), row.begin(), row.end());
        }
    };
    auto read_coordinates = [&](std::vector<float>& pos, int n, const char* direction) {
        check(in.read_word(text));
        pos.clear();
        for (int i = 0; i < n; ++i) {
            float c = 0.0f;
            check(in.read(c));
            pos.push_back(c);
        }
        for (int i = 1; i < n; ++i) {
            // Equal neighbours are refused too, since table_values divides by their distance; the
            // negated test also catches NaN.
            if (!(pos[i] > pos[i - 1])) {
                table_error(kind, name, core::cat("the ", direction, " coordinates must increase (point ", i + 1,
                                            " is not above point ", i, ")"));
            }
        }
    };
    // The file gives v before u, so the order of these calls must follow the file and not the
    // order of the members.
    read_component(t.V);
    read_component(t.U);
    read_component(t.W);
    read_coordinates(t.V_POS, nv, "lateral");
    read_coordinates(t.W_POS, nw, "vertical");
    t.nv = nv;
    t.nw = nw;
}

}  // namespace

void GET_SHEAR_CONSTANT(const Vec3f&, float& u, double F, double A) {
    u = static_cast<float>(double(u) + mean_speed(F, A));
}

void GET_SHEAR_LOGARITHMIC(const Vec3f& p, float& u, double F, double A) {
    const wind_type& wind = wind_state().wind;
    const double cz = wind.center_wind[2];
    // The floor keeps the logarithm finite for points at or below zero height.
    const double h = static_cast<float>(std::max(double(p[2]) + cz, 1e-6));
    // With cz = 100, z0 = 0.1 and h = 10 the ratio is ln 100 / ln 1000 = 2/3, so a mean speed of
    // 12 adds 8. Both cz and z0 must be positive, and they must differ or the divisor is zero.
    u = static_cast<float>(double(u) + mean_speed(F, A) * std::log(h / wind.z0) / std::log(cz / wind.z0));
}

void GET_SHEAR_POWERLAW(const Vec3f& p, float& u, double F, double A) {
    const wind_type& wind = wind_state().wind;
    const double cz = wind.center_wind[2];
    // Without the floor a point below zero height would give a negative base, and pow returns NaN
    // for that with a fractional exponent. With cz = 80, z = -60 and alpha = 0.5, q is 0.25 and
    // half the mean speed is added.
    const double q = static_cast<float>(std::max((double(p[2]) + cz) / cz, 1e-6));
    u = static_cast<float>(double(u) + mean_speed(F, A) * std::pow(q, wind.alpha));
}

void GET_SHEAR_LINEAR(const Vec3f& p, float& u, double F, double A) {
    const wind_type& wind = wind_state().wind;
    // A gradient of 0.05 adds 1 m/s at 20 m above the centre and takes off 1 m/s at 20 m below it.
    u = static_cast<float>(double(u) + wind.gradient * double(p[2]) + mean_speed(F, A));
}

void GET_USER_DEFINED_SHEAR(const user_shear_type& table, const Vec3f& p, Vec3f& velocity, double F,
                            double A) {
    float u = 0.0f, v = 0.0f, w = 0.0f;
    const bool outside = table_values(table, p, u, v, w);
    const double S = mean_speed(F, A);
    velocity[0] = static_cast<float>(double(velocity[0]) + double(u) * S);
    velocity[1] = static_cast<float>(double(velocity[1]) + double(v) * S);
    velocity[2] = static_cast<float>(double(velocity[2]) + double(w) * S);
    if (outside) core::message("*** ERROR *** Out of limits in user defined shear field - limit value used");
}

// Overwrites the factors instead of adding to them, and the mean speed plays no part.
void GET_USER_DEFINED_SHEAR_TURBULENCE(const user_shear_type& table, const Vec3f& p, Vec3f& factors) {
    const bool outside = table_values(table, p, factors[0], factors[1], factors[2]);
    if (outside) core::message("Out of limits in user defined turbulence shear field - limit value used");
}

void USER_DEFINED_SHEAR_INIT(user_shear_type& table) {
    core::message("Initialization of user defined shear");
    read_table(table, "User defined shear file", "*** ERROR ***  opening user defined shear file ");
}

// The file layout is that of the shear table; only the message texts differ.
void USER_DEFINED_SHEAR_TURBULENCE_INIT(user_shear_type& table) {
    read_table(table, "User defined turbulence shear file", "*** ERROR *** Error opening user defined turbulence shear file ");
}

}  // namespace ardvane::wind
