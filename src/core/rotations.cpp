/*
 * Converts rotations between matrices, Euler parameters, axis-angle quadruples and angle triples,
 * and supplies small vector and interpolation helpers. Angle triples become products of the
 * elementary rotations; a matrix becomes Euler parameters through AMAT2EULER, and CAMAT leads
 * back. Composition in a body frame is reduced to composition about global axes. The functions
 * share no state, but EP2EAA and GET_TWO_PLANE_VECTORS write to their arguments.
 */
#include "core/rotations.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ardvane::core {

Mat3 rot_x(double t) {
    const double c = std::cos(t), s = std::sin(t);
    Mat3 R;
    R << 1, 0, 0, 0, c, -s, 0, s, c;
    return R;
}

Mat3 rot_y(double t) {
    const double c = std::cos(t), s = std::sin(t);
    Mat3 R;
    R << c, 0, s, 0, 1, 0, -s, 0, c;
    return R;
}

Mat3 rot_z(double t) {
    const double c = std::cos(t), s = std::sin(t);
    Mat3 R;
    R << c, -s, 0, s, c, 0, 0, 0, 1;
    return R;
}

// The result is orthonormal only for |e| = 1. With e = (0, 0, 0, 2), for instance, A(0, 0) = 1 - 2
// * 4 = -7, so a caller whose e has drifted must normalise it first.
Mat3 CAMAT(const Vec4& e) {
    const double e0 = e[0], e1 = e[1], e2 = e[2], e3 = e[3];
    Mat3 A;
    A(0, 0) = 1.0 - 2.0 * (e2 * e2 + e3 * e3);
    A(0, 1) = 2.0 * (e1 * e2 - e0 * e3);
    A(0, 2) = 2.0 * (e1 * e3 + e0 * e2);
    A(1, 0) = 2.0 * (e1 * e2 + e0 * e3);
    A(1, 1) = 1.0 - 2.0 * (e1 * e1 + e3 * e3);
    A(1, 2) = 2.0 * (e2 * e3 - e0 * e1);
    A(2, 0) = 2.0 * (e1 * e3 - e0 * e2);
    A(2, 1) = 2.0 * (e2 * e3 + e0 * e1);
    A(2, 2) = 1.0 - 2.0 * (e1 * e1 + e2 * e2);
    return A;
}

// The product of two unit quadruples has unit length only up to rounding. Nothing is renormalised
// here, so the error builds up over a long chain of compositions.
Vec4 SUMROT(const Vec4& a, const Vec4& b) {
    // q = b * a, scalar first.
    Vec4 q;
    q[0] = b[0] * a[0] - b[1] * a[1] - b[2] * a[2] - b[3] * a[3];
    q[1] = b[0] * a[1] + b[1] * a[0] + b[2] * a[3] - b[3] * a[2];
    q[2] = b[0] * a[2] - b[1] * a[3] + b[2] * a[0] + b[3] * a[1];
    q[3] = b[0] * a[3] + b[1] * a[2] - b[2] * a[1] + b[3] * a[0];
    return q;
}

// For a unit a, turning the axis of b gives bg = a b a^-1, and SUMROT then forms bg * a = a * b.
// The angle, and with it b[0], is unaffected by the change of frame.
Vec4 SUMROTREL(const Vec4& a, const Vec4& b) {
    // b given in the frame of a: turn its axis into global components, then compose.
    Vec4 bg;
    bg[0] = b[0];
    bg.tail<3>() = CAMAT(a) * b.tail<3>();
    return SUMROT(a, bg);
}

// Divides by four times the parameter that is largest, so s is at least about 2 for a rotation
// matrix and no branch divides by a small number.
Vec4 AMAT2EULER(const Mat3& A) {
    const double t = A(0, 0) + A(1, 1) + A(2, 2);
    Vec4 e;
    // The trace equals 4 e0^2 - 1, hence s = 4 e0. A quarter turn about z has t = 1, s = 2.828, e0
    // = 0.7071 and e3 = (1 + 1) / 2.828 = 0.7071. A half turn about x has t = -1 and goes to the
    // next branch, where s = 4 and e1 = 1.
    if (t > 0.0) {
        const double s = 2.0 * std::sqrt(t + 1.0);
        e << s / 4.0, (A(2, 1) - A(1, 2)) / s, (A(0, 2) - A(2, 0)) / s, (A(1, 0) - A(0, 1)) / s;
    } else if (A(0, 0) > A(1, 1) && A(0, 0) > A(2, 2)) {
        const double s = 2.0 * std::sqrt(1.0 + A(0, 0) - A(1, 1) - A(2, 2));
        e << (A(2, 1) - A(1, 2)) / s, s / 4.0, (A(0, 1) + A(1, 0)) / s, (A(0, 2) + A(2, 0)) / s;
    } else if (A(1, 1) > A(2, 2)) {
        const double s = 2.0 * std::sqrt(1.0 - A(0, 0) + A(1, 1) - A(2, 2));
        e << (A(0, 2) - A(2, 0)) / s, (A(0, 1) + A(1, 0)) / s, s / 4.0, (A(1, 2) + A(2, 1)) / s;
    } else {
        const double s = 2.0 * std::sqrt(1.0 - A(0, 0) - A(1, 1) + A(2, 2));
        e << (A(1, 0) - A(0, 1)) / s, (A(0, 2) + A(2, 0)) / s, (A(1, 2) + A(2, 1)) / s, s / 4.0;
    }
    return e;
}

Vec4 AMAT2EULER_SCALE(const Mat3& A) { return AMAT2EULER(A); }

Vec4 EV2EP(const Vec3& t) { return AMAT2EULER(rot_x(t[2]) * rot_y(t[1]) * rot_z(t[0])); }

Vec4 EAA2EP(const Vec4& eaa) {
    const double h = 0.5 * eaa[3];
    const double s = std::sin(h);
    return Vec4(std::cos(h), eaa[0] * s, eaa[1] * s, eaa[2] * s);
}

// No sign is flipped, so a negative e0 gives an angle above pi: (-0.7071, 0, 0, 0.7071) yields 2 *
// 135 = 270 degrees about z.
Vec4 EP2EAA(Vec4& e) {
    const double len = e.norm();
    if (len <= ZERO_LENGTH) {
        e.setZero();
        return Vec4(0.0, 0.0, 0.0, std::numbers::pi);  // phi = 2 acos(0)
    }
    e /= len;
    // phi = 2 acos(e0) and s = sqrt(1 - e0^2) = |(e1, e2, e3)|; the atan2 form keeps full
    // precision for angles near 0 and 2 pi.
    const double s = e.tail<3>().norm();
    const double phi = 2.0 * std::atan2(s, e[0]);
    Vec3 axis = e.tail<3>();
    // Near the identity s vanishes and the axis has no direction; it is then left as it is, since
    // dividing would give NaN.
    if (s >= double(1e-20f)) axis /= s;
    return Vec4(axis[0], axis[1], axis[2], phi);
}

// Makes p perpendicular to u by choosing its two components off the dominant axis k so that p.u =
// 0. For n = (0, 3, 4), u = (0, 0.6, 0.8) and k = 2, which gives p = (1, 0, 0) and q = (0, 0.8,
// -0.6).
void GET_TWO_PLANE_VECTORS(Vec3& n, Vec3& p, Vec3& q) {
    const double len = n.norm();
    const Vec3 u = len > ZERO_LENGTH ? Vec3(n / len) : Vec3::Zero();
    int k = -1;  // dominant axis of u
    if (std::abs(u[2]) > std::max(std::abs(u[0]), std::abs(u[1])))
        k = 2;
    else if (std::abs(u[1]) > std::abs(u[0]))
        k = 1;
    else if (std::abs(u[0]) > 0.0)
        k = 0;
    if (k >= 0) {
        const int i = k == 0 ? 1 : 0;
        const int j = k == 2 ? 1 : 2;
        p.setZero();
        // With both minor components negligible, u lies along axis k and the quotients below would
        // be 0/0 or mostly rounding. Otherwise the larger component is the divisor.
        if (std::abs(u[i]) < SMALL_R4 && std::abs(u[j]) < SMALL_R4) {
            p[i] = 1.0;
        } else if (std::abs(u[i]) <= std::abs(u[j])) {
            p[i] = 1.0;
            p[j] = -u[i] / u[j];
        } else {
            p[j] = 1.0;
            p[i] = -u[j] / u[i];
        }
    }
    q = u.cross(p);
    // A zero vector stays zero here instead of turning into NaN.
    for (Vec3* v : {&n, &p, &q}) {
        const double l = v->norm();
        if (l > 0.0) *v /= l;
    }
}

Mat3 ASYM(const Vec3& v) {
    Mat3 M;
    M << 0.0, -v[2], v[1], v[2], 0.0, -v[0], -v[1], v[0], 0.0;
    return M;
}

Mat3 ASYMMAT(const Vec3& v) { return ASYM(v); }

Vec3 CROSSPROD(const Vec3& a, const Vec3& b) {
    return Vec3(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

double LENGTH(int k, const double* v) {
    double s = 0.0;
    for (int i = 0; i < k; ++i) s += v[i] * v[i];
    return std::sqrt(s);
}

double VEC_LENGTH(std::span<const double> v) { return LENGTH(int(v.size()), v.data()); }

float VEC_LENGTH_R4(std::span<const float> v) {
    float s = 0.0f;
    for (float x : v) s += x * x;
    return std::sqrt(s);
}

double DISTANCE(const Vec3& d, const Vec3& p, const Vec3& q) { return d.cross(q - p).norm(); }

// Splits v into a part along n, which stays, and a part across it, which turns in the plane
// spanned with n x v. The split holds only for a unit n.
Vec3 ROTATE(const Vec3& v, const Vec3& n, double phi) {
    const Vec3 along = n.dot(v) * n;
    return along + std::cos(phi) * (v - along) + std::sin(phi) * n.cross(v);
}

Vec3 ROTATE_CS(const Vec3& v, const Vec3& n, double c, double s) {
    const Vec3 along = n.dot(v) * n;
    return along + c * (v - along) + s * n.cross(v);
}

Mat3 ROTATE_MAT(const Mat3& M, const Vec3& n, double phi) {
    // One cosine and sine for the three columns.
    const double c = std::cos(phi), s = std::sin(phi);
    Mat3 R;
    for (int k = 0; k < 3; ++k) R.col(k) = ROTATE_CS(M.col(k), n, c, s);
    return R;
}

double INTPOL(double x, double xa, double xb, double ya, double yb) {
    // The tolerance is absolute, so abscissae in very small units can count as equal although they
    // differ.
    if (std::abs(xb - xa) < SMALL_R4) return ya;
    return ya * (x - xb) / (xa - xb) + yb * (x - xa) / (xb - xa);
}

VecX INTPOL_V(double x, double xa, double xb, const Eigen::Ref<const VecX>& Ya,
              const Eigen::Ref<const VecX>& Yb) {
    VecX r(Ya.size());
    for (Eigen::Index i = 0; i < Ya.size(); ++i) r[i] = INTPOL(x, xa, xb, Ya[i], Yb[i]);
    return r;
}

double AVERAGE(const Eigen::Ref<const VecX>& v) { return v.sum() / double(v.size()); }

// The factors stand in the reverse order of those in EV2EP, so the same t generally describes a
// different rotation there.
Mat3 EV2AMAT(const Vec3& t) { return rot_z(t[0]) * rot_y(t[1]) * rot_x(t[2]); }

Mat3 EV2AMAT_2(const Vec3& t) { return rot_z(t[2]) * rot_y(t[1]) * rot_x(t[0]); }

Vec3 AMAT2EV(const Mat3& A) {
    return Vec3(std::atan(A(1, 0) / A(1, 1)), std::asin(-A(2, 0)), std::atan(A(2, 1) / A(2, 2)));
}

Vec3 AMAT2EV_2(const Mat3& A) {
    return Vec3(std::atan(A(2, 1) / A(2, 2)), std::asin(-A(2, 0)), std::atan(A(1, 0) / A(1, 1)));
}

}  // namespace ardvane::core
