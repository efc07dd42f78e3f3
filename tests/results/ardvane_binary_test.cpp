/*
 * Runs sensors through the output system in a scratch directory, then decodes the resulting .sel
 * and .dat pair with a separate reader and compares the values with the signals computed here. The
 * reader takes the sizes and factors from the text file first, because the binary file carries
 * only bare codes. The scaling of one channel is also called directly, with halves, tiny peaks and
 * non-finite values, and a last run is cut short to check the record layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

#include "results/ardvane_binary.hpp"
#include "sim/output_support.hpp"

using namespace ardvane::core;
using namespace ardvane::testing;

namespace {

// An independent reader of a binary result pair: the scale factors from the end of the
// .sel file, the channel count and planned scans from its line 9, the 16-bit records from
// the .dat file.
struct BinaryResult {
    int scans = 0, channels = 0;
    std::vector<double> factor;
    std::vector<std::vector<std::int16_t>> codes;  // [channel][scan]
    // A code times its channel's factor gives the value: -32000 with factor 5/32000 is -5.
    double value(int channel, int scan) const { return codes[channel][scan] * factor[channel]; }
};

BinaryResult read_binary(const std::string& name) {
    BinaryResult r;
    const std::vector<std::string> sel = read_lines(name + ".sel");
    // at() throws when the file is too short, so sel[8] further down exists.
    const std::vector<double> head = numbers(sel.at(8));
    r.scans = static_cast<int>(head.at(0));
    r.channels = static_cast<int>(head.at(1));
    EXPECT_NE(sel[8].find("BINARY"), std::string::npos);
    // If the heading is missing, k runs to the end, no factor is read and the count check below
    // fails.
    std::size_t k = 0;
    while (k < sel.size() && sel[k] != "Scale factors:") ++k;
    for (++k; k < sel.size(); ++k) r.factor.push_back(std::stod(sel[k]));
    EXPECT_EQ(static_cast<int>(r.factor.size()), r.channels);
    std::ifstream dat(name + ".dat", std::ios::binary);
    // Records are stored channel after channel, each with all its planned scans, so the outer loop
    // runs over channels.
    r.codes.assign(static_cast<std::size_t>(r.channels), std::vector<std::int16_t>(static_cast<std::size_t>(r.scans)));
    for (auto& record : r.codes) {
        for (auto& c : record) {
            unsigned char b[2];
            dat.read(reinterpret_cast<char*>(b), 2);
            // Low byte first, whatever the host's byte order; the cast restores the sign: bytes
            // 0x00 0x83 give 33536, which becomes -32000.
            c = static_cast<std::int16_t>(b[0] | (b[1] << 8));
        }
    }
    // The stream is still good after exactly the expected bytes; peek must come second, since it
    // sets the end-of-file state.
    EXPECT_TRUE(dat.good());
    EXPECT_EQ(dat.peek(), std::char_traits<char>::eof());
    return r;
}

}  // namespace

// The values read back through the scale factors are within max|x| / 64000 of the signals.
TEST(BinaryResults, ReadBackWithinHalfACode) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    output_type& b = INC_OUTPUTS(output_lists().OUTPUT);
    b.FILENAME = "bin/gen";
    b.DATA_FORMAT = "ardvane_binary";
    add_sensor(b, "general time");
    add_sensor(b, "general harmonic 3.5 0.7 -1");
    add_sensor(b, "general constant 0");
    add_sensor(b, "general step2 1 4 -5 2");
    simulate(5.0, 0.05);
    const BinaryResult r = read_binary("bin/gen");
    ASSERT_EQ(r.channels, 4);
    ASSERT_EQ(r.scans, 100);
    EXPECT_EQ(std::filesystem::file_size("bin/gen.dat"), 2u * 100u * 4u);
    EXPECT_EQ(r.factor[2], 1.0);
    // Relative tolerance, because the factor has passed through decimal text.
    EXPECT_NEAR(r.factor[3], static_cast<double>(5.0f / 32000.0f), 1e-5 * r.factor[3]);
    EXPECT_EQ(r.codes[3][0], -32000);
    const double pi = static_cast<double>(3.1415927f);
    for (int k = 0; k < r.scans; ++k) {
        const double t = (k + 1) * 0.05;
        const double signals[4] = {t, 3.5 * std::sin(t * 0.7 * 2 * pi) - 1.0, 0.0,
                                   t <= 1 ? -5.0 : t <= 4 ? -5.0 + 7.0 * (t - 1) / 3 : 2.0};
        const double max_abs[4] = {5.0, 4.5, 0.0, 5.0};
        for (int j = 0; j < 4; ++j) {
            // Half a code is max/64000, about 7.8e-5 for the time channel; the 1e-6 part leaves
            // room for single precision and the printed factor. The zero channel has bound 0 and
            // must match exactly.
            EXPECT_LE(std::fabs(r.value(j, k) - signals[j]), max_abs[j] / 64000 + 1e-6 * max_abs[j]) << j << " " << k;
        }
    }
}

TEST(BinaryResults, ScalingOfOneChannel) {
    const float c[] = {-5.0f, 2.0f, 0.0f};
    short codes[5];
    double factor = 0.0;
    EXPECT_EQ(ardvane::results::scale_channel(c, 3, factor, codes), 0);
    EXPECT_EQ(factor, static_cast<double>(5.0f / 32000.0f));
    EXPECT_EQ(codes[0], -32000);
    // 2 / (5/32000) = 12800.
    EXPECT_EQ(codes[1], 12800);
    EXPECT_EQ(codes[2], 0);

    const float halves[] = {32000.0f, 2.5f, -2.5f};  // factor 1: half codes round away from zero
    EXPECT_EQ(ardvane::results::scale_channel(halves, 3, factor, codes), 0);
    EXPECT_EQ(factor, 1.0);
    EXPECT_EQ(codes[1], 3);
    EXPECT_EQ(codes[2], -3);

    // A peak this small gets factor 1 instead of 5e-8/32000, so both values round to code 0.
    const float tiny[] = {5e-8f, -5e-8f};
    EXPECT_EQ(ardvane::results::scale_channel(tiny, 2, factor, codes), 0);
    EXPECT_EQ(factor, 1.0);
    EXPECT_EQ(codes[0], 0);

    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {1.0f, inf, std::nanf(""), -inf, -2.0f};
    // The return value counts the non-finite inputs. They are left out of the peak, which is
    // therefore 2, and 1.0 becomes 16000; infinities take ±32767, outside the ±32000 of finite
    // values, and NaN takes 0.
    EXPECT_EQ(ardvane::results::scale_channel(bad, 5, factor, codes), 3);
    EXPECT_EQ(factor, static_cast<double>(2.0f / 32000.0f));
    EXPECT_EQ(codes[0], 16000);
    EXPECT_EQ(codes[1], 32767);
    EXPECT_EQ(codes[2], 0);
    EXPECT_EQ(codes[3], -32767);
    EXPECT_EQ(codes[4], -32000);
}

// After an early stop every record keeps its planned length and holds the scans made.
TEST(BinaryResults, EarlyStopKeepsRecordLength) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    output_type& b = INC_OUTPUTS(output_lists().OUTPUT);
    b.FILENAME = "stop";
    b.DATA_FORMAT = "ardvane_binary";
    add_sensor(b, "general time");
    // 1e39 is beyond the single-precision range (about 3.4e38), so each scan of this channel
    // counts as non-finite.
    add_sensor(b, "general constant 1e39");
    simulate(1.0, 0.1, 4);
    // The fifth and last scan expected below is the one at this time, 0.5 s, set before END_OUTPUT
    // closes the run.
    global_vars().GLOBAL_TIME = 5 * 0.1;
    END_OUTPUT();
    EXPECT_TRUE(run.has("*** WARNING *** 5 non-finite output value(s) of sensor 2"));
    const BinaryResult r = read_binary("stop");
    ASSERT_EQ(r.scans, 10);
    // The peak is that of the scans made, 0.5, not the planned 1.0, so half a code is 0.5/64000.
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(r.value(0, k), 0.1 * (k + 1), 0.5 / 64000);
    // The five scans never reached are filled with zero codes.
    for (int k = 5; k < 10; ++k) EXPECT_EQ(r.codes[0][k], 0);
    EXPECT_EQ(r.codes[1][0], 32767);
}
