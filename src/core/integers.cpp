/*
 * Converts real input numbers to int without leaving its range, and refuses counts that would size
 * too large an array.
 */
#include "core/integers.hpp"

#include <cmath>
#include <limits>

#include "core/messages.hpp"
#include "core/stop.hpp"

namespace ardvane::core {

namespace {
int clamp_int(double x) {
    if (std::isnan(x)) return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // Both int limits are exact in double, so the cast below sees only values that int can hold.
    if (x <= lo) return std::numeric_limits<int>::min();
    if (x >= hi) return std::numeric_limits<int>::max();
    return static_cast<int>(x);
}
}  // namespace

int trunc_int(double x) { return clamp_int(std::trunc(x)); }

int round_int(double x) { return clamp_int(std::round(x)); }

void check_input_count(double count, std::size_t bytes_each, std::string_view what) {
    const double bytes = count * static_cast<double>(bytes_each);
    // NaN fails this comparison and so reaches the throw. With 8-byte values, 134217728 of them
    // make exactly 1 GiB and still pass.
    if (bytes <= MAX_INPUT_ARRAY_BYTES) return;
    throw StopRun{1, cat("*** ERROR *** ", what, " ", count, ": an array of that many values (",
                         bytes_each, " bytes each) would exceed the limit of ",
                         MAX_INPUT_ARRAY_BYTES / (1024.0 * 1024.0 * 1024.0), " GiB for one array of the model")};
}

}  // namespace ardvane::core
