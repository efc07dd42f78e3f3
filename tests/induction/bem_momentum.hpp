#pragma once
// Blade-element momentum theory solved on its own, by bisection, for the rigid rotor of
// rigid_rotor.hpp with constant-lift sections: the reference of the momentum induction.
#include <algorithm>
#include <cmath>
#include <vector>

namespace ardvane::testing::bem_momentum {

constexpr double kPi = 3.141592653589793;

// The rotor of the checks: B = 2, 8 sections out to R = 20 m, V = 10 m/s, Omega = 3 rad/s, in
// air of 1.225 kg/m^3 (the induction factors do not depend on the density, the loads do).
struct Operating {
    int B = 2;
    double chord = 0.3, cl = 1.0, R = 20.0, V = 10.0, omega = 3.0;
    bool tiploss = false;
    double density = 1.225;
};

inline std::vector<double> radii() {
    std::vector<double> r;
    for (int k = 1; k <= 8; ++k) r.push_back(2.5 * k);
    return r;
}

// Root of f on [lo, hi] (f(lo) < 0 < f(hi)) by bisection.
template <class F>
double bisect(F f, double lo, double hi) {
    for (int n = 0; n < 200 && hi - lo > 1e-16; ++n) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) < 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// Axial and tangential factors at radius r from the blade-element loads and momentum: W and
// the inflow angle from V(1 - a) and Omega r (1 + a'); CT and CQ of the constant lift; Prandtl's
// factor on CT when asked; a from the default a-CT cubic and a' from the torque balance.
struct Solution {
    double a = 0.0, ap = 0.0, CT = 0.0;
};
inline Solution momentum(const Operating& o, double r) {
    const auto loads = [&](double a, double ap, double& CT, double& CQ) {
        const double ax = o.V * (1 - a), tan = o.omega * r * (1 + ap);
        const double W2 = ax * ax + tan * tan, phi = std::atan2(ax, tan);
        // Chord and lift are held in single precision by the profile table.
        const double k = o.B * double(float(o.chord)) * W2 * double(float(o.cl)) / (o.V * o.V * 2 * kPi * r);
        CT = k * std::cos(phi);
        CQ = k * std::sin(phi);
        if (o.tiploss) {
            const double x = std::min(r / o.R, 0.9999999);
            CT /= std::max(2 / kPi * std::acos(std::exp(-o.B * (1 - x) / (2 * x * std::sin(phi)))), 0.001);
        }
    };
    const auto tangential = [&](double a) {
        return bisect([&](double ap) {
            double CT = 0, CQ = 0;
            loads(a, ap, CT, CQ);
            return ap - CQ * o.V / (4 * o.omega * r * (1 - a));
        }, 0.0, 1.0);
    };
    Solution s;
    s.a = bisect([&](double a) {
        double CT = 0, CQ = 0;
        loads(a, tangential(a), CT, CQ);
        return a - (0.246 * CT + 0.0586 * CT * CT + 0.0883 * CT * CT * CT);
    }, 0.0, 0.6);
    s.ap = tangential(s.a);
    double CQ = 0;
    loads(s.a, s.ap, s.CT, CQ);
    return s;
}

}  // namespace ardvane::testing::bem_momentum
