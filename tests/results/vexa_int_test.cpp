// vexa_int result files: the ".int" byte layout read back independently, the scaling of
// each channel, the "sensor" description file, and the files a stopped run leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "results/vexa_int.hpp"
#include "sim/output_support.hpp"

using namespace ardvane::core;
using namespace ardvane::testing;

namespace {

// An independent reader of a ".int" file: header, factors and the codes scan after scan.
struct IntFile {
    std::vector<char> bytes;
    int channels = 0;
    int scans = 0;
    float first_time = 0.0f, time_step = 0.0f;
    std::vector<float> factor;
    std::int16_t code(int scan, int channel) const {  // both 0-based
        return at<std::int16_t>(bytes, 96 + 8 * channels + 2 * (scan * channels + channel));
    }
    double value(int scan, int channel) const { return code(scan, channel) * static_cast<double>(factor[channel]); }
};

IntFile read_int(const std::string& name) {
    IntFile r;
    r.bytes = file_bytes(name);
    EXPECT_GE(r.bytes.size(), 96u);
    if (r.bytes.size() < 96) return r;
    r.channels = at<std::int32_t>(r.bytes, 76);
    const std::size_t N = static_cast<std::size_t>(r.channels);
    r.first_time = at<float>(r.bytes, 88 + 4 * N);
    r.time_step = at<float>(r.bytes, 92 + 4 * N);
    for (std::size_t j = 0; j < N; ++j) r.factor.push_back(at<float>(r.bytes, 96 + 4 * N + 4 * j));
    const std::size_t data = r.bytes.size() - (96 + 8 * N);
    EXPECT_EQ(data % (2 * N), 0u);
    r.scans = static_cast<int>(data / (2 * N));
    return r;
}

}  // namespace

// Three channels over a window of five scans: the fixed header, the factors and the codes.
// The window (time 1.0 3.5 at dt 0.5) makes the first scan step 3, so its time 1.5 differs
// from the time step.
TEST(VexaInt, LayoutHeaderAndScaling) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    output_type& b = INC_OUTPUTS(output_lists().OUTPUT);
    b.FILENAME = "res/vx";
    b.DATA_FORMAT = "vexa_int";
    b.time_given = true;
    b.time_start = 1.0;
    b.time_end = 3.5;
    add_sensor(b, "general constant 6.4");
    add_sensor(b, "general step2 1.6 3.4 -5 2");  // -5 at the first scan, 2 at the last
    add_sensor(b, "general constant 0");
    simulate(5.0, 0.5);

    const IntFile r = read_int("res/vx.int");
    ASSERT_EQ(r.bytes.size(), 96u + 8 * 3 + 2 * 15);
    EXPECT_EQ(at<std::int32_t>(r.bytes, 0), 0);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(at<std::int32_t>(r.bytes, 4 + 4 * k), 1);
    EXPECT_EQ(std::string(r.bytes.data() + 28, 40), "1234567890123456789012345678901234567890");
    EXPECT_EQ(at<std::int32_t>(r.bytes, 68), 0);
    EXPECT_EQ(at<std::int32_t>(r.bytes, 72), 0);
    EXPECT_EQ(r.channels, 3);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(at<std::int32_t>(r.bytes, 80 + 4 * j), j + 1);
    EXPECT_EQ(at<std::int32_t>(r.bytes, 92), 0);
    EXPECT_EQ(at<std::int32_t>(r.bytes, 96), 0);
    EXPECT_EQ(r.first_time, 1.5f);  // step 3 x 0.5 s
    EXPECT_EQ(r.time_step, 0.5f);
    ASSERT_EQ(r.scans, 5);

    EXPECT_EQ(r.factor[0], 6.4f / 32000.0f);
    EXPECT_EQ(r.factor[1], 5.0f / 32000.0f);
    EXPECT_EQ(r.factor[2], 1.0f);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r.code(i, 0), 32000);
        EXPECT_EQ(r.code(i, 2), 0);
        const double t = 1.5 + 0.5 * i;
        const double v = t <= 1.6 ? -5.0 : t <= 3.4 ? -5.0 + 7.0 * (t - 1.6) / 1.8 : 2.0;
        EXPECT_NEAR(r.value(i, 1), v, 0.5 * r.factor[1] + 1e-6) << i;
    }
    EXPECT_EQ(r.code(0, 1), -32000);
    EXPECT_EQ(r.code(4, 1), 12800);
    EXPECT_TRUE(std::filesystem::exists("res/sensor"));
}

// With an output interval of two steps the header's time step is the time between scans.
TEST(VexaInt, TimeStepIsTheScanInterval) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    output_type& b = INC_OUTPUTS(output_lists().OUTPUT);
    b.FILENAME = "k2";
    b.DATA_FORMAT = "vexa_int";
    b.DELTAT = 0.2;
    add_sensor(b, "general time");
    simulate(1.0, 0.1);
    const IntFile r = read_int("k2.int");
    EXPECT_EQ(r.time_step, 0.2f);
    ASSERT_EQ(r.scans, 5);
    for (int i = 0; i < r.scans; ++i) {
        // Scan i lies at first time + i x time step, and holds that time.
        EXPECT_NEAR(r.value(i, 0), r.first_time + i * r.time_step, 0.5 * r.factor[0] + 1e-6) << i;
    }
}

// One channel of 4001 scans crosses the 2000-value pieces of the writer: every scan reads
// back as the closed form within half a code.
TEST(VexaInt, LongHarmonicReadsBack) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    output_type& b = INC_OUTPUTS(output_lists().OUTPUT);
    b.FILENAME = "long";
    b.DATA_FORMAT = "vexa_int";
    add_sensor(b, "general harmonic 3.5 0.7 -1");
    simulate(40.01, 0.01);
    const IntFile r = read_int("long.int");
    ASSERT_EQ(r.scans, 4001);
    EXPECT_EQ(r.bytes.size(), 96u + 8 + 2 * 4001);
    const double two_pi = 2.0 * static_cast<double>(3.1415927f);
    for (int i = 0; i < r.scans; ++i) {
        const double t = (i + 1) * 0.01;
        EXPECT_NEAR(r.value(i, 0), 3.5 * std::sin(two_pi * 0.7 * t) - 1.0, 0.5 * r.factor[0] + 1e-6) << i;
    }
}

// A value beyond single precision takes the largest code at its scan and leaves the factor
// of the finite values; the run is told which sensor and file.
TEST(VexaInt, NonFiniteValueKeepsTheFactorOfTheRest) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    ardvane::results::vexa_writer_type fi;
    fi.nchannel = 2;
    fi.rows = 3;
    fi.DAT = {6.4f, std::numeric_limits<float>::infinity(), -3.2f, 0.0f, 0.0f, 0.0f};
    fi.int_name = "nf.int";
    fi.sensor_name = "sensor";
    fi.SEL_BUF.assign(2, "");
    fi.opened = true;
    ardvane::results::close_vexa_int(fi, 3);
    const IntFile r = read_int("nf.int");
    ASSERT_EQ(r.scans, 3);
    EXPECT_EQ(r.factor[0], 6.4f / 32000.0f);
    EXPECT_EQ(r.code(0, 0), 32000);
    EXPECT_EQ(r.code(1, 0), 32767);
    EXPECT_EQ(r.code(2, 0), -16000);
    EXPECT_EQ(r.factor[1], 1.0f);
    EXPECT_TRUE(run.has("*** WARNING *** 1 non-finite output value(s) of sensor 1 in vexa_int result file nf.int"));
}

// The description line: number right-aligned in 4 columns, unit from column 40 (6 kept),
// name from column 47 (7 kept), description from column 55.
TEST(VexaInt, SensorFileLines) {
    const std::string lead = "   3    1.0    0.0    0.00      1.0    ";
    channel_type c;
    c.UNIT = "m/s";
    c.NAME = "Wsp";
    c.DESCRIPTION = "Free wind";
    EXPECT_EQ(ardvane::results::vexa_sensor_line(3, c), lead + "m/s    Wsp     Free wind");
    c.UNIT = "kNm/m123";
    c.NAME = "LongName";
    EXPECT_EQ(ardvane::results::vexa_sensor_line(3, c), lead + "kNm/m1 LongNam Free wind");

    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    global_vars().VERSION_ID = "Ardvane2MB 12.4";
    output_type& b = INC_OUTPUTS(output_lists().OUTPUT);
    b.FILENAME = "out/run1/vx";
    b.DATA_FORMAT = "vexa_int";
    add_sensor(b, "general time");
    add_sensor(b, "general constant 2");
    simulate(0.3, 0.1);
    const std::vector<std::string> lines = read_lines("out/run1/sensor");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "  Version ID : Ardvane2MB 12.4");
    EXPECT_EQ(lines[1], " No   forst  offset  korr. c  Volt    Unit   Navn    Beskrivelse---------------");
    EXPECT_EQ(lines[2].substr(0, 4), "   1");
    EXPECT_EQ(lines[3].substr(0, 4), "   2");
    EXPECT_EQ(lines[2].substr(46, 4), "Time");
}

// A run that stops mid-window leaves both files with the scans made so far.
TEST(VexaInt, StoppedRunLeavesTheScansMade) {
    ScratchDir dir;
    InDir in(dir.dir());
    {
        OutputRun run;
        output_type& b = INC_OUTPUTS(output_lists().OUTPUT);
        b.FILENAME = "stop";
        b.DATA_FORMAT = "vexa_int";
        add_sensor(b, "general time");
        add_sensor(b, "general constant 1");
        simulate(1.0, 0.1, 4);
        EXPECT_FALSE(std::filesystem::exists("stop.int"));
    }  // the end of the run closes every writer, as a fatal stop does
    const IntFile r = read_int("stop.int");
    ASSERT_EQ(r.scans, 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.value(i, 0), 0.1 * (i + 1), 0.5 * r.factor[0] + 1e-6);
    EXPECT_EQ(read_lines("sensor").size(), 4u);
}

// Through the program: the vexa_int block of the general-sensor model writes one scan per
// step of 0.05 s, 20 in all, each holding its time and the constant.
TEST(VexaInt, WrittenThroughTheProgram) {
    ScratchDir dir;
    std::filesystem::copy_file(std::string(ARDVANE_TEST_MODELS) + "/output_general/model.vrc", dir.path("model.vrc"));
    const std::string command = "cd '" + dir.dir().string() + "' && '" + ARDVANE_EXE + "' model.vrc > run.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << dir.path("run.log");
    const IntFile r = read_int(dir.path("results/general_vexa.int"));
    ASSERT_EQ(r.channels, 2);
    ASSERT_EQ(r.scans, 20);
    EXPECT_EQ(r.first_time, 0.05f);
    EXPECT_EQ(r.time_step, 0.05f);
    for (int i = 0; i < r.scans; ++i) {
        EXPECT_NEAR(r.value(i, 0), 0.05 * (i + 1), 0.5 * r.factor[0] + 1e-6) << i;
        EXPECT_EQ(r.code(i, 1), -32000) << i;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path("results/sensor")));
}
