#pragma once
// WAMIT-format files for the wave-body tests, written from closed-form coefficients, and the
// check of a refused input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/common/stop_rule.hpp"

namespace pelagor_test {

constexpr double PI = 3.141592653589793;

// One row of a ".1" file: PER I J A [B] (B written for PER > 0 only).
struct RadRow {
    double per;
    int i, j;
    double a, b = 0.0;
};

// One row of a ".3" file: PER BETA I MOD PHA RE IM.
struct ExcRow {
    double per, beta;
    int i;
    double re, im;
};

// `work` stops with the plug-in error `message` (`what` names the case in a failure).
template <class F>
void expect_refused(F&& work, const std::string& message, const std::string& what) {
    try {
        work();
        ADD_FAILURE() << "accepted: " << what;
    } catch (const ardvane::plugins::plugin_error& e) {
        EXPECT_EQ(std::string(e.what()), message) << what;
    }
}

// The kernel of a dump file: its frequency count, lag grid and values (empty when the file
// cannot be read whole).
struct DumpedKernel {
    std::int32_t nfreq = 0, ntau = 0;
    std::vector<double> tau, irf;
};
inline DumpedKernel read_dump(const std::filesystem::path& file) {
    DumpedKernel k;
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(&k.nfreq), 4);
    in.seekg(4 + 24 * static_cast<std::streamoff>(k.nfreq));
    in.read(reinterpret_cast<char*>(&k.ntau), 4);
    if (!in || k.ntau < 0) return {};
    k.tau.resize(static_cast<std::size_t>(k.ntau));
    k.irf.resize(static_cast<std::size_t>(k.ntau));
    in.read(reinterpret_cast<char*>(k.tau.data()), 8 * static_cast<std::streamsize>(k.ntau));
    in.read(reinterpret_cast<char*>(k.irf.data()), 8 * static_cast<std::streamsize>(k.ntau));
    if (!in || in.peek() != std::ifstream::traits_type::eof()) return {};
    return k;
}

inline std::string number(double v) {
    char s[40];
    std::snprintf(s, sizeof s, "%.16E", v);
    return s;
}

inline void write_radiation(const std::filesystem::path& file, const std::vector<RadRow>& rows) {
    std::ofstream out(file);
    for (const RadRow& r : rows) {
        out << "  " << number(r.per) << "  " << r.i << "  " << r.j << "  " << number(r.a);
        if (r.per > 0.0) out << "  " << number(r.b);
        out << "\n";
    }
}

inline void write_excitation(const std::filesystem::path& file, const std::vector<ExcRow>& rows) {
    std::ofstream out(file);
    for (const ExcRow& r : rows)
        out << number(r.per) << " " << number(r.beta) << " " << r.i << " " << number(std::hypot(r.re, r.im)) << " "
            << number(std::atan2(r.im, r.re) * 180.0 / PI) << " " << number(r.re) << " " << number(r.im) << "\n";
}

// A velocity kernel of known memory, K(t) = k0 (1 - a t) e^(-a t), whose added mass and damping
// are A(w) = A_inf + k0 (a^2 - w^2)/(a^2 + w^2)^2 and B(w) = 2 k0 a w^2/(a^2 + w^2)^2 (rho = 1):
// the rows of pair (i, j), A_bar = A and B_bar = B/w every 0.05 rad/s on 0.05 .. 20 rad/s, with
// the zero-frequency row A_inf + k0/a^2 and the infinite-frequency row A_inf.
struct KnownMemory {
    double k0 = 100.0, a = 0.5, ainf = 1000.0;
    double A(double w) const { return ainf + k0 * (a * a - w * w) / std::pow(a * a + w * w, 2); }
    double B(double w) const { return 2.0 * k0 * a * w * w / std::pow(a * a + w * w, 2); }
    std::vector<RadRow> rows(int i, int j) const {
        std::vector<RadRow> r = {{-1.0, i, j, ainf + k0 / (a * a)}, {0.0, i, j, ainf}};
        for (int n = 1; n <= 400; ++n) {
            const double w = 0.05 * n;
            r.push_back({2.0 * PI / w, i, j, A(w), B(w) / w});
        }
        return r;
    }
};

// Excitation of a delayed, smooth pulse: X(w) = X0 e^(-(w/2)^2) e^(-i w t0), the rows of every
// mode in `modes` for each heading, every 0.05 rad/s on 0.05 .. 8 rad/s (periods descending),
// grouped by period and then by heading.
struct DelayedExcitation {
    double X0 = 2.0, t0 = -1.5;
    std::vector<ExcRow> rows(const std::vector<double>& headings, const std::vector<int>& modes,
                             const std::vector<double>& scale = {}) const {
        std::vector<ExcRow> r;
        for (int n = 1; n <= 160; ++n) {
            const double w = 0.05 * n, m = X0 * std::exp(-(w / 2) * (w / 2));
            for (std::size_t h = 0; h < headings.size(); ++h)
                for (int i : modes) {
                    const double s = scale.empty() ? 1.0 : scale[h];
                    r.push_back({2.0 * PI / w, headings[h], i, s * m * std::cos(w * t0), -s * m * std::sin(w * t0)});
                }
        }
        return r;
    }
};

}  // namespace pelagor_test
