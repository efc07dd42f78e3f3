#include "beam/fpm_timoshenko.hpp"

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "numlib/gauss_rules.hpp"
#include "numlib/linear_solvers.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::beam {

void GET_INTFUNC(double s, double* F, double* DF) {
    F[0] = 1.0;
    DF[0] = 0.0;
    for (int k = 1; k < NPOL; ++k) {
        F[k] = F[k - 1] * s;
        DF[k] = DF[k - 1] * s + F[k - 1];
    }
}

void GET_B_MATRIX_DIFF(double s, MatFpmB& B) {
    double F[NPOL], DF[NPOL];
    B.setZero();
    GET_INTFUNC(s, F, DF);
    for (int k = 0; k < NPOL; ++k) {
        const int j = 6 * k;
        B(0, j + 0) = DF[k];  // gamma_x = u_x' - theta_y
        B(0, j + 4) = -F[k];
        B(1, j + 1) = DF[k];  // gamma_y = u_y' + theta_x
        B(1, j + 3) = F[k];
        B(2, j + 2) = DF[k];  // eps_z = u_z'
        B(3, j + 3) = DF[k];  // kappa_x, kappa_y, kappa_z = theta'
        B(4, j + 4) = DF[k];
        B(5, j + 5) = DF[k];
    }
}

void GET_N_MATRIX_DIFF(double s, MatFpmB& N) {
    double F[NPOL], DF[NPOL];
    N.setZero();
    GET_INTFUNC(s, F, DF);
    for (int k = 0; k < NPOL; ++k)
        for (int c = 0; c < 6; ++c) N(c, 6 * k + c) = F[k];
}

namespace {

// Inverse through the numerical library; a singular matrix stops the run naming the element.
MatX invert(const MatX& a, const char* what, const std::string& element_name) {
    const int n = static_cast<int>(a.rows());
    MatX inv(n, n);
    numlib::NUMLIB_INVERT(n, a.data(), n, inv.data(), n);
    if (numlib::numlib_status() != 0 || !inv.allFinite())
        throw StopRun{1, core::cat("*** ERROR *** ", element_name.empty() ? "Beam element" : element_name,
                                   ": ", what, " cannot be inverted (LAPACK info ",
                                   numlib::numlib_status(), "); check the element length and that "
                                   "the 6x6 section stiffness matrix is positive definite")};
    return inv;
}

}  // namespace

void NBE_NITIALISE(const section_type& section, double length, fpm_element_type& fpm,
                   const std::string& element_name) {
    constexpr int NA = FPM_NA, NB = FPM_NB;
    const double L = length;

    // Section matrices: the 21 terms row by row into the upper triangle, mirrored.
    int t = sec::FPM_K;
    for (int i = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j) {
            fpm.KSEC(i, j) = section[t++];
            fpm.KSEC(j, i) = fpm.KSEC(i, j);
        }
    fpm.MSEC.setZero();

    // Gauss points on the element: NPOL points integrate the degree <= 10 integrands exactly.
    double xg[NPOL], wg[NPOL];
    numlib::NUMLIB_GAUSS_RULE(NPOL, numlib::GAUSS_LEGENDRE, 0.0, 0.0, 0, nullptr, xg, wg);
    fpm.D = MatX::Zero(NA, NA);
    fpm.E = MatX::Zero(NA, NA);
    MatFpmB B, N;
    for (int i = 0; i < NPOL; ++i) {
        const double s = 0.5 * L * (1.0 + xg[i]);
        const double w = 0.5 * L * wg[i];
        GET_B_MATRIX_DIFF(s, B);
        fpm.D.noalias() += w * B.transpose() * fpm.KSEC * B;
        GET_N_MATRIX_DIFF(s, N);
        fpm.E.noalias() += w * N.transpose() * fpm.MSEC * N;
    }

    // Nodal values of the coefficients: q = N1 a1 + N2 a2 (a1 the constant and linear terms,
    // a2 the higher ones).
    MatX N1 = MatX::Zero(12, 12), N2 = MatX::Zero(12, NB);
    double F[NPOL], DF[NPOL];
    for (int node = 0; node < 2; ++node) {
        GET_INTFUNC(node == 0 ? 0.0 : L, F, DF);
        for (int c = 0; c < 6; ++c) {
            const int row = 6 * node + c;
            N1(row, c) = F[0];
            N1(row, 6 + c) = F[1];
            for (int k = 2; k < NPOL; ++k) N2(row, 6 * (k - 2) + c) = F[k];
        }
    }

    // Every coefficient vector S q + T a2 takes the nodal values q; a2 = INVQ P q makes the
    // strain energy stationary, so NALPHA = S + T INVQ P.
    const MatX INVN1 = invert(N1, "nodal map of the polynomial fields", element_name);
    MatX S = MatX::Zero(NA, 12);
    S.topRows(12) = INVN1;
    MatX T = MatX::Zero(NA, NB);
    T.topRows(12) = -INVN1 * N2;
    T.bottomRows(NB).setIdentity();
    const MatX DT = fpm.D * T;
    const MatX Q = T.transpose() * DT;
    const MatX P = -(T.transpose() * fpm.D * S);
    const MatX INVQ = invert(Q, "condensed stiffness of the polynomial fields", element_name);
    fpm.NALPHA = S + T * (INVQ * P);
}

void FPM_TIMOSHENKO_CREATE(fpm_element_type& fpm) {
    fpm.KFPM.noalias() = fpm.NALPHA.transpose() * fpm.D * fpm.NALPHA;
    // symmetric in exact arithmetic; make it so bit for bit
    const Mat12 upper = fpm.KFPM;
    fpm.KFPM = 0.5 * (upper + upper.transpose());
    fpm.MFPM.noalias() = fpm.NALPHA.transpose() * fpm.E * fpm.NALPHA;
}

}  // namespace ardvane::beam
