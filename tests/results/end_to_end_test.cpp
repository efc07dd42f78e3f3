// Runs the program on a model with general sensors and reads its result files back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sim/output_support.hpp"

using namespace ardvane::testing;

TEST(EndToEnd, GeneralSensorsToAsciiAndBinaryFiles) {
    ScratchDir dir;
    std::filesystem::copy_file(std::string(ARDVANE_TEST_MODELS) + "/output_general/model.vrc", dir.path("model.vrc"));
    const std::string command =
        "cd '" + dir.dir().string() + "' && '" + ARDVANE_EXE + "' model.vrc > run.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << dir.path("run.log");

    // ASCII: 20 steps of 0.05 s, six channels.
    const std::vector<std::string> sel = read_lines(dir.path("results/general_ascii.sel"));
    ASSERT_EQ(sel.size(), 19u);
    EXPECT_EQ(sel[5], "  Result file : ./results/general_ascii.dat");
    EXPECT_EQ(numbers(sel[8]), (std::vector<double>{20, 6, 1.0}));
    EXPECT_EQ(sel[13].substr(0, 21), "      2      Constant");
    EXPECT_EQ(sel[17].substr(0, 19), "      6      Status");
    const std::vector<std::string> dat = read_lines(dir.path("results/general_ascii.dat"));
    ASSERT_EQ(dat.size(), 20u);
    const double pi = static_cast<double>(3.1415927f);
    std::int64_t x = 17;
    for (std::size_t k = 0; k < dat.size(); ++k) {
        const double t = 0.05 * static_cast<double>(k + 1);
        x = (48271 * x) % 2147483647;
        const std::vector<double> v = numbers(dat[k]);
        ASSERT_EQ(v.size(), 6u);
        EXPECT_NEAR(v[0], t, 5e-6 * t);
        EXPECT_EQ(dat[k].substr(13, 13), "  1.23457E+02");
        EXPECT_EQ(v[2], t > 0.5 ? 10.0 : 0.0);
        EXPECT_NEAR(v[3], 2 * std::sin(t * 2 * pi), 1e-5);
        EXPECT_NEAR(v[4], static_cast<float>(static_cast<double>(x) / 2147483648.0), 5e-6);
        EXPECT_EQ(v[5], k + 1 == dat.size() ? -1.0 : 1.0);
    }

    // Binary: every 0.1 s, 10 scans of 2 channels, 16-bit codes times the scale factors.
    const std::vector<std::string> bsel = read_lines(dir.path("results/general_bin.sel"));
    ASSERT_EQ(bsel.size(), 18u);
    EXPECT_EQ(numbers(bsel[8]), (std::vector<double>{10, 2, 1.0}));
    EXPECT_EQ(bsel[15], "Scale factors:");
    const double factor[2] = {std::stod(bsel[16]), std::stod(bsel[17])};
    std::ifstream bin(dir.path("results/general_bin.dat"), std::ios::binary);
    std::vector<std::int16_t> codes(20);
    bin.read(reinterpret_cast<char*>(codes.data()), 40);  // little-endian host
    ASSERT_TRUE(bin.good());
    for (int k = 0; k < 10; ++k) {
        const double t = 0.1 * (k + 1);
        EXPECT_NEAR(codes[static_cast<std::size_t>(k)] * factor[0], t, 1.0 / 64000 + 1e-5);
        EXPECT_NEAR(codes[static_cast<std::size_t>(10 + k)] * factor[1], 2 * std::sin(t * 2 * pi), 2.0 / 64000 + 1e-5);
    }

    // The other signals, at t = n dt: an impulse of 7 for 0.22 < t <= 0.32, a sine-squared step
    // from 0 to 10 over 0.2 <= t < 0.6, one period of 0.5 + 2 sin(2 pi (t - 0.26)) over
    // 0.26 <= t <= 0.74, and two stairs of 2 above 1, one every 0.2 s after t = 0.32.
    const std::vector<std::string> sig = read_lines(dir.path("results/general_signals.dat"));
    ASSERT_EQ(sig.size(), 20u);
    for (std::size_t k = 0; k < sig.size(); ++k) {
        const double t = 0.05 * static_cast<double>(k + 1);
        const std::vector<double> v = numbers(sig[k]);
        ASSERT_EQ(v.size(), 6u);
        const double s = std::sin(pi / 2 * (t - 0.2) / 0.4);
        const double step3 = t < 0.2 ? 0.0 : t < 0.6 ? 10 * s * s : 10.0;
        const double harmonic2 = t >= 0.26 && t <= 0.74 ? 0.5 + 2 * std::sin((t - 0.26) * 2 * pi) : 0.0;
        const double stairs = t > 0.52 ? 5.0 : t > 0.32 ? 3.0 : 1.0;
        EXPECT_EQ(v[1], 0.05);
        EXPECT_EQ(v[2], t > 0.22 && t <= 0.32 ? 7.0 : 0.0) << t;
        EXPECT_NEAR(v[3], step3, 1e-5) << t;
        EXPECT_NEAR(v[4], harmonic2, 1e-5) << t;
        EXPECT_EQ(v[5], stairs) << t;
    }

    // The window of `time 0.3 0.7`: the steps after 0.3 s up to 0.7 s, 0.35 to 0.70.
    const std::vector<std::string> window = read_lines(dir.path("results/general_window.dat"));
    ASSERT_EQ(window.size(), 8u);
    for (std::size_t k = 0; k < window.size(); ++k)
        EXPECT_NEAR(numbers(window[k])[0], 0.35 + 0.05 * static_cast<double>(k), 1e-6) << k;
}

// One body of one element: a 249-byte header and 152 bytes per frame, the initial state and
// one frame per step.
TEST(EndToEnd, AnimationFileOfOneBodyOneElement) {
    ScratchDir dir;
    for (const char* f : {"animation.vrc", "sec.st"}) {
        std::filesystem::copy_file(std::string(ARDVANE_TEST_MODELS) + "/output_general/" + f, dir.path(f));
    }
    const std::string command =
        "cd '" + dir.dir().string() + "' && '" + ARDVANE_EXE + "' animation.vrc > run.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << dir.path("run.log");
    const std::vector<char> bytes = file_bytes(dir.path("anim/bar.ani"));
    ASSERT_EQ(bytes.size(), 249u + 6u * 152u);
    EXPECT_EQ(at<double>(bytes, 0), 0.01);
    EXPECT_EQ(at<std::int32_t>(bytes, 8), 1);
    EXPECT_EQ(at<std::int32_t>(bytes, 12), 4);
    EXPECT_EQ(at<std::int32_t>(bytes, 16), 1);
    EXPECT_EQ(at<std::int32_t>(bytes, 44), 1);
    // The sample points lie at 0, 2, 4 and 6 m along global x.
    for (int k = 0; k < 4; ++k) {
        const std::size_t global = 48 + 48 * static_cast<std::size_t>(k) + 24;
        EXPECT_NEAR(std::fabs(at<double>(bytes, global)), 2.0 * k, 1e-9) << k;
        EXPECT_NEAR(at<double>(bytes, global + 8), 0.0, 1e-9);
        EXPECT_NEAR(at<double>(bytes, global + 16), 0.0, 1e-9);
    }
    EXPECT_EQ(std::memcmp(bytes.data() + 240, "ESYS\0", 5), 0);
    EXPECT_EQ(at<std::int32_t>(bytes, 245), 0);
    // The clamped end (node 1, the frame origin) never moves; the tip sags under gravity.
    for (std::size_t m = 0; m < 6; ++m) {
        const std::size_t frame = 249 + 152 * m;
        const Eigen::Vector4d e(at<double>(bytes, frame), at<double>(bytes, frame + 8), at<double>(bytes, frame + 16),
                                at<double>(bytes, frame + 24));
        EXPECT_NEAR(e.norm(), 1.0, 1e-12);
        for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(at<double>(bytes, frame + 56 + 8 * c), 0.0);
    }
    const std::size_t last_tip = 249 + 152 * 5 + 56 + 72;
    const double tip = std::sqrt(std::pow(at<double>(bytes, last_tip), 2) + std::pow(at<double>(bytes, last_tip + 8), 2) +
                                 std::pow(at<double>(bytes, last_tip + 16), 2));
    EXPECT_GT(tip, 0.0);
}

// A run stopped by the iteration limit in its first step: both blocks get the values of
// that step and are completed (the .sel file of a one-step window included), and the
// program ends with code 1.
TEST(EndToEnd, StoppedRunCompletesItsResultFiles) {
    ScratchDir dir;
    std::filesystem::copy_file(std::string(ARDVANE_TEST_MODELS) + "/output_general/stopped.vrc", dir.path("stopped.vrc"));
    const std::string command =
        "cd '" + dir.dir().string() + "' && '" + ARDVANE_EXE + "' stopped.vrc > run.log 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    const std::vector<std::string> dat = read_lines(dir.path("results/stopped_ascii.dat"));
    ASSERT_EQ(dat.size(), 1u);
    EXPECT_EQ(dat[0], "  1.00000E-01  2.50000E+00");
    const std::vector<std::string> sel = read_lines(dir.path("results/stopped_ascii.sel"));
    ASSERT_EQ(sel.size(), 15u);
    // The stop came before the writers opened: their window ends at the stop step.
    EXPECT_EQ(numbers(sel[8]), (std::vector<double>{1, 2, 0.1}));
    EXPECT_EQ(sel[13].substr(0, 21), "      2      Constant");

    // Binary: one scan.
    const std::vector<std::string> bsel = read_lines(dir.path("results/stopped_bin.sel"));
    ASSERT_EQ(bsel.size(), 16u);
    EXPECT_EQ(bsel[14], "Scale factors:");
    const std::vector<char> bytes = file_bytes(dir.path("results/stopped_bin.dat"));
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_NEAR(at<std::int16_t>(bytes, 0) * std::stod(bsel[15]), 0.1, 0.1 / 64000 + 1e-6);
}

// Result files that cannot be opened (a folder stands where the file would be): the ASCII
// writer reports its data file and the run goes on; a binary block's description file stops
// the run with code 1; the vexa_int writer reports its data file or its sensor file and the
// run goes on (the data file written without the sensor file); a result folder that cannot
// be made stops the run before the first output.
TEST(EndToEnd, ResultFilesThatCannotBeOpened) {
    struct Case {
        const char* blocker;
        bool folder;
        int code;
        const char* message;
    };
    for (const Case& c : {Case{"results/general_ascii.dat", true, 0, "*** ERROR *** Error opening out .dat file"},
                          Case{"results/general_bin.sel", true, 1, "*** ERROR *** Error opening out .sel file"},
                          Case{"results/general_vexa.int", true, 0, "*** ERROR *** Error opening out .dat file"},
                          Case{"results/sensor", true, 0, "*** WARNING *** Vexaint sensor file unaccessible, not written!"},
                          Case{"results", false, 1, "*** ERROR *** Not able to create or enter subfolder"}}) {
        SCOPED_TRACE(c.message);
        ScratchDir dir;
        std::filesystem::copy_file(std::string(ARDVANE_TEST_MODELS) + "/output_general/model.vrc", dir.path("model.vrc"));
        if (c.folder)
            std::filesystem::create_directories(dir.path(c.blocker));
        else
            std::ofstream(dir.path(c.blocker)) << "a file, not a folder\n";
        const std::string command = "cd '" + dir.dir().string() + "' && '" + ARDVANE_EXE + "' model.vrc > run.log 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        std::ifstream log(dir.path("run.log"));
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        // The vexa_int data file does not wait for its description file.
        if (std::string(c.blocker) == "results/sensor") {
            EXPECT_TRUE(std::filesystem::is_regular_file(dir.path("results/general_vexa.int")));
        }
    }
}
