#pragma once
// Double-precision machine constants and pi for the numerical library.

namespace ardvane::numlib {

// i = 1: smallest positive normalised number; 2: largest finite number; 3: smallest relative
// spacing 2^-53; 4: largest relative spacing 2^-52; 5: log10(2). Any other i prints
// " D1MACH - I OUT OF BOUNDS" with i on the standard output and stops the run with code 1.
double D1MACH(int i);

// 3.141592653589793.
double NUMLIB_PI();

}  // namespace ardvane::numlib
