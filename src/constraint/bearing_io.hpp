#pragma once
// Bearing output sensors and controller actions: the `constraint` owner of output sensor
// lines and of controller action lines.
//
// Sensor lines (in `output` blocks and controller sensor lists):
//   constraint bearingN        name mode        [only n] [# label] ;
//   constraint bearingN_offset name mode offset [only n] [# label] ;
// Each line takes two consecutive sensor slots, the angle and the speed channel of the
// pitch sensor `name` (a bearing's name; name_r1 / name_r2 of a cardan joint). Modes:
//   1 rad in [-pi, pi) and rad/s     2 deg in [0, 360) and rpm      3 deg in [0, 360) and rad/s
//   4 deg in [-180, 180) and rad/s   5 deg in [-180, 180) and deg/s
// The offset (deg) is added to the angle. A line that cannot be read keeps its two slots,
// written as empty channels, so that the channels after it keep their positions.
//
// Action lines (controller action lists):
//   constraint bearing2 angle|angle_deg name ;   sets the prescribed angle (rad or deg)
//   constraint bearing3 omegas name ;            sets the prescribed speed (rad/s)
// A line that cannot be read keeps an inert entry, so that later actions keep their
// controller outputs.
#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::constraint {

// Sensor owner `constraint` (registered in sim/registry.cpp).
void CONSTRAINT_OUTPUT_DEF(const core::words_type& words, core::masterfile_type& mf,
                           core::output_type& output);
void CONSTRAINT_OUTPUT_CALC(core::output_mode mode, core::output_type& output, bool first_iteration);

// Kind N = 1 .. 5: appends the line's two slots.
void BEARING_OUTPUT_DEF(int kind, const core::words_type& words, core::masterfile_type& mf,
                        core::output_type& output, bool with_offset);
// Writes the channels of the line whose first slot is i (1-based) and moves i past its slots.
void BEARING_OUTPUT_CALC(int kind, int& i, core::output_mode mode, core::output_type& output);

// Action owner `constraint` (registered in sim/registry.cpp).
void CONSTRAINT_ACTION_DEF(const core::words_type& words, core::masterfile_type& mf,
                           core::action_list_type& actions);
void CONSTRAINT_ACTION_CALC(int k, core::action_list_type& actions, double value);

void BEARING2_ACTION_DEF(const core::words_type& words, core::masterfile_type& mf,
                         core::action_list_type& actions);
void BEARING3_ACTION_DEF(const core::words_type& words, core::masterfile_type& mf,
                         core::action_list_type& actions);
void BEARING2_ACTION_CALC(int k, core::action_list_type& actions, double value);
void BEARING3_ACTION_CALC(int k, core::action_list_type& actions, double value);

}  // namespace ardvane::constraint
