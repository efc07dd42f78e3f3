// Rotor frames and spanwise integrals of the section loads of a blade.
#include <cmath>

#include "aero/aero_tools.hpp"
#include "aero/blade_c2_def.hpp"
#include "core/rotations.hpp"
#include "topology/c2def.hpp"
#include "topology/mainbody.hpp"

namespace ardvane::aero {

namespace {

Mat3 Rx(double t) {
    Mat3 m;
    m << 1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t);
    return m;
}
Mat3 Ry(double t) {
    Mat3 m;
    m << std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t);
    return m;
}
Mat3 Rz(double t) {
    Mat3 m;
    m << std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1;
    return m;
}

// The blade axis (third column of BASE_AMAT) is expressed in hub axes, and psi is its angle about
// the hub's second axis, from the third towards the first. The hub axes turned by psi are the
// columns of TRPG, whose transpose is its inverse.
void azimuth_frame(const aero_rotor_type& rotor, int blade, bool root_guard, Mat3& TRPG, Mat3& TGRP) {
    const Mat3& H = rotor.HUB.ROT;
    const Vec3 d = rotor.BLADE[blade - 1].BASELINK.BASE_AMAT.col(2);
    const Vec3 W = H * d;
    double psi = std::atan2(W(0), W(2));
    // With the blade axis almost along the hub's second axis, both components are near zero and
    // the angle would be rounding noise.
    if (root_guard && std::sqrt(W(0) * W(0) + W(2) * W(2)) < 9.999999974752427e-7) psi = 0.0;
    const Vec3 e1 = H.row(0).transpose(), e2 = H.row(1).transpose(), e3 = H.row(2).transpose();
    TRPG.col(0) = core::ROTATE(e1, e2, psi);
    TRPG.col(1) = e2;
    TRPG.col(2) = core::ROTATE(e3, e2, psi);
    TGRP = TRPG.transpose();
}

// The section bracket of r: k (0-based) with S_k < r <= S_k+1 (`moment`: S_k <= r < S_k+1),
// k = 0 at or below the first section.
int bracket(const aero_blade_type& b, double r, bool moment) {
    // For S = 0, 10, 20 and r = 10, i ends at 1 (k = 0), or at 2 (k = 1) with `moment`. Callers
    // return early for r at or beyond the last section, so k + 1 stays a valid index.
    int i = 0;
    while (i < b.NSEC && (moment ? !(b.SEC[i].S > r) : b.SEC[i].S < r)) ++i;
    return std::max(i - 1, 0);
}

Vec3 force(const aero_blade_type& b, int j) { return b.SECLINKS[j].TSEC * b.SEC[j].F; }
Vec3 moment(const aero_blade_type& b, int j) { return b.SECLINKS[j].TSEC * b.SEC[j].M; }

}  // namespace

Mat3 TRANS_GB(double a1, double a2, double a3, double a4, double a5) {
    return (Rz(a1) * Rx(a2) * Ry(a3) * Rx(a4) * Rz(a5)).transpose();
}

void GET_TRPG_N_TGRP(const aero_rotor_type& rotor, int blade, Mat3& TRPG, Mat3& TGRP) {
    azimuth_frame(rotor, blade, false, TRPG, TGRP);
}

void GET_TRPG_N_TGRP_BLADEROOT(const aero_rotor_type& rotor, int blade, Mat3& TRPG, Mat3& TGRP) {
    azimuth_frame(rotor, blade, true, TRPG, TGRP);
}

// Exact integral over L of the product of two linear functions: f = 1, 1 and g = 0, 3 over L = 2
// give 2 + 1 = 3.
double INT_REAL8_ELEMENT_LINEAR(double f1, double f2, double g1, double g2, double L) {
    return L / 3.0 * (f1 * g1 + f2 * g2) + L / 6.0 * (f1 * g2 + f2 * g1);
}

Vec3 INT_VEC3_ELEMENT_LINEAR(const Vec3& f1, const Vec3& f2, const Vec3& r1, const Vec3& r2, double L) {
    return L / 3.0 * (CROSS(r1, f1) + CROSS(r2, f2)) + L / 6.0 * (CROSS(r2, f1) + CROSS(r1, f2));
}

// Does not clamp: x outside x1..x2 extrapolates, as happens for an r below the first section.
Vec3 INTPOL_R8_V(double x, double x1, double x2, const Vec3& F0, const Vec3& F1) {
    if (std::abs(x2 - x1) < INTPOL_TOL) return F0;
    return F0 * ((x - x2) / (x1 - x2)) + F1 * ((x - x1) / (x2 - x1));
}

// Trapezoidal sum of the global section forces from the tip in to r. With S = 0, 10, 20, a uniform
// load of 2 and r = 5, the full element gives 20 and the part from 5 to 10 gives 10.
Vec3 GET_INTFORCE(const aero_blade_type& b, double r) {
    const int n = b.NSEC;
    if (n < 2 || r >= b.SEC[n - 1].S) return Vec3::Zero();
    const int k = bracket(b, r, false);
    Vec3 sum = Vec3::Zero();
    for (int j = n - 2; j > k; --j) sum += 0.5 * (b.SEC[j + 1].S - b.SEC[j].S) * (force(b, j) + force(b, j + 1));
    const Vec3 fr = INTPOL_R8_V(r, b.SEC[k].S, b.SEC[k + 1].S, force(b, k), force(b, k + 1));
    return sum + 0.5 * (b.SEC[k + 1].S - r) * (fr + force(b, k + 1));
}

// Mean load per length between r and the next section outboard; sections further out do not enter.
Vec3 GET_NORMALIZEDFORCE(const aero_blade_type& b, double r) {
    const int n = b.NSEC;
    if (n < 2 || r >= b.SEC[n - 1].S) return Vec3::Zero();
    const int k = bracket(b, r, false);
    const Vec3 fr = INTPOL_R8_V(r, b.SEC[k].S, b.SEC[k + 1].S, force(b, k), force(b, k + 1));
    return 0.5 * (fr + force(b, k + 1));
}

Vec3 GET_INTMOMENT(aero_rotor_type& rotor, const aero_input_type& input, int blade, double r) {
    const aero_blade_type& b = rotor.BLADE[blade - 1];
    const int n = b.NSEC;
    if (n < 2 || r >= b.SEC[n - 1].S) return Vec3::Zero();
    const int k = bracket(b, r, true);
    // The centre-line point at r, turned into global directions with section k's matrices.
    const double rho = r / b.SEC[n - 1].S;
    const std::string& link = input.BLADE_INPUT[blade - 1].LINK_NAME;
    Vec3 p;
    if (link == "blade_c2_def") {
        Mat3 A;
        GET_BLADE_POSNORIENTATION(blade_curve(blade), rho, p, A);
    } else {
        topology::mainbody_type& mb = topology::GET_MAIN_BODY_INPUT_BY_NAME(link);
        topology::GET_BODY_POS(*mb.C2DEF_INPUT, rho, p);
    }
    // Section k's matrices take p from blade to section to global axes, so q can be subtracted
    // from the global, root-relative section positions in `arm`.
    const Vec3 q = b.SECLINKS[k].TSEC * (b.SEC[k].FRAME_T * p);
    const auto arm = [&](int j) -> Vec3 { return b.SECLINKS[j].POS - b.SECLINKS[0].POS - q; };
    Vec3 sum = Vec3::Zero();
    for (int j = n - 2; j > k; --j) {
        const double L = b.SEC[j + 1].S - b.SEC[j].S;
        sum += INT_VEC3_ELEMENT_LINEAR(force(b, j), force(b, j + 1), arm(j), arm(j + 1), L) +
               0.5 * L * (moment(b, j) + moment(b, j + 1));
    }
    const double L = b.SEC[k + 1].S - r;
    const Vec3 fr = INTPOL_R8_V(r, b.SEC[k].S, b.SEC[k + 1].S, force(b, k), force(b, k + 1));
    const Vec3 mr = INTPOL_R8_V(r, b.SEC[k].S, b.SEC[k + 1].S, moment(b, k), moment(b, k + 1));
    // The lever arm at r itself is zero, so fr acts only through the cross term with arm(k + 1).
    return sum + INT_VEC3_ELEMENT_LINEAR(fr, force(b, k + 1), Vec3::Zero(), arm(k + 1), L) +
           0.5 * L * (mr + moment(b, k + 1));
}

// Interpolates the 1-based section number linearly in r and rounds it. For S = 0, 10, 20, r = 14
// gives 2.4 and so 2, while the midpoint r = 15 gives 2.5 and so 3. The blade must have at least
// one section.
int GETNEARESTSECNUMBER_AE(const aero_blade_type& b, double r) {
    const int n = b.NSEC;
    if (r >= b.SEC[n - 1].S) return n;
    int i = 1;
    while (i < n && !(r <= b.SEC[i - 1].S)) ++i;
    if (i == 1) return 1;
    const double s0 = b.SEC[i - 2].S, s1 = b.SEC[i - 1].S;
    const double phi = std::abs(s0 - s1) < INTPOL_TOL
                           ? i - 1.0
                           : (i - 1.0) * (r - s1) / (s0 - s1) + i * (r - s0) / (s1 - s0);
    return static_cast<int>(phi < 0.0 ? phi - 0.5 : phi + 0.5);
}

}  // namespace ardvane::aero
