#include "beam/fpm_timoshenko.hpp"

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

void FPM_TIMOSHENKO_CREATE(fpm_element_type& fpm) {
    fpm.KFPM.noalias() = fpm.NALPHA.transpose() * fpm.D * fpm.NALPHA;
    // symmetric in exact arithmetic; make it so bit for bit
    const Mat12 upper = fpm.KFPM;
    fpm.KFPM = 0.5 * (upper + upper.transpose());
    fpm.MFPM.noalias() = fpm.NALPHA.transpose() * fpm.E * fpm.NALPHA;
}

}  // namespace ardvane::beam
