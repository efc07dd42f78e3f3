/*
 * Turns `aero` lines of an output block into sensor records and evaluates them on the first rotor
 * at output time. AERO_OUTPUT checks keyword and numbers, appends a line record to the shared
 * state and takes one sensor position per channel. The first of these positions carries KIND and
 * ISTATE, which lead AERO_CALC_OUTPUT back to the line record. The evaluation itself is picked
 * from a function table, indexed by keyword code and filled at its first use, and it leaves its
 * results in the line's channels for the output driver.
 */
#include "aero_output/aero_output.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"

namespace ardvane::aero_output {

namespace {

// Row k belongs to code k + 1, so a new keyword takes the same place here and in the enumeration:
// "cl" is the tenth row and has code 10. The number beside the word is how many numbers
// AERO_OUTPUT asks for.
constexpr std::array<keyword_entry, KW_COUNT> keywords = {{
    {"time", 0},
    {"azimuth", 1},
    {"omega", 0},
    {"vrel", 2},
    {"vrel_3d", 2},
    {"alfa", 2},
    {"alfadot", 2},
    {"sideslip", 2},
    {"actuatordiskload", 2},
    {"cl", 2},
    {"cd", 2},
    {"cm", 2},
    {"lift", 2},
    {"drag", 2},
    {"moment", 2},
    {"secforce", 3},
    {"secmoment", 3},
    {"int_force", 4},
    {"int_moment", 4},
    {"torque", 0},
    {"power", 0},
    {"thrust", 0},
    {"position", 4},
    {"rotation", 4},
    {"rotation_e", 4},
    {"velocity", 4},
    {"acceleration", 4},
    {"tors_ang", 2},
    {"tors_e", 2},
    {"windspeed", 4},
    {"windspeed_boom", 4},
    {"induc", 4},
    {"induc_sector_ct", 2},
    {"induc_sector_cq", 2},
    {"induc_sector_a", 2},
    {"induc_sector_am", 2},
    {"induc_a_norm", 0},
    {"induc_am_norm", 1},
    {"inflow_angle", 2},
    {"dcldalfa", 2},
    {"dcddalfa", 2},
    {"beta", 2},
    {"gamma", 2},
    {"lambda", 0},
    {"grid_radius_nd", 1},
    {"grid_all_ct", 1},
    {"grid_all_wsp", 2},
    {"grid_all_induc_u", 1},
    {"spinner_lidar", 9},
    {"vawt_induc_x", 2},
    {"vawt_induc_y", 2},
}};

// The table is filled at its first use (the family registrations go through
// keyword_evaluator, hence the flag set before they run); every keyword has its evaluation.
std::array<keyword_eval_fn, KW_COUNT + 1>& evaluators() {
    // Indexed by the code itself, hence one slot more than there are keywords; slot 0 stays null
    // and the check below starts at 1.
    static std::array<keyword_eval_fn, KW_COUNT + 1> table{};
    static bool filled = false;
    if (!filled) {
        filled = true;
        register_keyword_evaluators();
        for (int k = 1; k <= KW_COUNT; ++k)
            if (!table[static_cast<std::size_t>(k)])
                throw std::logic_error(core::cat("aero sensor keyword ", keyword(k).word, " has no evaluation"));
    }
    return table;
}

// Channels of a line from its keyword and numbers; 0 when a count asks for none. A grid line
// takes exactly the positions its evaluation writes: three per grid point for the wind speed
// in three components (switch 1), two per grid point otherwise.
int channel_count(int kind, const std::array<double, core::SENSOR_WORDS + 1>& p) {
    switch (kind) {
    case KW_GRID_RADIUS_ND:
    case KW_GRID_ALL_CT:
    case KW_GRID_ALL_INDUC_U:
        return std::max(core::trunc_int(p[1]), 0);
    case KW_GRID_ALL_WSP: {
        const int n = std::max(core::trunc_int(p[1]), 0);
        // With 10 grid points, switch 1 gives 30 channels and another switch value 20. A negative
        // count was raised to 0 above, so the result is 0 and AERO_OUTPUT rejects the line.
        return core::trunc_int(p[2]) == 1 ? 3 * n : 2 * n;
    }
    case KW_WINDSPEED_BOOM:
    case KW_SPINNER_LIDAR:
        return 3;
    default:
        return 1;
    }
}

}  // namespace

// The code is not checked: 0, the answer of keyword_code for an unknown word, must be sorted out
// before calling.
const keyword_entry& keyword(int code) { return keywords[static_cast<std::size_t>(code - 1)]; }

int keyword_code(std::string_view word) {
    for (std::size_t k = 0; k < keywords.size(); ++k) {
        if (keywords[k].word == word) return static_cast<int>(k) + 1;
    }
    return 0;
}

// Returns a reference because the registrations store their functions through it.
keyword_eval_fn& keyword_evaluator(int code) { return evaluators()[static_cast<std::size_t>(code)]; }

AeroOutputState& aero_output_state() {
    static AeroOutputState s;
    return s;
}

void reset_aero_output_state() { aero_output_state() = AeroOutputState{}; }

void register_keyword_evaluators() {
    register_rotor_sensors();
    register_section_sensors();
    register_vector_sensors();
    register_wind_probes();
    register_induction_sensors();
}

void AERO_OUTPUT(const core::words_type& words, core::masterfile_type& mf, core::output_type& output) {
    core::INC_OUTPUT_SENSOR(output, 1);
    const int first = output.NSENSOR();
    core::sensor_type& s = output.SENSOR[static_cast<std::size_t>(first - 1)];
    s.WORDS[1] = core::sensor_word(words, 1);
    // Takes back the one record added above. It must run before further positions are reserved and
    // before a line record is appended, which is why the checks all come first.
    auto neglect = [&] {
        core::error_in_command_line(mf);
        core::message("Output sensor neglected");
        core::DECR_OUTPUT_SENSOR(output, 1);
    };
    const int kind = keyword_code(words.word[2]);
    if (kind == 0) return neglect();
    int status = 0;
    core::GET_PARAMETERS(words, 3, keyword(kind).numbers, &s.PARAMS[1], status);
    if (status == -1) return neglect();
    const int n = channel_count(kind, s.PARAMS);
    // A count below one would hold a position that no channel fills.
    if (n < 1) return neglect();

    s.WORDS[2] = core::sensor_word(words, 2);
    s.KIND = kind;
    AeroOutputState& st = aero_output_state();
    aero_sensor_line& line = st.lines.emplace_back();
    line.kind = kind;
    line.n = n;
    if (kind == KW_ACCELERATION) st.section_accelerations = true;
    line.ch.resize(static_cast<std::size_t>(n));
    // The new line is the last in the deque, so its 1-based number equals the size; 0 can then
    // mean that a sensor has no line.
    s.ISTATE = static_cast<int>(st.lines.size());
    // Reserved after the sensor record has been filled: `s` refers into the list.
    core::INC_OUTPUT_SENSOR(output, n - 1);
}

void AERO_CALC_OUTPUT(core::output_mode mode, core::output_type& output, bool /*first_iteration*/) {
    aero::AeroState& as = aero::aero_state();
    if (!as.ROTORS_GL || as.ROTORS_GL->ROTOR.empty() || !as.AEINPS_GL || as.AEINPS_GL->AEINP.empty()) return;
    aero::aero_rotor_type& rotor = as.ROTORS_GL->ROTOR.front();
    const aero::aero_input_type& input = as.AEINPS_GL->AEINP.front();
    AeroOutputState& st = aero_output_state();
    // Values shared between sensors belong to one pass; clearing them here makes the first sensor
    // that needs the hub moment find it anew.
    st.lidar_v = 0.0;
    st.hub_moment_ready = false;
    const int count = output.NSENSOR();
    for (int i = 1; i <= count;) {
        const core::sensor_type& s = output.SENSOR[static_cast<std::size_t>(i - 1)];
        // The list also holds sensors of other owners. `aero_mr` sensors use the same keyword
        // codes, so the owner word has to be compared as well as the ranges.
        if (s.KIND < 1 || s.KIND > KW_COUNT || s.ISTATE < 1 || s.ISTATE > static_cast<int>(st.lines.size()) ||
            s.WORDS[1] != "aero") {
            ++i;
            continue;
        }
        aero_sensor_line& line = st.lines[static_cast<std::size_t>(s.ISTATE - 1)];
        const eval_context ctx{rotor, input, s};
        keyword_evaluator(line.kind)(line, ctx);
        // Set after the call, because an evaluation that sees false also makes the texts and
        // chooses the section.
        line.ready = true;
        // Never past the positions of the line, whatever the list holds behind it.
        const int n = std::min(line.n, count - i + 1);
        for (int k = 0; k < n; ++k) {
            // An excluded channel is still computed and keeps its position; it is just not handed
            // on.
            if (!output.SENSOR[static_cast<std::size_t>(i - 1 + k)].ONLY_EXCL)
                core::PUT_OUTPUT(i + k, line.ch[static_cast<std::size_t>(k)], mode, output);
        }
        // Steps over the line's own positions: three channels starting at position 4 lead on to
        // position 7. The lower bound of 1 keeps the loop moving.
        i += std::max(n, 1);
    }
    st.hub_moment_ready = false;
}

}  // namespace ardvane::aero_output
