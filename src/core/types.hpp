#pragma once
// Fixed-size vectors and matrices of the whole program. Dynamic matrices are column-major
// Eigen matrices, as LAPACK wants them.
#include <Eigen/Dense>

namespace ardvane {

using Vec3 = Eigen::Vector3d;
using Vec4 = Eigen::Vector4d;   // Euler parameters (e0, e1, e2, e3)
using Vec6 = Eigen::Matrix<double, 6, 1>;
using Vec12 = Eigen::Matrix<double, 12, 1>;
using Mat3 = Eigen::Matrix3d;
using Mat4 = Eigen::Matrix4d;
using Mat6 = Eigen::Matrix<double, 6, 6>;
using Mat12 = Eigen::Matrix<double, 12, 12>;
using VecX = Eigen::VectorXd;
using MatX = Eigen::MatrixXd;
using VecXi = Eigen::VectorXi;

}  // namespace ardvane
