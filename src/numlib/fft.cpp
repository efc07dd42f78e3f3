/*
 * Wraps FFTW so that one pair of plans, forward and backward, sits in a function-local static
 * state and serves the transforms that follow. NUMLIB_FFT_INIT replaces the pair; the transforms
 * fetch it through held_plan(), which throws StopRun when none is held, so a set-up must come
 * first. The packed transform does its own set-up and leaves its plan as the held one.
 */
#include "numlib/fft.hpp"

#include <fftw3.h>

#include <algorithm>

#include "core/stop.hpp"

namespace ardvane::numlib {

struct FftPlan {
    int n = 0;
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
};

namespace {

void free_plan(FftPlan*& p) {
    if (!p) return;
    if (p->forward) fftw_destroy_plan(p->forward);
    if (p->backward) fftw_destroy_plan(p->backward);
    delete p;
    p = nullptr;
}

const FftPlan& held_plan() {
    const FftPlan* p = fft_state().plan;
    if (!p) throw StopRun{1, "*** ERROR *** Fourier transform used before its length was set up"};
    return *p;
}

}  // namespace

FftState& fft_state() {
    static FftState state;
    return state;
}

void reset_fft_state() { free_plan(fft_state().plan); }

void NUMLIB_FFT_INIT(int n) {
    FftState& s = fft_state();
    free_plan(s.plan);
    auto* p = new FftPlan;
    p->n = std::max(n, 1);
    // Plans for arbitrary (unaligned) caller arrays; the backward transform must not overwrite
    // the caller's coefficients.
    const int len = p->n;
    double* r = fftw_alloc_real(static_cast<std::size_t>(len));
    fftw_complex* c = fftw_alloc_complex(static_cast<std::size_t>(len / 2 + 1));
    p->forward = fftw_plan_dft_r2c_1d(len, r, c, FFTW_ESTIMATE | FFTW_UNALIGNED);
    p->backward =
        fftw_plan_dft_c2r_1d(len, c, r, FFTW_ESTIMATE | FFTW_UNALIGNED | FFTW_PRESERVE_INPUT);
    // The plans outlive these scratch arrays because each execution names its own; input and
    // output must be separate there, as they were in planning.
    fftw_free(r);
    fftw_free(c);
    s.plan = p;
}

void NUMLIB_FFT_FORWARD(int /*n*/, const double* input, double* output) {
    const FftPlan& p = held_plan();
    fftw_execute_dft_r2c(p.forward, const_cast<double*>(input),
                         reinterpret_cast<fftw_complex*>(output));
}

void NUMLIB_FFT_BACKWARD(int /*n*/, const double* input, double* output) {
    const FftPlan& p = held_plan();
    fftw_execute_dft_c2r(p.backward,
                         reinterpret_cast<fftw_complex*>(const_cast<double*>(input)), output);
}

void NUMLIB_FFT_FORWARD_PACKED(int n, const double* input, double* output) {
    NUMLIB_FFT_INIT(n);
    NUMLIB_FFT_FORWARD(n, input, output);
    const int m = n / 2 * 2;  // n rounded towards zero to an even number
    // Drops Im X(0) by moving the rest down one place, so output needs room for the unpacked form.
    // For n = 5, six numbers arrive and elements 2 to 5 move to 1 to 4.
    if (n >= 2) std::copy(output + 2, output + 2 + m, output + 1);
}

}  // namespace ardvane::numlib
