#include "core/integers.hpp"

#include <cmath>
#include <limits>

namespace ardvane::core {

namespace {
int clamp_int(double x) {
    if (std::isnan(x)) return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (x <= lo) return std::numeric_limits<int>::min();
    if (x >= hi) return std::numeric_limits<int>::max();
    return static_cast<int>(x);
}
}  // namespace

int trunc_int(double x) { return clamp_int(std::trunc(x)); }

int round_int(double x) { return clamp_int(std::round(x)); }

}  // namespace ardvane::core
