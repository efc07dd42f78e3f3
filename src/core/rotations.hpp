#pragma once
// The rotation convention of the whole program, and small vector helpers.
//
// Euler parameters e = (e0, e1, e2, e3), scalar first: e0 = cos(phi/2),
// (e1, e2, e3) = n sin(phi/2) for a rotation by phi about the unit axis n.
// The rotation matrix A(e) maps body-local components to global components,
//     x_global = r0 + A x_local,
// so the columns of A are the body's axes in global components. A rotation a followed by
// a rotation b (both about global axes) has the matrix A(b) A(a).
// Angles are in radians; axis-angle quadruples are (nx, ny, nz, phi), axis first.
// Rx, Ry, Rz are the right-handed rotations about the global axes (Rz(t) maps the x axis to
// (cos t, sin t, 0)).
#include <span>

#include "core/types.hpp"

namespace ardvane::core {

// Below this length a vector counts as zero in normalisations.
inline constexpr double ZERO_LENGTH = 1e-9;
// Below this difference two abscissae count as equal in interpolation, and a component
// counts as negligible in the plane-vector construction (a single-precision constant).
inline constexpr double SMALL_R4 = double(1e-7f);

Mat3 rot_x(double t);
Mat3 rot_y(double t);
Mat3 rot_z(double t);

// A(e), built from e as given (not normalised first).
Mat3 CAMAT(const Vec4& e);

// Rotation a followed by b: A = A(b) A(a) (the quaternion product b * a).
Vec4 SUMROT(const Vec4& a, const Vec4& b);
// Rotation a followed by b given in the frame of a: A = A(a) A(b) (the product a * b).
Vec4 SUMROTREL(const Vec4& a, const Vec4& b);

// Euler parameters e with A(e) = A, for a rotation matrix A. The sign is chosen so that the
// largest of e0^2 .. e3^2 (as found from the trace and the diagonal) has a positive parameter.
Vec4 AMAT2EULER(const Mat3& A);
Vec4 AMAT2EULER_SCALE(const Mat3& A);

// Euler parameters of Rx(t3) Ry(t2) Rz(t1): t1 about z first, then t2 about y, then t3 about
// x, all about global axes.
Vec4 EV2EP(const Vec3& t);

// Euler parameters of the axis-angle quadruple (nx, ny, nz, phi); the axis is used as given.
Vec4 EAA2EP(const Vec4& eaa);

// Axis-angle quadruple (nx, ny, nz, phi) of e, phi in [0, 2 pi]. e is normalised in place
// (set to zeros when its length is at most ZERO_LENGTH). Identity: phi = 0 and a zero axis;
// zero input: phi = pi and a zero axis.
Vec4 EP2EAA(Vec4& e);

// Two unit vectors p and q with (p, q, n/|n|) right-handed and orthonormal; n is normalised
// in place. p is used as given only when n is zero (then p and q are returned normalised
// where possible and never as NaN).
void GET_TWO_PLANE_VECTORS(Vec3& n, Vec3& p, Vec3& q);

// Cross-product matrix of v: ASYM(v) w = v x w.
Mat3 ASYM(const Vec3& v);
Mat3 ASYMMAT(const Vec3& v);

Vec3 CROSSPROD(const Vec3& a, const Vec3& b);

// Euclidean length of the first k elements of v.
double LENGTH(int k, const double* v);
double VEC_LENGTH(std::span<const double> v);
template <class V>
double VEC_LENGTH(const Eigen::MatrixBase<V>& v) {
    return v.norm();
}
// Summed and returned in single precision.
float VEC_LENGTH_R4(std::span<const float> v);

// The unit vector along v, or zeros when |v| <= ZERO_LENGTH.
template <class V>
typename V::PlainObject VEC_NORM(const Eigen::MatrixBase<V>& v) {
    const double r = v.norm();
    if (r > ZERO_LENGTH) return v / r;
    return V::PlainObject::Zero(v.rows(), v.cols());
}

// |d x (q - p)|: for a unit d the distance of q from the line through p along d.
double DISTANCE(const Vec3& d, const Vec3& p, const Vec3& q);

// v rotated about the unit axis n by phi (right-hand sense).
Vec3 ROTATE(const Vec3& v, const Vec3& n, double phi);
// The same with the angle given by its cosine c and sine s (found once for several vectors).
Vec3 ROTATE_CS(const Vec3& v, const Vec3& n, double c, double s);
// Each column of M rotated about n by phi: R(n, phi) M.
Mat3 ROTATE_MAT(const Mat3& M, const Vec3& n, double phi);

// Linear interpolation (and extrapolation) through (xa, ya) and (xb, yb); ya when
// |xb - xa| < SMALL_R4.
double INTPOL(double x, double xa, double xb, double ya, double yb);
// The same element by element, of the length of Ya.
VecX INTPOL_V(double x, double xa, double xb, const Eigen::Ref<const VecX>& Ya,
              const Eigen::Ref<const VecX>& Yb);

// Arithmetic mean (the vector must not be empty).
double AVERAGE(const Eigen::Ref<const VecX>& v);

// Rz(t1) Ry(t2) Rx(t3) and Rz(t3) Ry(t2) Rx(t1).
Mat3 EV2AMAT(const Vec3& t);
Mat3 EV2AMAT_2(const Vec3& t);
// (atan(A21/A22), asin(-A31), atan(A32/A33)) and (atan(A32/A33), asin(-A31), atan(A21/A22)).
Vec3 AMAT2EV(const Mat3& A);
Vec3 AMAT2EV_2(const Mat3& A);

}  // namespace ardvane::core
