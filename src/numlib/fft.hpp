#pragma once
// One real one-dimensional discrete Fourier transform (double precision, input and output in
// separate arrays, unscaled both ways), held by the library as a single plan.
//
// Layout of the transform of n reals: floor(n/2) + 1 complex values X(0 ... n/2) stored as
// interleaved real and imaginary parts (2 (floor(n/2) + 1) numbers); the imaginary parts of
// X(0), and of X(n/2) for even n, are zero. Backward after forward returns n times the input.

namespace ardvane::numlib {

struct FftPlan;  // the FFTW plans of one length

struct FftState {
    FftPlan* plan = nullptr;  // the held plan; none until the first set-up
};

FftState& fft_state();
void reset_fft_state();  // frees the held plan

// Makes the held plan one of length n (freeing the previous one).
void NUMLIB_FFT_INIT(int n);
// Forward transform of the n reals of input into output (layout above) with the held plan;
// n is not read, the plan's length is used. A transform without a plan stops the run (code 1).
void NUMLIB_FFT_FORWARD(int n, const double* input, double* output);
// Backward transform of the conjugate-even input into the plan's length of reals in output.
void NUMLIB_FFT_BACKWARD(int n, const double* input, double* output);
// Makes a plan of length n, transforms forward, then packs the result: output(0 ... n-1) reads
// Re X(0), Re X(1), Im X(1), Re X(2), Im X(2), ... ending with Re X(n/2) for even n.
void NUMLIB_FFT_FORWARD_PACKED(int n, const double* input, double* output);

}  // namespace ardvane::numlib
