/*
 * Exercises a real-input FFT whose plan lives in shared state, and a table of machine constants.
 * An Fft test first sets up a plan for one length, then hands that same length to the transforms,
 * and the fixture clears the state afterwards. Results are compared with hand-computed
 * coefficients or with the direct sum. The constants test reads the message of a refused index
 * from captured standard output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "numlib/fft.hpp"
#include "numlib/machine_constants.hpp"

namespace ardvane::numlib {
namespace {

class Fft : public ::testing::Test {
protected:
    // TransformWithoutPlanStops needs a state with no plan, so a plan left by an earlier test in
    // the same process would break it.
    void TearDown() override { reset_fft_state(); }
};

TEST_F(Fft, ForwardOfOneToFourAndBackBackward) {
    const std::vector<double> x = {1, 2, 3, 4};
    NUMLIB_FFT_INIT(4);
    // Six doubles hold n/2 + 1 = 3 pairs of real and imaginary part. The -1 fill shows that the
    // zero imaginary parts of the first and last pair are really written.
    std::vector<double> c(6, -1.0);
    NUMLIB_FFT_FORWARD(4, x.data(), c.data());
    // By hand: X(1) = 1 - 2i - 3 + 4i = -2 + 2i, and X(2) = 1 - 2 + 3 - 4 = -2.
    EXPECT_EQ(c, (std::vector<double>{10, 0, -2, 2, -2, 0}));
    const std::vector<double> c_copy = c;
    std::vector<double> y(4);
    NUMLIB_FFT_BACKWARD(4, c.data(), y.data());
    EXPECT_EQ(y, (std::vector<double>{4, 8, 12, 16}));  // unscaled: n times the input
    EXPECT_EQ(c, c_copy);                                // the coefficients are kept

    std::vector<double> p(6);
    NUMLIB_FFT_FORWARD_PACKED(4, x.data(), p.data());
    // The packed form leaves out the two imaginary parts that are zero for even n, so n values
    // suffice.
    EXPECT_EQ(std::vector<double>(p.begin(), p.begin() + 4), (std::vector<double>{10, -2, 2, -2}));
}

TEST_F(Fft, NewLengthReplacesThePlan) {
    // Odd length 5 against the direct sum X(k) = sum x(j) exp(-2 pi i j k / n).
    NUMLIB_FFT_INIT(8);
    NUMLIB_FFT_INIT(5);
    const std::vector<double> x = {0.5, -1.0, 2.0, 0.25, 3.0};
    std::vector<double> c(6);
    NUMLIB_FFT_FORWARD(5, x.data(), c.data());
    // Real input makes X(5 - k) the conjugate of X(k), so k = 0 to 2 covers the spectrum.
    for (int k = 0; k <= 2; ++k) {
        std::complex<double> s = 0.0;
        for (int j = 0; j < 5; ++j) s += x[j] * std::polar(1.0, -2.0 * std::numbers::pi * j * k / 5);
        EXPECT_NEAR(c[2 * k], s.real(), 1e-14);
        EXPECT_NEAR(c[2 * k + 1], s.imag(), 1e-14);
    }
    std::vector<double> y(5);
    NUMLIB_FFT_BACKWARD(5, c.data(), y.data());
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(y[j], 5.0 * x[j], 1e-13);
}

TEST_F(Fft, TransformWithoutPlanStops) {
    std::vector<double> x(4), c(6);
    EXPECT_THROW(NUMLIB_FFT_FORWARD(4, x.data(), c.data()), StopRun);
}

TEST(MachineConstants, ValuesAndBadIndex) {
    EXPECT_EQ(D1MACH(1), 2.2250738585072014e-308);
    EXPECT_EQ(D1MACH(2), 1.7976931348623157e308);
    EXPECT_EQ(D1MACH(3), std::ldexp(1.0, -53));
    EXPECT_EQ(D1MACH(4), 2.0 * D1MACH(3));
    EXPECT_DOUBLE_EQ(D1MACH(5), std::log10(2.0));
    EXPECT_EQ(NUMLIB_PI(), std::numbers::pi);
    // The indices just outside the valid range 1 to 5.
    for (int i : {0, 6}) {
        std::vector<std::string> out;
        core::message_state().capture_stdout = &out;
        try {
            D1MACH(i);
            ADD_FAILURE();
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
        }
        // Cleared before the ASSERT, which returns from the test on failure and would leave the
        // shared pointer aimed at the destroyed local vector.
        core::message_state().capture_stdout = nullptr;
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], " D1MACH - I OUT OF BOUNDS " + std::to_string(i));
    }
}

}  // namespace
}  // namespace ardvane::numlib
