// Sensors of the first rotor's momentum induction: single grid cells by radius and azimuth
// ("induc_sector_ct/cq/a/am"), the normalisation speeds ("induc_a_norm", "induc_am_norm"), the
// tip-speed ratio ("lambda"), and whole lists over the grid ("grid_radius_nd", "grid_all_ct",
// "grid_all_induc_u", "grid_all_wsp", radial point fastest). Cells are chosen when the texts
// are made; a rotor without a momentum grid gives "Empty" channels.
#include <cmath>
#include <string>

#include "aero_output/aero_output.hpp"
#include "induction/grid_lookup.hpp"
#include "core/integers.hpp"
#include "platform/fortran_format.hpp"

namespace ardvane::aero_output {

namespace {

// The result is a borrowed pointer, owned by the rotor's induction record. It is null when
// induction is switched off, when the rotor has no induction record, or when that record holds no
// momentum grid, so each caller tests it before use.
const induction::bem_induction_type* grid_of(const eval_context& ctx) {
    if (ctx.input.INDUCTION_METHOD == 0 || !ctx.rotor.DYN_INDUC) return nullptr;
    return ctx.rotor.DYN_INDUC->BEM.get();
}

// Every channel of a list "Empty" (a rotor without a momentum grid).
void all_empty(aero_sensor_line& line) {
    // The channels are written only while the texts are still to be made. Their value of 0 then
    // stays, because the callers return without touching it.
    if (!line.ready)
        for (auto& ch : line.ch) empty_channel(ch);
}

// A grid cell's value of each sector keyword.
template <int KIND>
double cell_value(const induction::bem_grid_point_type& g) {
    // The keyword is known at compile time, so each instance keeps a single return that matters.
    // The last return serves KW_INDUC_SECTOR_AM, and any other keyword would also end there.
    if constexpr (KIND == KW_INDUC_SECTOR_CT) return g.CT;
    if constexpr (KIND == KW_INDUC_SECTOR_CQ) return g.CQ;
    if constexpr (KIND == KW_INDUC_SECTOR_A) return g.A;
    return g.AM;
}

// The first evaluation turns radius and azimuth into a cell and keeps its 1-based numbers in the
// line, the sector in line.code and the radial point in line.component. Later evaluations only
// read that cell. The function reads line.ready but does not set it, so the caller has to do so
// after the first pass, or the lookup and the texts would be repeated at every step.
template <int KIND>
void sector(aero_sensor_line& line, const eval_context& ctx) {
    const induction::bem_induction_type* bem = grid_of(ctx);
    if (!line.ready) {
        const double R = ctx.rotor.RADIUS;
        const int nsec = ctx.rotor.BLADE.empty() ? 0 : ctx.rotor.BLADE.front().NSEC;
        // The grid works with radii divided by the rotor radius: a request of 25 m on a rotor with
        // R = 50 m is looked up as 0.5. Without a grid the result is 0, and anything below 1 makes
        // the channel Empty.
        const int j = bem ? induction::grid_radial_point(*bem, ctx.sensor.PARAMS[1] / R, nsec) : 0;
        line.empty = j < 1;
        if (line.empty) {
            empty_channel(line.ch[0]);
            return;
        }
        const int i = induction::grid_sector(bem->NAZI, ctx.sensor.PARAMS[2]);
        line.code = i;
        line.component = j;
        // The label shows the cell that was found, not the request. With R = 50 and a grid radius
        // of 0.48 the text says 24.00, even if 25 was asked for.
        const double azi = induction::grid_sector_start_degrees(bem->NAZI, i), r = R * bem->RADIUS_ND[j - 1];
        const char* desc = KIND == KW_INDUC_SECTOR_CT   ? "CT in induction grid at azi"
                           : KIND == KW_INDUC_SECTOR_CQ ? "CQ in induction grid at azi"
                           : KIND == KW_INDUC_SECTOR_A  ? "a in induction grid at azi"
                                                        : "am in induction grid at azi";
        const char* name = KIND == KW_INDUC_SECTOR_CT   ? "CT, azi "
                           : KIND == KW_INDUC_SECTOR_CQ ? "CQ, azi "
                           : KIND == KW_INDUC_SECTOR_A  ? "a_grid, azi "
                                                        : "am_grid, azi ";
        set_channel(line.ch[0], platform::fortran_write("(A,F7.2,A,F6.2)", desc, azi, " at radius ", r),
                    platform::fortran_write("(A,F7.2,A,F6.2)", name, azi, " r ", r), "-");
    }
    // The pointer is fetched anew at each evaluation while line.empty dates from the first one, so
    // both are tested before the cell is read.
    if (line.empty || !bem) return;
    // The stored numbers start at 1 and point() counts from 0, hence the two subtractions.
    line.ch[0].VALUE = cell_value<KIND>(bem->point(line.code - 1, line.component - 1));
}

void a_norm(aero_sensor_line& line, const eval_context& ctx) {
    const induction::bem_induction_type* bem = grid_of(ctx);
    if (!line.ready) {
        // Needs no radius or azimuth: one speed, VMEAN, serves the whole grid. Only the presence
        // of a grid decides whether the channel is Empty, and the Empty channel keeps the unit
        // m/s.
        line.empty = !bem;
        if (line.empty) {
            empty_channel(line.ch[0], "m/s");
        } else {
            set_channel(line.ch[0], "Normalization wind speed used in induction calc.", "a_norm", "m/s");
        }
    }
    if (!line.empty && bem) line.ch[0].VALUE = bem->VMEAN;
}

void am_norm(aero_sensor_line& line, const eval_context& ctx) {
    const induction::bem_induction_type* bem = grid_of(ctx);
    if (!line.ready) {
        const double R = ctx.rotor.RADIUS;
        // The radius is looked up as in sector, but with the grid's own NRAD as the count in place
        // of the sections of the first blade. The point found is kept in line.component for the
        // later steps.
        const int j = bem ? induction::grid_radial_point(*bem, ctx.sensor.PARAMS[1] / R, bem->NRAD) : 0;
        line.empty = j < 1;
        line.component = j;
        if (line.empty) {
            empty_channel(line.ch[0], "m/s");
        } else {
            set_channel(line.ch[0],
                        platform::fortran_write("(A,F6.2)", "Norm. wind speed used in induc. calc. at rad. ",
                                                R * bem->RADIUS_ND[j - 1]),
                        "am_norm", "m/s");
        }
    }
    // AM_NORM holds one speed per radial point and is indexed from 0. The empty test must come
    // first, because line.component is below 1 for a refused request and the index would fall
    // before the start of the list.
    if (!line.empty && bem) line.ch[0].VALUE = bem->AM_NORM[line.component - 1];
}

void lambda(aero_sensor_line& line, const eval_context& ctx) {
    if (!line.ready) {
        // This sensor does not ask for a momentum grid. It copies the ratio kept in the rotor
        // record, and only a rotor without blades gives Empty.
        line.empty = ctx.rotor.NBLADES < 1;
        if (line.empty) {
            empty_channel(line.ch[0]);
        } else {
            set_channel(line.ch[0], "lambda", "tip-speed", "[]");
        }
    }
    if (!line.empty) line.ch[0].VALUE = ctx.rotor.TIP_SPEED_RATIO;
}

// "grid_radius_nd", "grid_all_ct", "grid_all_induc_u": one channel per radial position or grid
// point; beyond the grid "Empty".
template <int KIND>
void grid_list(aero_sensor_line& line, const eval_context& ctx) {
    const induction::bem_induction_type* bem = grid_of(ctx);
    if (!bem) return all_empty(line);
    // The number of channels, line.n, is set before this call and need not match the grid. The
    // loop therefore walks over the channels and asks for each one whether the grid has a point
    // for it.
    for (int j = 1; j <= line.n; ++j) {
        core::channel_type& ch = line.ch[static_cast<std::size_t>(j - 1)];
        if constexpr (KIND == KW_GRID_RADIUS_ND) {
            // With NRAD = 30 and 50 channels, channels 31 to 50 are made Empty once and then
            // skipped, so their value stays 0.
            if (j > bem->NRAD) {
                if (!line.ready) empty_channel(ch);
                continue;
            }
            if (!line.ready) set_channel(ch, platform::fortran_write("(A,I4)", "Grid radius nd ", j), "Grid r/R", "[r/R]");
            ch.VALUE = bem->RADIUS_ND[j - 1];
        } else {
            // The channel number is split into sector and radial point, both counted from 1. With
            // NRAD = 30, channel 30 is sector 1, point 30, and channel 31 is sector 2, point 1.
            // Channels past the last sector become Empty.
            const induction::grid_cell c = induction::grid_channel_cell(j, bem->NRAD);
            if (c.sector > bem->NAZI) {
                if (!line.ready) empty_channel(ch);
                continue;
            }
            const auto& g = bem->point(c.sector - 1, c.radial - 1);
            if (!line.ready) {
                if constexpr (KIND == KW_GRID_ALL_CT) {
                    set_channel(ch, platform::fortran_write("(2(A,I4))", "Grid ct, azi", c.sector, " rad", c.radial),
                                "Grid Ct", "[-]");
                } else {
                    set_channel(ch,
                                platform::fortran_write("(2(A,I4))", "Grid induc_u, azi", c.sector, " rad", c.radial),
                                "Grid induc_u", "[m/s]");
                }
            }
            // The induced velocity u is the axial one (polar components: tangential, axial, radial).
            ch.VALUE = KIND == KW_GRID_ALL_CT ? g.CT : g.INDUC_POLAR(1);
        }
    }
}

// "grid_all_wsp": the free wind of every grid point, switch 1 in global components (x, y, z),
// any other switch the axial and tangential polar components (a, t).
void grid_wsp(aero_sensor_line& line, const eval_context& ctx) {
    const induction::bem_induction_type* bem = grid_of(ctx);
    if (!bem) return all_empty(line);
    // The free wind of the grid points is brought up to date before the loop reads WSP_GLOBAL.
    // This happens at every evaluation, but only after the test that a grid exists.
    aero::REFRESH_GRID_FREEWIND(ctx.rotor);
    // The switch is truncated, so 1.9 still means global components, while 0 or 2 means polar
    // ones. It is read at every step and sets the channel layout, so it must not change once the
    // texts are made.
    const bool global = core::trunc_int(ctx.sensor.PARAMS[2]) == 1;
    const int per = global ? 3 : 2;
    // Each point takes three channels in global or two in polar components: 90 channels hold 30
    // points or 45 points.
    const int points = line.n / per;
    for (int j = 1; j <= points; ++j) {
        const induction::grid_cell c = induction::grid_channel_cell(j, bem->NRAD);
        // Points to the first channel of point j. With three channels per point, point 2 starts at
        // index 3 and owns indices 3, 4 and 5.
        core::channel_type* ch = &line.ch[static_cast<std::size_t>((j - 1) * per)];
        if (c.sector > bem->NAZI) {
            if (!line.ready)
                for (int k = 0; k < per; ++k) empty_channel(ch[k]);
            continue;
        }
        const auto& g = bem->point(c.sector - 1, c.radial - 1);
        if (!line.ready) {
            // The component letters are padded to five characters for the description; the name
            // takes only the first character. The lists hold three and two entries, matching the
            // values of per, so k stays inside them.
            static constexpr const char* gl[3] = {"x    ", "y    ", "z    "};
            static constexpr const char* pol[2] = {"a    ", "t    "};
            for (int k = 0; k < per; ++k) {
                const std::string label = global ? gl[k] : pol[k];
                const std::string lead = (global ? "Grid wsp global wsp_" : "Grid wsp polar wsp_") + label + ", azi";
                set_channel(ch[k], platform::fortran_write("(2(A,I4))", lead, c.sector, " rad", c.radial),
                            (global ? "Grid gl. WSP_" : "Grid pol. WSP_") + label.substr(0, 1), "[m/s]");
            }
        }
        if (global) {
            for (int k = 0; k < 3; ++k) ch[k].VALUE = g.WSP_GLOBAL(k);
        } else {
            const Vec3 v = g.TGRP * g.WSP_GLOBAL;  // tangential, axial, radial
            // The order follows the labels a and t: axial first, then tangential, the reverse of
            // their order in v. The radial part is not written.
            ch[0].VALUE = v(1);
            ch[1].VALUE = v(0);
        }
    }
}

// "vawt_induc_x", "vawt_induc_y": one induced-velocity component of the vertical-axis model at
// disc l and azimuth position m (both rounded to the nearest integer); Empty without that model
// or outside its discs and positions.
template <int KIND>
void vawt_induc(aero_sensor_line& line, const eval_context& ctx) {
    // The vertical-axis model is used only with induction method 3; otherwise the pointer is null
    // and the line becomes Empty.
    const induction::vawt_induction_type* v =
        ctx.input.INDUCTION_METHOD == 3 && ctx.rotor.DYN_INDUC ? ctx.rotor.DYN_INDUC->VAWT.get() : nullptr;
    if (!line.ready) {
        const double pl = std::round(ctx.sensor.PARAMS[1]), pm = std::round(ctx.sensor.PARAMS[2]);
        // The limits are compared as doubles before any cast, so a huge or not-a-number parameter
        // is refused instead of being converted to int. The order also matters: pl must be known
        // to lie within the discs before DISC is indexed to find the number of positions.
        const bool inside = v && pl >= 1.0 && pl <= v->NDISC && pm >= 1.0 &&
                            pm <= static_cast<double>(v->DISC[static_cast<std::size_t>(pl) - 1].GRID.size());
        line.empty = !inside;
        if (line.empty) {
            empty_channel(line.ch[0]);
            return;
        }
        const int l = static_cast<int>(pl), m = static_cast<int>(pm);
        // Here line.code holds the disc and line.component the azimuth position, whereas sector
        // keeps the azimuth in line.code and the radial point in line.component.
        line.code = l;
        line.component = m;
        const bool x = KIND == KW_VAWT_INDUC_X;
        // The description writes the position number as a real, so 12 appears as 12.00, together
        // with the disc's radius. The name gives the two integers that were chosen, after
        // rounding.
        set_channel(line.ch[0],
                    platform::fortran_write("(A,F7.2,A,F6.2)",
                                            x ? "VAWT induc_x in grid at azi pos nr" : "VAWT induc_y in grid at azi pos nr",
                                            static_cast<double>(m), " at l ", v->RADIUS[static_cast<std::size_t>(l) - 1]),
                    platform::fortran_write("(A,I2,A,I2)", x ? "VAWT grid induc_x, azi " : "VAWT grid induc_y, azi ", m,
                                            " r ", l),
                    "-");
    }
    if (line.empty || !v) return;
    const auto& g = v->DISC[static_cast<std::size_t>(line.code) - 1].GRID[static_cast<std::size_t>(line.component) - 1];
    // Only the first two components of INDUC_DISC are offered, index 0 for x and index 1 for y.
    // The choice is fixed by the keyword of the instance.
    line.ch[0].VALUE = g.INDUC_DISC[KIND == KW_VAWT_INDUC_X ? 0 : 1];
}

}  // namespace

// Puts one function into the evaluator slot of each keyword; a template gives each of its keywords
// its own instance. This must run before a line with one of these keywords is evaluated, and a new
// sensor needs an entry here to be reachable.
void register_induction_sensors() {
    keyword_evaluator(KW_VAWT_INDUC_X) = vawt_induc<KW_VAWT_INDUC_X>;
    keyword_evaluator(KW_VAWT_INDUC_Y) = vawt_induc<KW_VAWT_INDUC_Y>;
    keyword_evaluator(KW_INDUC_SECTOR_CT) = sector<KW_INDUC_SECTOR_CT>;
    keyword_evaluator(KW_INDUC_SECTOR_CQ) = sector<KW_INDUC_SECTOR_CQ>;
    keyword_evaluator(KW_INDUC_SECTOR_A) = sector<KW_INDUC_SECTOR_A>;
    keyword_evaluator(KW_INDUC_SECTOR_AM) = sector<KW_INDUC_SECTOR_AM>;
    keyword_evaluator(KW_INDUC_A_NORM) = a_norm;
    keyword_evaluator(KW_INDUC_AM_NORM) = am_norm;
    keyword_evaluator(KW_LAMBDA) = lambda;
    keyword_evaluator(KW_GRID_RADIUS_ND) = grid_list<KW_GRID_RADIUS_ND>;
    keyword_evaluator(KW_GRID_ALL_CT) = grid_list<KW_GRID_ALL_CT>;
    keyword_evaluator(KW_GRID_ALL_INDUC_U) = grid_list<KW_GRID_ALL_INDUC_U>;
    keyword_evaluator(KW_GRID_ALL_WSP) = grid_wsp;
}

}  // namespace ardvane::aero_output
