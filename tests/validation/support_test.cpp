// The measuring tools of the validation tests, checked on signals and files made here.
#include <cmath>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

// A constant, an undamped and a damped harmonic: the pencil finds frequencies, decay and
// amplitudes to many digits.
TEST(ValidationSupport, ComponentsOfASumOfDampedHarmonics) {
    const double dt = 0.01;
    std::vector<double> y;
    // The 600 samples span 6 s, which is 7.8 periods of 1.3 Hz and 42.6 of 7.1 Hz, so neither
    // harmonic closes on the record.
    for (int k = 0; k < 600; ++k) {
        const double t = k * dt;
        y.push_back(1e-3 + 2.0 * std::cos(2.0 * M_PI * 1.3 * t) +
                    0.05 * std::exp(-0.2 * t) * std::sin(2.0 * M_PI * 7.1 * t + 0.3));
    }
    // Two modes are expected from three terms: the constant 1e-3 must not be listed as an
    // oscillation.
    const auto modes = main_oscillations(components(y, dt), 0.01);
    ASSERT_EQ(modes.size(), 2u) << describe(components(y, dt));
    EXPECT_NEAR(modes[0].frequency, 1.3, 1e-8);
    EXPECT_NEAR(modes[0].amplitude, 2.0, 1e-8);
    EXPECT_NEAR(modes[0].decay, 0.0, 1e-8);
    EXPECT_NEAR(modes[1].frequency, 7.1, 1e-8);
    EXPECT_NEAR(modes[1].amplitude, 0.05, 1e-8);
    // Decay is the signed rate in exp(decay t), so a dying oscillation has a negative one.
    EXPECT_NEAR(modes[1].decay, -0.2, 1e-7);
}

TEST(ValidationSupport, CrossingsAreInterpolated) {
    const std::vector<double> t{0.0, 1.0, 2.0, 3.0}, x{-1.0, 1.0, 3.0, -1.0};
    // Rising from -1 at t = 0 to 1 at t = 1, the line meets zero halfway; both expected times are
    // exact in binary, so plain equality holds.
    EXPECT_EQ(crossings(t, x, 0.0, true), std::vector<double>{0.5});
    // Falling from 3 at t = 2 to -1 at t = 3, zero lies 3/4 of the step on.
    EXPECT_EQ(crossings(t, x, 0.0, false), std::vector<double>{2.75});
}

// The ASCII result files as the writer lays them out, with a number too wide for its field.
TEST(ValidationSupport, ReadsTheAsciiResultFiles) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("ardvane_support_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string rule(120, '_');
    // The unnamed stream closes at the end of the statement, so the file is complete before it is
    // read.
    std::ofstream(dir / "r.sel") << rule << "\n  Version ID : x\n" << std::string(60, ' ') << "Time : 10:00:00\n"
                                 << std::string(60, ' ') << "Date : 01:01.2026\n" << rule
                                 << "\n  Result file : r.dat\n" << rule
                                 << "\n   Scans    Channels    Time [sec]        Format\n"
                                    "          2       2            0.040       ASCII\n\n"
                                    "  Channel   Variable Description               \n\n"
                                    "      1      Time                           s          Time\n"
                                    "      2      pos-z                          m          Node state pos-z  rod\n"
                                 << rule << "\n";
    std::ofstream(dir / "r.dat") << "  2.00000E-02  1.23457E+02\n  4.00000E-02 ************\n";
    const ResultFile r = read_result(dir / "r");
    // Removed before the checks, because a failing ASSERT leaves the test at once.
    fs::remove_all(dir);
    EXPECT_EQ(r.scans, 2);
    EXPECT_EQ(r.nchannels, 2);
    EXPECT_DOUBLE_EQ(r.duration, 0.04);
    ASSERT_EQ(r.channels.size(), 2u);
    EXPECT_EQ(r.channels[1].name, "pos-z");
    EXPECT_EQ(r.channels[1].unit, "m");
    EXPECT_EQ(r.channels[1].description, "Node state pos-z  rod");
    // Channel numbers count from 1 as in the .sel table, while the channels vector counts from 0.
    EXPECT_EQ(r.find("pos-z"), 2);
    const auto z = r.column(2);
    ASSERT_EQ(z.size(), 2u);
    EXPECT_DOUBLE_EQ(z[0], 123.457);
    // The starred field keeps its row, as NaN.
    EXPECT_TRUE(std::isnan(z[1]));
}
