/*
 * Stateless lookups of double-precision constants, taken from std::numeric_limits where possible;
 * a bad index throws StopRun, so no value is returned.
 */
#include "numlib/machine_constants.hpp"

#include <cmath>
#include <limits>

#include "core/messages.hpp"
#include "core/stop.hpp"

namespace ardvane::numlib {

double D1MACH(int i) {
    using lim = std::numeric_limits<double>;
    // epsilon() is the gap from 1 to the next double, 2^-52, so case 3 halves it to 2^-53.
    switch (i) {
        case 1: return lim::min();
        case 2: return lim::max();
        case 3: return lim::epsilon() / 2.0;
        case 4: return lim::epsilon();
        case 5: return std::log10(2.0);
        default:
            core::stdout_msg(" D1MACH - I OUT OF BOUNDS ", i);
            throw StopRun{1, ""};
    }
}

double NUMLIB_PI() { return 3.141592653589793; }

}  // namespace ardvane::numlib
