#include "numlib/numlib_state.hpp"

#include <cstddef>

// LAPACK's error handler for illegal arguments. The reference one prints and stops the
// program; here the routine just returns with its negative INFO, which the library reports
// through NUMLIB_STATUS.
extern "C" void xerbla_(const char* /*srname*/, const int* /*info*/, std::size_t /*len*/) {}

namespace ardvane::numlib {

NumlibState& numlib_state() {
    static NumlibState state;
    return state;
}

void reset_numlib_state() { numlib_state() = NumlibState{}; }

}  // namespace ardvane::numlib
