/*
 * Builds tables of blade quantities over the span: a row per section, the span position in column
 * 0 and a further column per quantity line of an `output_at_time` block. AERO_OUTPUT_AT reads the
 * block and stores words and numbers, while blade, component and frame are judged later.
 * AERO_CALC_OUTPUT_AT then finds the rotor, sizes and zeroes the table and has fill_column set
 * header and values for each line. A column that cannot be filled is usually headed "Empty" and
 * left at zero. Reading an acceleration line also sets a flag in the state shared with the `aero`
 * sensors.
 */
#include "aero_output/aero_output_at.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "aero/aero.hpp"
#include "aero/aero_tools.hpp"
#include "aero/blade_c2_def.hpp"
#include "aero_output/aero_output.hpp"
#include "aero_output/aero_sensor_frame.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "platform/fortran_format.hpp"
#include "topology/c2def.hpp"
#include "topology/mainbody.hpp"

namespace ardvane::aero_output {

namespace {

// Degrees per radian of the table columns (double precision).
constexpr double RAD_TO_DEG = 180.0 / 3.141592653589793;
// Half step of the central difference of the profile slopes [rad].
constexpr double SLOPE_EPS = 1.0e-10;

// The codes index the table `quantities`, so both must keep the same order. The vertical-axis
// codes stay together at the end because is_vawt tests for them with a single comparison.
enum quantity : int {
    Q_VREL, Q_ALFA, Q_ALFADOT, Q_CL, Q_CD, Q_CM, Q_LIFT, Q_DRAG, Q_MOMENT, Q_SECFORCE, Q_SECMOMENT,
    Q_INT_FORCE, Q_INT_MOMENT, Q_INIPOS, Q_POSITION, Q_VELOCITY, Q_ACCELERATION, Q_CT_LOCAL,
    Q_CQ_LOCAL, Q_TIPLOSS_F, Q_CHORD, Q_INDUC, Q_WINDSPEED, Q_INFLOW_ANGLE, Q_DCLDALFA, Q_DCDDALFA,
    Q_TWIST, Q_VAWT_QR, Q_VAWT_QT, Q_VAWT_QN, Q_VAWT_INDUC_X, Q_VAWT_INDUC_Y, Q_COUNT,
};

// `numbers` is how many numbers follow the word: blade alone, blade and component, or blade,
// component and frame. For the vertical-axis words the single number is a grid point.
struct quantity_entry {
    std::string_view word;
    int numbers;
};
constexpr std::array<quantity_entry, Q_COUNT> quantities{{
    {"vrel", 1}, {"alfa", 1}, {"alfadot", 1}, {"cl", 1}, {"cd", 1}, {"cm", 1}, {"lift", 1},
    {"drag", 1}, {"moment", 1}, {"secforce", 3}, {"secmoment", 3}, {"int_force", 3},
    {"int_moment", 3}, {"inipos", 2}, {"position", 3}, {"velocity", 3}, {"acceleration", 3},
    {"ct_local", 1}, {"cq_local", 1}, {"tiploss_f", 1}, {"chord", 1}, {"induc", 3},
    {"windspeed", 3}, {"inflow_angle", 1}, {"dcldalfa", 1}, {"dcddalfa", 1}, {"twist", 1},
    {"vawt_qr", 1}, {"vawt_qt", 1}, {"vawt_qn", 1}, {"vawt_induc_x", 1}, {"vawt_induc_y", 1},
}};

// Code 0 is a real quantity (vrel), so an unknown word gives -1 and callers test for q >= 0.
int quantity_of(std::string_view word) {
    for (int q = 0; q < Q_COUNT; ++q) {
        if (quantities[static_cast<std::size_t>(q)].word == word) return q;
    }
    return -1;
}

bool is_vawt(int q) { return q >= Q_VAWT_QR; }

// ---- Headers ----

// Texts of the vector families by frame code 1..4, and whether the component letter follows
// a blank (motion) or not (loads, wind, induction).
struct vector_header {
    // Indexed by frame code minus 1, with the component letter appended. Component 2 in frame 3
    // gives "WSP_Gy" for windspeed and "Vel_G y" for velocity, where `spaced` is set.
    std::array<std::string_view, 4> text;
    bool spaced;
};
// A null result also tells fill_column that the quantity takes no frame code. Q_INIPOS has
// components but no frame, so it is absent here and gets its header separately.
const vector_header* vector_headers(int q) {
    static const vector_header secforce{{"Secfrc_A", "Secfrc_B", "Secfrc_G", "Secfrc_RP"}, false};
    static const vector_header secmoment{{"Secmom_A", "Secmom_B", "Secmom_G", "Secmom_RP"}, false};
    static const vector_header int_force{{"Intfrc_A", "Intfrc_B", "Intfrc_G", "Intfrc_RP"}, false};
    static const vector_header int_moment{{"Intmom_A", "Intmom_B", "Intmom_G", "Intmom_RP"}, false};
    static const vector_header position{{"Pos_L", "Pos_B", "Pos_G", "pos_RP"}, true};
    static const vector_header velocity{{"Vel_L", "Vel_B", "Vel_G", "Vel_RP"}, true};
    static const vector_header acceleration{{"acc_L", "acc_B", "acc_G", "acc_RP"}, true};
    static const vector_header induc{{"Induc_A", "Induc_B", "Induc_G", "Induc_RP"}, false};
    static const vector_header windspeed{{"WSP_A", "WSP_B", "WSP_G", "WSP_RP"}, false};
    switch (q) {
    case Q_SECFORCE: return &secforce;
    case Q_SECMOMENT: return &secmoment;
    case Q_INT_FORCE: return &int_force;
    case Q_INT_MOMENT: return &int_moment;
    case Q_POSITION: return &position;
    case Q_VELOCITY: return &velocity;
    case Q_ACCELERATION: return &acceleration;
    case Q_INDUC: return &induc;
    case Q_WINDSPEED: return &windspeed;
    default: return nullptr;
    }
}

std::string_view scalar_header(int q) {
    switch (q) {
    case Q_VREL: return "Vrel";
    case Q_ALFA: return "alfa";
    case Q_ALFADOT: return "alfadot";
    case Q_CL: return "Cl";
    case Q_CD: return "Cd";
    case Q_CM: return "Cm";
    case Q_LIFT: return "L";
    case Q_DRAG: return "D";
    case Q_MOMENT: return "M";
    case Q_CT_LOCAL: return "Ct_local";
    case Q_CQ_LOCAL: return "Cq_local";
    case Q_TIPLOSS_F: return "tiploss_f";
    case Q_CHORD: return "Chord";
    case Q_INFLOW_ANGLE: return "Inflow_ang";
    case Q_DCLDALFA: return "dCl/dalfa";
    case Q_DCDDALFA: return "dCd/dalfa";
    case Q_TWIST: return "twist";
    case Q_VAWT_QR: return "vawt_qr:";
    case Q_VAWT_QT: return "vawt_qt:";
    case Q_VAWT_QN: return "vawt_qn:";
    case Q_VAWT_INDUC_X: return "vawt_in_x:";
    case Q_VAWT_INDUC_Y: return "vawt_in_y:";
    default: return "";
    }
}

// More than a text: fill_column compares the header with it to recognise a column already found
// unusable.
constexpr std::string_view EMPTY = "Empty";
constexpr std::string_view letters[] = {"x", "y", "z"};
constexpr std::string_view spaced_letters[] = {" x", " y", " z"};

// ---- One column ----

// What a column is filled from; `rotor` null when the block names no existing rotor.
struct table_context {
    aero::aero_rotor_type* rotor = nullptr;
    const aero::aero_input_type* input = nullptr;
    // Rows of the table, set from the rotor's first blade; other blades are fitted to it.
    int nrows = 0;
};

// Sections of blade b (1-based, valid) that a column fills: never past the table.
int rows_of(const table_context& t, int b) {
    const aero::aero_blade_type& blade = t.rotor->BLADE[static_cast<std::size_t>(b - 1)];
    // A row needs both a section and its link, so the shortest of the counts decides. With 50
    // sections and links but a table of 40 rows, 40 are filled; a shorter blade leaves the
    // remaining rows as they were.
    const int n = std::min({blade.NSEC, static_cast<int>(blade.SEC.size()), static_cast<int>(blade.SECLINKS.size())});
    return std::clamp(n, 0, t.nrows);
}

// The twist of blade b's undeformed centre line at relative span s_rel [rad].
double centre_line_twist(const aero::aero_input_type& input, int b, double s_rel) {
    double twist = 0.0;
    // The link name decides where the centre line comes from: the blade's own curve, or the main
    // body of that name. A body without centre line input leaves the twist at 0.
    const std::string& link = input.BLADE_INPUT[static_cast<std::size_t>(b - 1)].LINK_NAME;
    if (link == "blade_c2_def") {
        aero::GET_BLADE_TWIST(aero::blade_curve(b), s_rel, twist);
    } else {
        topology::mainbody_type& mb = topology::GET_MAIN_BODY_INPUT_BY_NAME(link);
        if (mb.C2DEF_INPUT) topology::GET_BODY_TWIST(*mb.C2DEF_INPUT, s_rel, twist);
    }
    return twist;
}

// Column j of the table for the sensor s. The header is set and the column written where the
// quantity has values; rows it does not reach stay 0.
void fill_column(const table_context& t, const core::sensor_type& s, int j, core::output_at_table_type& table) {
    // Refers into the table, so STRING must already have an entry for column j;
    // AERO_CALC_OUTPUT_AT sizes it before the first call.
    std::string& header = table.STRING[static_cast<std::size_t>(j)];
    auto col = table.DAT.col(j);
    const int q = quantity_of(s.WORDS[1]);
    if (q < 0) {
        header = EMPTY;
        return;
    }
    // The places are blade, component and frame. For vertical-axis quantities the second place
    // holds the grid point instead, so c is then not limited to 1..3.
    const int b = core::trunc_int(s.PARAMS[1]);
    const int c = core::trunc_int(s.PARAMS[2]);
    const int k = core::trunc_int(s.PARAMS[3]);
    const vector_header* vh = vector_headers(q);
    const bool component_ok = c >= 1 && c <= 3;
    // Must hold, together with component_ok, before k - 1 and c - 1 are used as indices.
    const bool frame_ok = valid_coordinate_code(k);

    // Headers first: they do not depend on the rotor.
    const bool ext = t.input && t.input->EXTDLL != nullptr;
    if (vh) {
        header = component_ok && frame_ok
                     ? std::string(vh->text[static_cast<std::size_t>(k - 1)]) +
                           std::string((vh->spaced ? spaced_letters : letters)[c - 1])
                     : std::string(EMPTY);
    } else if (q == Q_INIPOS) {
        header = component_ok ? "Inipos" + std::string(spaced_letters[c - 1]) : std::string(EMPTY);
    } else if (is_vawt(q)) {
        // The grid point is written three characters wide: point 7 of vawt_qt gives "vawt_qt:"
        // followed by two blanks and 7.
        header = platform::fortran_write("(A,I3)", scalar_header(q), c);
    } else if (ext && (q == Q_CL || q == Q_CD || q == Q_CM || q == Q_CHORD || q == Q_TWIST)) {
        header = EMPTY;  // an external blade-data library keeps no profile tables or centre line
        return;
    } else {
        header = scalar_header(q);
    }
    // The headers are settled by now, so a block without a rotor still gets named columns, with no
    // rows below them.
    if (!t.rotor) return;
    aero::aero_rotor_type& rotor = *t.rotor;

    // Columns of the rotor's induction state.
    if (q == Q_CT_LOCAL || q == Q_CQ_LOCAL || q == Q_TIPLOSS_F) {
        const induction::induction_state_type* ind = rotor.DYN_INDUC.get();
        // Separates two failures. Without an induction state, or with a vertical-axis one, the
        // column is filled with NO_INDUCTION_STATE under its normal header; a blade number outside
        // the state gives "Empty" and zeros.
        const bool per_section = ind && !ind->VAWT && b >= 1 && b <= static_cast<int>(ind->BLADE.size());
        if (!per_section) {
            if (!ind || ind->VAWT) {
                col.setConstant(NO_INDUCTION_STATE);
            } else {
                header = EMPTY;
            }
            return;
        }
        const auto& secs = ind->BLADE[static_cast<std::size_t>(b - 1)].INDUC_SEC;
        const int n = std::min(static_cast<int>(secs.size()), t.nrows);
        for (int r = 0; r < n; ++r) {
            const induction::induc_sec_type& x = secs[static_cast<std::size_t>(r)];
            col(r) = q == Q_CT_LOCAL ? x.CT : q == Q_CQ_LOCAL ? x.CQ : x.TIPLOSS_F;
        }
        // Rows beyond the blade's induction sections get the marker rather than 0, which could be
        // read as a computed coefficient.
        for (int r = n; r < t.nrows; ++r) col(r) = NO_INDUCTION_STATE;
        return;
    }

    // Vertical-axis grid: row d is the grid point c of level d.
    if (is_vawt(q)) {
        const induction::vawt_induction_type* v =
            rotor.DYN_INDUC && rotor.DYN_INDUC->VAWT ? rotor.DYN_INDUC->VAWT.get() : nullptr;
        // The actuator-cylinder model keeps normal and tangential loads only: no radial term.
        if (!v || c < 1 || c > v->NAZI || q == Q_VAWT_QR) {
            header = EMPTY;
            return;
        }
        // Rows count levels here, not blade sections, yet the table keeps the height taken from
        // the first blade: levels beyond it are dropped, and unused rows stay 0.
        const int n = std::min({v->NDISC, static_cast<int>(v->DISC.size()), t.nrows});
        for (int d = 0; d < n; ++d) {
            const auto& grid = v->DISC[static_cast<std::size_t>(d)].GRID;
            if (c > static_cast<int>(grid.size())) continue;
            const induction::vawt_grid_point_type& g = grid[static_cast<std::size_t>(c - 1)];
            col(d) = q == Q_VAWT_QT ? g.QT : q == Q_VAWT_QN ? g.QN
                   : q == Q_VAWT_INDUC_X ? g.INDUC_DISC[0] : g.INDUC_DISC[1];
        }
        return;
    }

    // The second test catches vector columns whose component or frame was rejected above. Past
    // this point b, c and k are used as indices without further checks.
    if (select_blade(rotor, s.PARAMS[1]) == 0 || header == EMPTY) {
        header = EMPTY;
        return;
    }
    const aero::aero_blade_type& blade = rotor.BLADE[static_cast<std::size_t>(b - 1)];
    const int n = rows_of(t, b);
    // Span of the blade's last section, the divisor for relative span. It goes by NSEC and not by
    // n, so a table cut to fewer rows does not shift the twist.
    const double s_last = n > 0 ? blade.SEC[static_cast<std::size_t>(blade.NSEC - 1)].S : 0.0;
    Mat3 G, TRPG, TGRP, root_TRPG, root_TGRP;
    // G takes global vectors to the rotor-plane axes, frame 4 below. The blade root pair is
    // separate and serves the inflow angle.
    aero::GET_TRPG_N_TGRP(rotor, b, TRPG, G);
    aero::GET_TRPG_N_TGRP_BLADEROOT(rotor, b, root_TRPG, root_TGRP);
    const Mat3& R = blade_matrix(rotor, b);
    const Vec3& o = hub_point(rotor);

    for (int r = 0; r < n; ++r) {
        const aero::aero_section_type& sec = blade.SEC[static_cast<std::size_t>(r)];
        const loadlink::seclink_type& link = blade.SECLINKS[static_cast<std::size_t>(r)];
        const Mat3& S = link.TSEC0;   // section -> carrying body
        const Mat3& T = link.TSEC;    // section -> global
        const Mat3& Tt = link.TSEC_T;
        double value = 0.0;
        // A vector: loads held in section axes, everything else in global axes.
        auto section_vector = [&](const Vec3& f) {
            // Frames 1 to 4 are section, carrying body, global and rotor plane. Wrapping the
            // products in Vec3 gives the branches of the conditional one common type, which
            // Eigen's differing expression types would not.
            const Vec3 x = k == 1 ? f : k == 2 ? Vec3(S * f) : k == 3 ? Vec3(T * f) : Vec3(G * (T * f));
            return x(c - 1) / KILO;
        };
        auto global_load = [&](const Vec3& F) {
            // The load arrives in global axes, so the carrying-body frame is reached by way of the
            // section: Tt first, then S.
            const Vec3 x = k == 1 ? Vec3(Tt * F) : k == 2 ? Vec3(S * (Tt * F)) : k == 3 ? F : Vec3(G * F);
            return x(c - 1) / KILO;
        };
        auto global_vector = [&](const Vec3& u, bool section_frame) {
            // Frame 1 rotates into section axes only for callers that ask for it, namely induction
            // and wind; motion vectors give 0 there. Frame 2 uses the blade matrix R, unlike the
            // loads, which go through the carrying body.
            const Vec3 x = k == 1 ? (section_frame ? Vec3(Tt * u) : Vec3::Zero())
                         : k == 2 ? Vec3(R * u) : k == 3 ? u : Vec3(G * u);
            return x(c - 1);
        };
        switch (q) {
        case Q_VREL: value = sec.VREL; break;
        case Q_ALFA: value = sec.ALFA * RAD_TO_DEG; break;
        case Q_ALFADOT: value = (Tt * link.OMEGA)(2); break;
        case Q_CL: value = sec.CL; break;
        case Q_CD: value = sec.CD; break;
        case Q_CM: value = sec.CM; break;
        case Q_LIFT: value = sec.LIFT; break;
        case Q_DRAG: value = sec.DRAG; break;
        case Q_MOMENT: value = sec.MOMENT; break;
        case Q_CHORD: value = sec.PROFDATA ? static_cast<double>(sec.PROFDATA->CHORD) : 0.0; break;
        case Q_INFLOW_ANGLE: {
            // The y axis of the blade root system, seen in section axes. Its angle is taken off
            // the angle of attack: 0.10 rad less 0.04 rad leaves 0.06 rad, about 3.44 degrees.
            // When both y axes coincide the angle is 0 and the angle of attack remains.
            const Vec3 y = Tt * root_TRPG.col(1);
            value = (sec.ALFA - std::atan2(y(0), y(1))) * RAD_TO_DEG;
            break;
        }
        case Q_DCLDALFA:
        case Q_DCDDALFA: {
            // Without profile data there is nothing to interpolate, and the row gets 0.
            if (!sec.PROFDATA) break;
            double cl1, cd1, cm1, cl0, cd0, cm0;
            aero::INTERPOLATE_PROFCOEF(*sec.PROFDATA, sec.ALFA + SLOPE_EPS, cl1, cd1, cm1);
            aero::INTERPOLATE_PROFCOEF(*sec.PROFDATA, sec.ALFA - SLOPE_EPS, cl0, cd0, cm0);
            // The step is converted to degrees, so the slope is per degree: 6.28 per radian comes
            // out as about 0.110.
            value = (q == Q_DCLDALFA ? cl1 - cl0 : cd1 - cd0) / (2.0 * SLOPE_EPS * RAD_TO_DEG);
            break;
        }
        case Q_TWIST:
            // A section at 30 on a blade whose last section lies at 60 is looked up at 0.5. A zero
            // length falls back to relative span 0 instead of dividing by it.
            value = centre_line_twist(*t.input, b, s_last != 0.0 ? sec.S / s_last : 0.0) * RAD_TO_DEG;
            break;
        case Q_INIPOS: value = link.R0(c - 1); break;
        case Q_SECFORCE: value = section_vector(sec.F); break;
        case Q_SECMOMENT: value = section_vector(sec.M); break;
        case Q_INT_FORCE: value = global_load(aero::GET_INTFORCE(blade, sec.S)); break;
        case Q_INT_MOMENT: value = global_load(aero::GET_INTMOMENT(rotor, *t.input, b, sec.S)); break;
        case Q_POSITION:
            // Global positions are absolute; in the other frames the hub point is subtracted
            // before rotating, so they are measured from the hub.
            value = k == 3 ? link.POS(c - 1) : global_vector(link.POS - o, false);
            break;
        case Q_VELOCITY: value = global_vector(link.VEL, false); break;
        case Q_ACCELERATION: value = global_vector(link.ACC, false); break;
        // Both parts of the induced velocity are added before the rotation, so the column shows
        // their sum.
        case Q_INDUC: value = global_vector(sec.V_IND + sec.V_IND_NW, true); break;
        case Q_WINDSPEED: value = global_vector(sec.V_FREE, true); break;
        default: break;
        }
        col(r) = value;
    }
}

}  // namespace

// Consumes commands up to "end". Kind and time come from the opening line, and a time that cannot
// be read becomes 0. Unknown commands are reported and reading goes on, whereas a quantity with
// bad numbers ends the block at once.
void AERO_OUTPUT_AT(const core::words_type& begin, core::masterfile_type*& mf, core::output_type& block) {
    block.AT_KIND = begin.word[3];
    double time = 0.0;
    int status = 0;
    core::GET_PARAMETERS(begin, 4, 1, &time, status);
    block.AT_TIME = status == 0 ? time : 0.0;

    bool named = false;
    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "output_at_time");
        const std::string& word = w.word[1];
        if (word == "filename") {
            block.FILENAME = w.word[2];
            named = true;
        } else if (word == "rotorname") {
            block.ROTORNAME = w.word[2];
        } else if (const int q = quantity_of(word); q >= 0) {
            // The record is added before its numbers are read because they are written straight
            // into it; a failed read takes it back.
            core::INC_OUTPUT_SENSOR(block, 1);
            // The column reads the accelerations of the section links, which the residual pass
            // works out on request of this flag.
            if (q == Q_ACCELERATION) aero_output_state().section_accelerations = true;
            core::sensor_type& s = block.SENSOR.back();
            const int n = quantities[static_cast<std::size_t>(q)].numbers;
            core::GET_PARAMETERS(w, 2, n, &s.PARAMS[1], status);
            if (status != 0) {
                // The rest of the block meets the top-level reader.
                core::error_in_command_line(*mf);
                core::DECR_OUTPUT_SENSOR(block, 1);
                return;
            }
            s.WORDS[1] = word.substr(0, 50);
            // Moves the grid point to the second place, where fill_column expects it, and puts
            // blade 1 in the first so that the span column has a valid blade. "vawt_qt 12" is thus
            // stored as 1 and 12.
            if (is_vawt(q)) {
                s.PARAMS[2] = s.PARAMS[1];
                s.PARAMS[1] = 1.0;
            }
        } else if (word.empty()) {
            core::msg("Command line ignored. Line number: ", mf->line_number, " Masterfile name: ", mf->filename);
        } else if (word == "end") {
            // A missing file name changes the message but does not discard the block.
            core::message(named ? "output_at read with succes"
                                : "*** ERROR *** Not all needed output_at commands present - error");
            return;
        } else {
            core::error_in_command_line(*mf);
        }
    }
}

void AERO_CALC_OUTPUT_AT(core::output_type& block, core::output_at_table_type& table) {
    table.FILENAME = block.FILENAME;
    table.ROTORNAME = block.ROTORNAME;
    const int ncol = block.NSENSOR();
    table.NCOL = ncol;
    // The list grows but never shrinks here, so entries beyond column NCOL may be left from an
    // earlier use of the table.
    if (static_cast<int>(table.STRING.size()) < ncol + 1) table.STRING.resize(static_cast<std::size_t>(ncol) + 1);

    table_context t;
    aero::AeroState& as = aero::aero_state();
    if (block.ROTORNAME.empty()) {
        if (as.ROTORS_GL && !as.ROTORS_GL->ROTOR.empty() && as.AEINPS_GL && !as.AEINPS_GL->AEINP.empty()) {
            t.rotor = &as.ROTORS_GL->ROTOR.front();
            t.input = &as.AEINPS_GL->AEINP.front();
        }
    } else {
        t.rotor = aero::GET_ROTOR(block.ROTORNAME);
        t.input = aero::GET_AEINP(block.ROTORNAME);
        // A rotor without aerodynamic input counts as no rotor, because the twist and internal
        // moment columns dereference the input.
        if (!t.input) t.rotor = nullptr;
    }
    if (t.rotor && !t.rotor->BLADE.empty()) t.nrows = std::max(t.rotor->BLADE.front().NSEC, 0);
    // Zeroing comes before any column is filled: fill_column returns early in several cases and
    // relies on untouched rows being 0.
    table.DAT = MatX::Zero(t.nrows, ncol + 1);

    // Span positions of the blade of the first line (blade 1 without lines or for a blade
    // that the rotor does not have).
    table.STRING[0] = "Radius_s";
    if (t.rotor && t.nrows > 0) {
        // The span column follows the first line's blade alone; lines for other blades share it,
        // even where their sections lie elsewhere.
        int b = ncol > 0 ? select_blade(*t.rotor, block.SENSOR.front().PARAMS[1]) : 1;
        if (b == 0) b = 1;
        const int n = rows_of(t, b);
        const aero::aero_blade_type& blade = t.rotor->BLADE[static_cast<std::size_t>(b - 1)];
        for (int r = 0; r < n; ++r) table.DAT(r, 0) = blade.SEC[static_cast<std::size_t>(r)].S;
    }
    // Column 0 holds the span, so the sensor at index j - 1 fills column j.
    for (int j = 1; j <= ncol; ++j) fill_column(t, block.SENSOR[static_cast<std::size_t>(j - 1)], j, table);
}

}  // namespace ardvane::aero_output
