#pragma once
// Work-storage and copy helpers shared by the numerical library's modules (internal).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "numlib/numlib_state.hpp"

namespace ardvane::numlib::detail {

// The data of v, grown to at least `size` elements (never below one).
template <class T>
T* grow(std::vector<T>& v, long size) {
    if (size < 1) size = 1;
    if (v.size() < static_cast<std::size_t>(size)) v.resize(static_cast<std::size_t>(size));
    return v.data();
}

// Copies the leading m rows of n columns; nothing when src and dst are the same array with the
// same leading dimension, or when a leading dimension is below m (never out of bounds).
template <class T>
void copy_columns(int m, int n, const T* src, int lds, T* dst, int ldd) {
    if (m <= 0 || n <= 0) return;
    if (lds < m || ldd < m) return;
    if (src == dst && lds == ldd) return;
    for (int j = 0; j < n; ++j) {
        std::memmove(dst + static_cast<long>(j) * ldd, src + static_cast<long>(j) * lds,
                     static_cast<std::size_t>(m) * sizeof(T));
    }
}

template <class T>
void copy_vector(int n, const T* b, T* x) {
    if (n > 0 && b != x) std::memmove(x, b, static_cast<std::size_t>(n) * sizeof(T));
}

// A leading dimension of an input matrix below its row count is an illegal argument: the
// status becomes -3 (the position of lda in the argument list) and the caller returns.
inline bool illegal_ld(int ld, int rows) {
    if (ld >= std::max(1, rows)) return false;
    numlib_state().NUMLIB_STATUS = -3;
    return true;
}

// Strict weak order for sorting values that may hold NaN: NaN after every number.
inline bool less_nan_last(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}
inline bool greater_nan_last(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a > b;
}

}  // namespace ardvane::numlib::detail
