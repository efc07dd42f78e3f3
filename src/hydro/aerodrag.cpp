/*
 * Turns the wind that blows past the sections of a structure into distributed drag loads. Reading
 * appends elements, each with a main body name and a table of z, drag coefficient and diameter, to
 * one object in the shared hydro state. Initialisation must follow it, because only then are
 * sections placed along the body and given values from the table. At run time each load call
 * combines the stored wind with the section's present velocity and overwrites the loads in the
 * section links. The caller must pass first = true at the start of a time step, since otherwise
 * the wind of an earlier step stays in use.
 */
#include "hydro/aerodrag.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "hydro/hydro.hpp"
#include "hydro/sections.hpp"
#include "wind/wind.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::hydro {

// ---- Input ---------------------------------------------------------------------------------

aerodrag_element_type& AERODRAGELEMENT_ADD(aerodrag_type& model) { return model.ELM.emplace_back(); }

void AERODRAG_INPUT(core::masterfile_type*& mf) {
    // An object left by an earlier block is kept, so a second aerodrag block adds its elements to
    // those already read.
    auto& object = hydro_state().AERODRAG_OBJECT;
    if (!object) object = std::make_unique<aerodrag_type>();
    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "aerodrag");
        const std::string& key = w.word[1];
        if (key == "begin") {
            if (w.word[2] == "aerodrag_element") {
                // The element joins the list before its lines are read, so one that is given up
                // stays there and is left without sections at initialisation.
                AERODRAGELEMENT_INPUT(mf, AERODRAGELEMENT_ADD(*object));
            } else {
                core::msg("Error in command line ", mf->line_number, " Masterfile name: ", mf->filename);
                // The unknown sub-block is passed over whole: its `end` must not close this block.
                if (!w.word[2].empty()) core::skip_block(mf, w.word[2]);
            }
        } else if (key.empty()) {
            continue;
        } else if (key == "end") {
            core::message("Aerodrag commands read with succes");
            return;
        } else if (key == ";") {
            core::msg("Command line ignored. Line number: ", mf->line_number, " Masterfile name: ", mf->filename);
        } else {
            core::error_in_command_line(*mf);
        }
    }
}

// Returns either at the sub-block's own `end` or through give_up, which has then consumed the rest
// of the sub-block. In both cases the caller can go on with the next line of the aerodrag block.
void AERODRAGELEMENT_INPUT(core::masterfile_type*& mf, aerodrag_element_type& elem) {
    aerodrag_input_type& in = elem.INPUT;
    std::string line;
    core::words_type w;
    int reset = 0;
    bool body_given = false, sections_given = false;
    // A line the reader cannot use makes it give up on the element: the element gets no
    // sections, and the rest of the sub-block is passed over so that its `end` does not close
    // the aerodrag block.
    const auto give_up = [&] {
        // Initialisation tests this flag; without it, an element given up after a good
        // aerodrag_sections line would be built from a partly read table.
        in.abandoned = true;
        core::skip_block(mf, "aerodrag_element");
    };
    for (;;) {
        core::read_command(mf, line, w, reset, "aerodrag_element");
        const std::string& key = w.word[1];
        int status = 0;
        if (key.empty()) continue;
        if (key == "body_name" || key == "mbdy_name") {
            elem.mbdy_name = w.word[2];
            body_given = true;
        } else if (key == "aerodrag_sections") {
            if (w.word[2] != "uniform") {
                core::msg("*** ERROR *** aerodrag_sections method ", w.word[2],
                          " is unknown (only uniform); the element gets no sections. Line number: ",
                          mf->line_number, " Masterfile name: ", mf->filename);
                return give_up();
            }
            double v = 0.0;
            // The count is taken from word 3 because word 2 holds the method; the other commands
            // have their first number in word 2.
            core::GET_PARAMETERS(w, 3, 1, &v, status);
            if (status != 0) return give_up();
            // The count is checked while still a double, before it is rounded to an int and used
            // to size the arrays; the byte figure is what one section takes in SEC and SECLINKS
            // together.
            core::check_input_count(v, sizeof(drag_section_type) + sizeof(loadlink::seclink_type),
                                    "aerodrag_sections uniform");
            in.method = w.word[2];
            in.N = core::round_int(v);
            // Sections lie at the main body's start and end and between: at least two.
            if (in.N < 2) {
                core::message("*** ERROR *** Number of aerodrag sections less than 2 - ERROR");
                core::message("*** ERROR *** Number of aerodrag sections is set to 2 - continuing");
                in.N = 2;
            }
            sections_given = true;
        } else if (key == "nsec") {
            double v = 0.0;
            core::GET_PARAMETERS(w, 2, 1, &v, status);
            if (status != 0) return give_up();
            // A repeated nsec line starts the table afresh, as the rows read so far are dropped
            // below.
            in.nsec = core::round_int(v);
            // Rows are stored as the sec lines come, so that a mistyped huge count costs nothing.
            in.SEC.clear();
        } else if (key == "sec") {
            std::array<double, 3> row{};
            core::GET_PARAMETERS(w, 2, 3, row.data(), status);
            if (status != 0) return give_up();
            // The row limit must be known before the first row, so nsec has to come ahead of the
            // sec lines.
            if (!in.nsec) {
                core::message("*** ERROR *** Error in aerodrag element data command - ndata not specifyed before data");
                return give_up();
            }
            // With nsec 2, a third sec line gives up the whole element; it is not just ignored.
            if (static_cast<int>(in.SEC.size()) >= *in.nsec) {
                core::message("*** ERROR *** More input sections rows than specified in nsec");
                return give_up();
            }
            // The first row may lie up to 1e-6 below zero, which leaves room for rounding in the
            // input.
            if (in.SEC.empty() && row[0] < -1e-6) {
                core::message("*** ERROR *** Z in aerodrag element section 1 <0.0 - Error");
                return give_up();
            }
            if (!in.SEC.empty() && !(row[0] > in.SEC.back()[0])) {
                core::message("*** ERROR **** Z in aerodrag element section data not continously increasing - Error");
                core::error_in_command_line(*mf);
            }
            in.SEC.push_back(row);
        } else if (key == "update_states") {
            double v = 0.0;
            core::GET_PARAMETERS(w, 2, 1, &v, status);
            // An unreadable value costs only this line: the flag keeps its former setting and the
            // element is read on, as its sections do not depend on it.
            if (status != 0) {
                core::error_in_command_line(*mf);
                continue;
            }
            elem.update_states = core::trunc_int(v) == 1;
        } else if (key == "end") {
            // Surplus rows were refused earlier, so the count comparison catches a table that is
            // too short, such as nsec 3 with two sec lines. The outcome is only a message; the
            // element stays in the list.
            if (body_given && sections_given && in.nsec && static_cast<int>(in.SEC.size()) == *in.nsec)
                core::message("aerodrag element commands read with succes");
            else
                core::message("*** ERROR *** Not all needed aerodrag element commands present - error");
            return;
        } else {
            core::error_in_command_line(*mf);
        }
    }
}

// ---- Set-up --------------------------------------------------------------------------------

void AERODRAG_INIT() {
    core::message("Initialization of Aerodrag");
    auto& object = hydro_state().AERODRAG_OBJECT;
    if (!object) return;
    // Without a wind block the air has no density, and every drag load would be zero.
    const double rho = wind::wind_state().wind.density;
    // The negated comparison also catches a density that is not a number. The run goes on after
    // the warning.
    if (!(rho > 0.0))
        core::msg("*** WARNING *** Aerodrag: the air density is ", rho,
                  " (is the wind block missing?); the drag elements carry no load");
    for (auto& elem : object->ELM) AERODRAGELEMENT_INIT(elem);
}

void AERODRAGELEMENT_INIT(aerodrag_element_type& elem) {
    const aerodrag_input_type& in = elem.INPUT;
    // Clearing comes before the early return, so an abandoned element ends up with no sections and
    // the load loop passes over it.
    elem.SEC.clear();
    elem.SECLINKS.clear();
    if (in.abandoned || in.method != "uniform") return;
    if (in.SEC.empty())
        throw StopRun{1, core::cat("*** ERROR *** Aerodrag element on main body ", elem.mbdy_name,
                                   " has no table rows (nsec and sec lines): its sections would have no diameter")};
    place_sections(elem.mbdy_name, uniform_positions(in.N), elem.SECLINKS);
    // SEC is sized from the links just placed, so index j means the same section in both arrays
    // here and in the load loop.
    elem.SEC.assign(elem.SECLINKS.size(), drag_section_type{});
    std::vector<double> zs(in.SEC.size());
    std::transform(in.SEC.begin(), in.SEC.end(), zs.begin(), [](const auto& row) { return row[0]; });
    for (std::size_t j = 0; j < elem.SEC.size(); ++j) {
        drag_section_type& sec = elem.SEC[j];
        const double z = elem.SECLINKS[j].ZSEC;
        // A single row has no interval to interpolate in, so its coefficient and diameter hold
        // along the whole body.
        if (in.SEC.size() == 1) {
            sec.cd = in.SEC[0][1];
            sec.d = in.SEC[0][2];
        } else {
            // k is the row at the upper end of the interval and must be at least 1, because row k
            // - 1 is read too. With rows at z = 0 and 100, a section at z = 25 gets k = 1 and
            // values between rows 0 and 1.
            const std::size_t k = upper_row(zs, z);
            const auto& a = in.SEC[k - 1];
            const auto& b = in.SEC[k];
            sec.cd = core::INTPOL(z, a[0], b[0], a[1], b[1]);
            sec.d = core::INTPOL(z, a[0], b[0], a[2], b[2]);
        }
        // A negative diameter would reverse the sign of the drag and push the section against the
        // wind; zero leaves it without load.
        if (sec.d < 0.0) {
            core::msg("*** ERROR *** In aerodrag of ", elem.mbdy_name, " the diameter is negative at radius ", z);
            core::message("Local diameter is internally set to zero!");
            sec.d = 0.0;
        }
    }
}

// ---- Loads ---------------------------------------------------------------------------------

double aerodrag_ramp(double t) {
    // The load factor is 0 before t = 5, 1 from t = 10, and sine squared between. At t = 7.5 the
    // angle is pi / 4 and the factor 0.5; at t = 10 the angle reaches pi / 2, so the curve meets 1
    // without a jump, and its slope is zero at both ends.
    if (t < 5.0) return 0.0;
    if (t >= 10.0) return 1.0;
    const double s = std::sin(std::numbers::pi * (t - 5.0) / 10.0);
    return s * s;
}

void GET_AERODRAGLOAD(bool first) {
    auto& object = hydro_state().AERODRAG_OBJECT;
    if (!object) return;
    for (auto& elem : object->ELM) AERODRAGELEMENT_GETLOAD(first, elem);
}

void AERODRAGELEMENT_GETLOAD(bool first, aerodrag_element_type& elem) {
    const double ramp = aerodrag_ramp(core::global_vars().GLOBAL_TIME);
    const double rho = wind::wind_state().wind.density;
    for (std::size_t j = 0; j < elem.SEC.size(); ++j) {
        drag_section_type& sec = elem.SEC[j];
        loadlink::seclink_type& link = elem.SECLINKS[j];
        // The free wind is sampled once per time step, without the tower's shadow.
        if (first) wind::GETWINDSPEED(link.POS, sec.wvel, false);
        // The wind is held over the step but the section's velocity is read anew, so the drag
        // follows the motion from call to call. The rotation comes before the squaring, which
        // works on section axes.
        sec.urel = link.TSEC_T * (sec.wvel - link.VEL);
        // Quadratic drag on each axis of the section plane; none along the section's axis.
        const double h = 0.5 * rho * sec.d * sec.cd;
        // Multiplying by the absolute value keeps the sign that a square would lose. With rho 1.2,
        // d 6 and cd 0.5, h is 1.8, so a relative speed of 10 gives 180 and -10 gives -180.
        sec.fdrag = Vec3(h * sec.urel(0) * std::abs(sec.urel(0)), h * sec.urel(1) * std::abs(sec.urel(1)), 0.0);
        // The link gets the ramped load while sec.fdrag keeps the full one. Assigning instead of
        // adding lets repeated calls within a step replace the load, not pile it up.
        link.FDIST = ramp * sec.fdrag;
        link.MDIST.setZero();
    }
}

}  // namespace ardvane::hydro
