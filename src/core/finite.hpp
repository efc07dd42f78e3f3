#pragma once
// Finiteness tests of the arrays that plug-in libraries hand back into the time step. The tests
// of a whole array have no branch per value and run in vector registers, so that they cost next
// to nothing where they guard the hot path; the search for the entry to name runs only once a
// test has failed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ardvane::core {

// True when none of the n values is NaN or infinite: those, and only those, have every bit of
// the exponent set.
inline bool all_finite(const double* x, std::size_t n) {
    constexpr std::uint64_t exponent = 0x7ff0000000000000ull;
    std::uint64_t bad = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        bad |= (bits & exponent) == exponent ? ~std::uint64_t{0} : 0;
    }
    return bad == 0;
}

// The quicker test for long arrays (under a third of the instructions): true when the sum of
// the n values is finite. A NaN or an infinity always makes the sum NaN or infinite; finite
// values of the order of the largest double may do so too, so a caller whose test fails looks
// for the value with first_non_finite and carries on when there is none.
inline bool sum_finite(const double* x, std::size_t n) {
    // Sixteen partial sums, which the compiler keeps in four vector registers.
    double part[16] = {};
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (int k = 0; k < 16; ++k) part[k] += x[i + k];
    double sum = 0.0;
    for (; i < n; ++i) sum += x[i];
    for (double p : part) sum += p;
    return std::isfinite(sum);
}

// Index of the first value that is NaN or infinite; n when all are finite.
inline std::size_t first_non_finite(const double* x, std::size_t n) {
    std::size_t i = 0;
    while (i < n && std::isfinite(x[i])) ++i;
    return i;
}

}  // namespace ardvane::core
