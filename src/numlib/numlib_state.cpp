#include "numlib/numlib_state.hpp"

namespace ardvane::numlib {

NumlibState& numlib_state() {
    static NumlibState state;
    return state;
}

void reset_numlib_state() { numlib_state() = NumlibState{}; }

}  // namespace ardvane::numlib
