#include "topology/input_util.hpp"

#include <cmath>
#include <limits>

#include "core/messages.hpp"

namespace ardvane::topology {

void command_line_error(const core::masterfile_type& mf) {
    core::msg("*** ERROR ***  in command line ", mf.line_number, " Masterfile name: ", mf.filename);
}

static int clamp_int(double x) {
    if (std::isnan(x)) return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (x <= lo) return std::numeric_limits<int>::min();
    if (x >= hi) return std::numeric_limits<int>::max();
    return static_cast<int>(x);
}

int trunc_int(double x) { return clamp_int(std::trunc(x)); }

int round_int(double x) { return clamp_int(std::round(x)); }

bool read_numbers(const core::words_type& w, int first, int count, double* values) {
    int status = 0;
    core::GET_PARAMETERS(w, first, count, values, status);
    return status != -1;
}

}  // namespace ardvane::topology
