#pragma once
// The wake-deficit run as the wind field's wake meandering asks for it, through files in the
// working folder: the parameter file "wake-vel-inparam.dat" (the initial-deficit file's name,
// k2, k1, ti, the last position, the file's radius and velocity columns, dx, dr, the output
// positions and channels, one value a line with a comment behind it) and the initial-deficit
// file in; the captured profiles, one numbered file "u-deriv-r.dat<i>" per position (a header
// "#" and the point count in 10 columns, then a row of the channels per radial point),
// "u-deriv-r.dat" (all profiles side by side, written last of the profiles), "u-func-x.dat"
// (the 17 values of every step) and "average-u.dat" (x, Ubar, F2, F1 of every step) out.
// Numbers are written in free format with 17 significant digits.
#include "plugins/dravik/wake_deficit.hpp"

namespace ardvane::dravik {

inline constexpr const char* PARAMETER_FILE = "wake-vel-inparam.dat";
inline constexpr const char* RESULT_FILE = "u-deriv-r.dat";
inline constexpr const char* STEP_FILE = "u-func-x.dat";
inline constexpr const char* AVERAGE_FILE = "average-u.dat";

// Reads the parameter file. A file that cannot be opened, ends early or holds something else
// where a number is due, and counts or channels out of their ranges stop with an error.
void DRAVIK_READ_PARAMETERS(wake_deficit_params_type& p);

// Reads the initial profile: up to 600 rows of `deficit_column` values, the radius and the
// velocity in their columns; a row whose first value is negative is skipped and starts the
// table anew. Each stored row is echoed on the console. A missing or unreadable file, or one
// without a stored row, stops with an error.
void DRAVIK_READ_INITIAL_DEFICIT(DravikState& s);

// One whole run: parameters, initial profile, march, result files. Every refusal comes before
// the first result file is created.
void DRAVIK_WAKE_MAIN();

}  // namespace ardvane::dravik
