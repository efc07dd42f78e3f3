#pragma once
// Small section fixtures shared by the beam element tests.
#include "beam/section.hpp"

#include <vector>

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

// A general rotation matrix, for elements that do not lie along the body axes.
inline Mat3 some_rotation() {
    return (Eigen::AngleAxisd(-0.3, Vec3::UnitZ()) * Eigen::AngleAxisd(0.8, Vec3::UnitX()) *
            Eigen::AngleAxisd(0.5, Vec3::UnitY()))
        .toRotationMatrix();
}

// The six rigid-body motions of a two-node element of length L on its z axis (element axes).
inline std::vector<Vec12> rigid_modes(double L) {
    std::vector<Vec12> modes;
    for (int d = 0; d < 3; ++d) {  // translations
        Vec12 q = Vec12::Zero();
        q(d) = q(6 + d) = 1.0;
        modes.push_back(q);
    }
    Vec12 rx = Vec12::Zero();  // rotation about x: theta_x = 1, u_y(L) = -L
    rx(3) = rx(9) = 1.0;
    rx(7) = -L;
    Vec12 ry = Vec12::Zero();  // rotation about y: theta_y = 1, u_x(L) = L
    ry(4) = ry(10) = 1.0;
    ry(6) = L;
    Vec12 rz = Vec12::Zero();  // rotation about the axis
    rz(5) = rz(11) = 1.0;
    modes.insert(modes.end(), {rx, ry, rz});
    return modes;
}

}  // namespace ardvane::beam::testing
