#pragma once
// Output sensors of a named aerodynamic rotor (owner word `aero_mr`):
//     aero_mr <keyword> <rotor name> <numbers> ;
// The keywords are a subset of the `aero` family's and are evaluated by the same keyword
// evaluations, on the rotor that the line names instead of the first rotor. What differs is
// settled here: the rotor and its aerodynamic input are looked up by name (once, at the
// sensor's first evaluation), angles use 180/pi in double precision, power uses the rotor
// speed's magnitude, and the channels of a blade the rotor lacks carry this family's texts.
#include <deque>
#include <string>

#include "aero/aero.hpp"
#include "aero_output/aero_output.hpp"
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::aero_output {

// Degrees per radian of this family: 180/pi in double precision.
inline constexpr double MR_DEG_PER_RAD = 57.29577951308232;

// One accepted `aero_mr` line.
struct aero_mr_line {
    aero_sensor_line line;                    // channels, texts and section choice
    std::string rotor_name;                   // as written (trimmed)
    bool resolved = false;                    // rotor looked up
    aero::aero_rotor_type* rotor = nullptr;   // null: no rotor bears the name
    aero::aero_input_type* input = nullptr;   // the rotor's aerodynamic input, when found
    std::string missing;                      // message repeated at every evaluation, if any
};

struct AeroMrState {
    std::deque<aero_mr_line> lines;  // sensors refer to them by ISTATE (1-based)
};
AeroMrState& aero_mr_state();
void reset_aero_mr_state();

// The keyword code of an `aero_mr` keyword (the `aero` family's code); 0 when the word is not
// one of this family's keywords.
int aero_mr_keyword_code(std::string_view word);

// Reads a sensor line of an `output` block.
void AERO_OUTPUT_MR(const core::words_type& words, core::masterfile_type& mf, core::output_type& output);
// Evaluates the block's aero_mr sensors, each on the rotor it names, and hands their channels on.
void AERO_CALC_OUTPUT_MR(core::output_mode mode, core::output_type& output, bool first_iteration);

}  // namespace ardvane::aero_output
