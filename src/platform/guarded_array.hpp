#pragma once
// Value arrays handed to plug-in libraries whose size the input declares.
//
// A library is compiled with its own idea of how many values it writes; when the input
// declares fewer, the library writes past the array. Behind the declared values lies a guard
// band of GUARD_VALUES values holding a sentinel; the caller checks the band after every call,
// so that a library that wrote past the declared size is stopped before any value it wrote
// there is read, and no other memory of the program is touched (a library that writes more
// than GUARD_VALUES too many is beyond help).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace ardvane::platform {

inline constexpr int GUARD_VALUES = 1024;

template <class T>
class guarded_array {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, float>);

public:
    // No declared value: the guard band alone, so that a library handed an array whose size
    // was never declared still writes into the band.
    guarded_array() { allocate(0); }
    // n declared values (n >= 0), all zero, then the guard band.
    void allocate(int n) {
        n_ = n < 0 ? 0 : n;
        values_.assign(static_cast<std::size_t>(n_) + GUARD_VALUES, T{});
        std::memcpy(values_.data() + n_, band().data(), sizeof(T) * GUARD_VALUES);
    }
    // The declared values.
    int size() const { return n_; }
    bool empty() const { return n_ == 0; }
    T* data() { return values_.data(); }
    const T* data() const { return values_.data(); }
    T& operator[](std::size_t k) { return values_[k]; }
    const T& operator[](std::size_t k) const { return values_[k]; }
    std::span<T> values() { return {values_.data(), static_cast<std::size_t>(n_)}; }
    std::span<const T> values() const { return {values_.data(), static_cast<std::size_t>(n_)}; }

    // True while nothing was written past the declared values.
    bool intact() const {
        return std::memcmp(values_.data() + n_, band().data(), sizeof(T) * GUARD_VALUES) == 0;
    }
    // Values written counting from the first: 1 + the position of the last guard value that
    // changed, or the declared size when the band is intact.
    int written_extent() const {
        for (int k = GUARD_VALUES - 1; k >= 0; --k) {
            if (std::memcmp(values_.data() + n_ + k, band().data() + k, sizeof(T)) != 0) return n_ + k + 1;
        }
        return n_;
    }

private:
    // The sentinel: a quiet NaN with a payload no computation produces.
    static const std::array<T, GUARD_VALUES>& band() {
        static const std::array<T, GUARD_VALUES> b = [] {
            std::array<T, GUARD_VALUES> a{};
            if constexpr (std::is_same_v<T, double>) {
                const std::uint64_t bits = 0x7FF8DEADBEEF5A5AULL;
                for (T& v : a) std::memcpy(&v, &bits, sizeof v);
            } else {
                const std::uint32_t bits = 0x7FDEAD5AU;
                for (T& v : a) std::memcpy(&v, &bits, sizeof v);
            }
            return a;
        }();
        return b;
    }

    std::vector<T> values_;
    int n_ = 0;
};

}  // namespace ardvane::platform
