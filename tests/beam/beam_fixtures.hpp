#pragma once
// Small section fixtures shared by the beam element tests.
#include "beam/section.hpp"

namespace ardvane::beam::testing {

// An isotropic section in element axes (steel-like numbers, round for readability).
struct Props {
    double E = 2.1e11, G = 8.1e10;
    double A = 0.01, Ix = 2.0e-5, Iy = 3.0e-5, K = 4.0e-5;
    double kx = 0.5, ky = 0.6;
    double xsc = 0.0, ysc = 0.0;
    double m = 80.0, xcg = 0.0, ycg = 0.0, ri_x = 0.05, ri_y = 0.06;
};

inline section_type make_section(const Props& p) {
    section_type s{};
    s[sec::M] = p.m;
    s[sec::X_CG] = p.xcg;
    s[sec::Y_CG] = p.ycg;
    s[sec::RI_X] = p.ri_x;
    s[sec::RI_Y] = p.ri_y;
    s[sec::XSC] = p.xsc;
    s[sec::YSC] = p.ysc;
    s[sec::EMOD] = p.E;
    s[sec::GMOD] = p.G;
    s[sec::IX] = p.Ix;
    s[sec::IY] = p.Iy;
    s[sec::IZ] = p.K;
    s[sec::KX] = p.kx;
    s[sec::KY] = p.ky;
    s[sec::AREA] = p.A;
    return s;
}

}  // namespace ardvane::beam::testing
