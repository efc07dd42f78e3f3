#pragma once
// Impulse-response kernels of the wave body's hydrodynamic memory, and their convolution.
//
// A transfer function known at N ascending frequencies as two real parts (B multiplying
// cos(w tau), A multiplying -sin(w tau)) becomes a kernel on a grid of lags:
//
//     IRF(tau) = 1/pi * integral over [w_1, w_N] of B(w) cos(w tau) - A(w) sin(w tau) dw,
//
// exact for the linear interpolant of A and B (each interval in closed form, no resampling).
// With B the real and A the imaginary part of H(w) this is the inverse Fourier transform of a
// causal H over positive frequencies. The corrected form adds the tail above w_N of a kernel
// whose transfer function falls off like 1/w (radiation over acceleration):
// -(IRF(0)/pi) * integral from w_N to infinity of sin(w tau)/w dw, which halves IRF(0).
//
// A kernel convolves the history of one input signal step by step:
//
//     RESULT_k = DT * [ IRF(1) x_k / 2 + sum over q = 2..NTAU of IRF(q) x_(k-q+1) ],
//
// k = round(time / DT), the samples kept in a ring buffer that several kernels with one lag
// grid and one input may share. The part from past steps is summed once per new time; the
// repeated calls of one step (the Newton iterations) only replace the newest sample.
//
// Life of a record: the caller fills OMEGA, A, B, NFREQ, DT and the grid, and points TAU
// and X at storage it owns (NTAU values each, X zero) and sizes IRF; the transform writes IRF,
// IZERO and READY; from then on the record is only convolved and, on request, dumped.
#include <array>
#include <string>
#include <vector>

namespace ardvane::pelagor {

struct trf2ir_type {
    int NFREQ = 0;               // frequency points; 0: the record holds no kernel
    int NTAU = 0;                // lag points
    std::vector<double> OMEGA;   // frequencies, strictly ascending [rad/s]
    std::vector<double> A;       // part multiplying -sin(w tau)
    std::vector<double> B;       // part multiplying cos(w tau)
    double DT = 0.0;             // lag step and convolution step [s]
    const double* TAU = nullptr; // lag grid, ascending, NTAU values (caller's storage)
    std::vector<double> IRF;     // kernel at each lag
    double TLAST = -1.0;         // time of the last convolution call [s]
    int ISTEP = 0;               // ring position of the current step, 0 .. NTAU - 1
    int INEW = 0;                // ring slot of the newest sample, 1 .. NTAU
    int IZERO = 0;               // index of the zero lag (from 1)
    double* X = nullptr;         // ring of input samples, NTAU values (caller's storage)
    double XSUM = 0.0;           // history part of the sum for the current step
    double RESULT = 0.0;         // value of the last convolution
    bool READY = false;          // the kernel has been computed
};

struct Trf2irState {
    std::array<double, 101> BJ{};  // Bessel values of the sine integral's middle range
};
Trf2irState& trf2ir_state();
void reset_trf2ir_state();

// IRF over TAU(1..NTAU), IZERO (the lag nearest 0 from the left end) and READY.
void TRF2IR_CALC_IRF(trf2ir_type& rec);
// The same with the tail term of a kernel over acceleration; for lags >= 0 only.
void TRF2IR_CALC_IRF_CORR(trf2ir_type& rec);
// si := Si(x), the sine integral, for x >= 0. The cosine integral is not produced.
void CISIA(double x, double& si);

// The number of whole lag steps `dt` in a span (>= 0): span/dt truncated, or the integer it lies
// within 1e-9 (relative) of. A span given as a whole number of steps in decimal is not always
// one in binary (4.3 / 0.1 = 42.99999999999999); truncated, its grid would miss its last lag.
int whole_steps(double span, double dt);

// Stops the set-up when a lag grid from `from` to `to` [s] (either side of zero) in steps of
// `dt`, shared by the `kernels` of a body ("radiation", "diffraction"), would hold more values
// than one array of the model may.
void check_lag_grid(const char* kernels, double from, double to, double dt);

// RESULT := the convolution at `time` (>= 0) with `value` the input at this step.
void TRF2IR_CONVOLUTION(trf2ir_type& rec, double time, double value);

// The same convolution, adding to `multiply_adds` the products it sums: those of the history
// part and the newest sample's. It is the one body of code the plain form runs, in which the
// counting compiles away; the tests of the convolution's cost call it.
void TRF2IR_CONVOLUTION_COUNTED(trf2ir_type& rec, double time, double value, long long& multiply_adds);

// Writes NFREQ, OMEGA, B, A, NTAU, TAU, IRF to `filename` as a little-endian byte stream
// (int32 and float64, no record marks): 8 + 24 NFREQ + 16 NTAU bytes. False when the file
// cannot be written; the caller decides what that means.
bool TRF2IR_DUMP(const trf2ir_type& rec, const std::string& filename);

}  // namespace ardvane::pelagor
