#pragma once
// Profile tables built from analytic polars for the dynamic-stall tests.
#include <functional>
#include <memory>

#include "aero/aero.hpp"

namespace ardvane::testing {

inline constexpr double kPolarPi = 3.141592653589793;

// A profile table whose coefficients are cl(a), cd(a), cm(a) at every grid angle a [rad];
// cd 0.01 and cm -0.05 when not given.
inline std::unique_ptr<aero::profile_table_type> polar_table(float chord, const std::function<double(double)>& cl,
                                                             const std::function<double(double)>& cd = nullptr,
                                                             const std::function<double(double)>& cm = nullptr) {
    auto t = std::make_unique<aero::profile_table_type>();
    t->CHORD = chord;
    for (int i = 0; i < t->NALFA; ++i) {
        const double a = i * t->DALFA - kPolarPi;
        t->CL.push_back(static_cast<float>(cl(a)));
        t->CD.push_back(static_cast<float>(cd ? cd(a) : 0.01));
        t->CM.push_back(static_cast<float>(cm ? cm(a) : -0.05));
    }
    return t;
}

// Piecewise-linear static polar through (-180, 0), (-40, -0.8), (-15, -1.345), (15, 1.945),
// (40, 0.8), (180, 0) degrees: lift slope 2 pi and cl(0) = 0.3 between +-15 deg.
inline double stalling_polar(double a) {
    constexpr double deg = kPolarPi / 180.0;
    const double x[] = {-180, -40, -15, 15, 40, 180},
                 y[] = {0, -0.8, 0.3 - 2 * kPolarPi * 15 * deg, 0.3 + 2 * kPolarPi * 15 * deg, 0.8, 0};
    const double d = a / deg;
    for (int i = 0; i < 5; ++i)
        if (d <= x[i + 1]) return y[i] + (y[i + 1] - y[i]) * (d - x[i]) / (x[i + 1] - x[i]);
    return 0.0;
}

}  // namespace ardvane::testing
