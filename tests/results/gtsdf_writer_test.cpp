#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "sim/output_support.hpp"
#include "results/ardvane_ascii.hpp"
#include "results/hdf5_reader.hpp"

using namespace ardvane::core;
using namespace ardvane::testing;

namespace {

const double pi_s = static_cast<double>(3.1415927f);

// The signals of the general sensors of these tests at time t.
double harmonic(double t) { return 1.5 * std::sin(pi_s * t) + 0.25; }  // harmonic 1.5 0.5 0.25
double ramp(double t) { return 10.0 * t; }                               // step2 0 1 0 10 for t <= 1

output_type& gtsdf_block(const std::string& file, const std::string& format, int buffer = 0) {
    output_type& b = INC_OUTPUTS(output_lists().OUTPUT);
    b.FILENAME = file;
    b.DATA_FORMAT = format;
    if (buffer > 0) {
        b.AF = std::make_shared<ardvane::results::ascii_writer_type>();
        b.AF->buffer = buffer;
    }
    return b;
}

void add_signals(output_type& b) {
    add_sensor(b, "general time");
    add_sensor(b, "general constant 2.5");
    add_sensor(b, "general harmonic 1.5 0.5 0.25");
    add_sensor(b, "general step2 0 1 0 10");
}

// The values of one block of a file as stored: rows x columns, decoded from 16-bit codes
// with the block's gains and offsets when the block holds codes.
std::vector<std::vector<double>> block_values(const H5Reader& r, const std::string& block) {
    const std::vector<hsize_t> d = r.dims(block + "/data");
    const std::vector<double> raw = r.doubles(block + "/data");
    const bool coded = r.exists(block + "/gains");
    const std::vector<double> gains = coded ? r.doubles(block + "/gains") : std::vector<double>();
    const std::vector<double> offsets = coded ? r.doubles(block + "/offsets") : std::vector<double>();
    std::vector<std::vector<double>> v(d[0], std::vector<double>(d[1]));
    for (hsize_t i = 0; i < d[0]; ++i) {
        for (hsize_t j = 0; j < d[1]; ++j) {
            const double x = raw[i * d[1] + j];
            v[i][j] = coded ? x * gains[j] + offsets[j] : x;
        }
    }
    return v;
}

}  // namespace

// Blocks of `buffer` rows in double precision; the time sensor gives each block's start and
// step instead of a column.
TEST(GtsdfWriter, DoublePrecisionBlocks) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    add_signals(gtsdf_block("res/g64", "gtsdf64", 8));
    simulate(1.0, 0.05);

    H5Reader r("res/g64.hdf5");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.attr_text("/", "type"), "General time series data format");
    EXPECT_EQ(r.attr_int("/", "no_blocks"), 3);
    const std::string name = r.attr_text("/", "name");
    EXPECT_EQ(name.size(), 256u);
    EXPECT_EQ(name.substr(0, 8), "res/g64 ");
    EXPECT_TRUE(std::regex_search(r.attr_text("/", "description"),
                                  std::regex(" [0-3][0-9]/[01][0-9]/[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9]$")));
    const std::vector<std::string> names = r.texts("attribute_names");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Constant" + std::string(22, ' '));
    EXPECT_EQ(names[1].substr(0, 9), "Harmonic ");
    EXPECT_EQ(names[2].substr(0, 6), "Step2 ");
    EXPECT_EQ(r.texts("attribute_units")[0].size(), 10u);
    EXPECT_EQ(r.texts("attribute_descriptions")[0].size(), 512u);

    const int rows[3] = {8, 8, 4};
    const double starts[3] = {0.05, 0.45, 0.85};
    for (int b = 0; b < 3; ++b) {
        const std::string block = "block000" + std::to_string(b);
        EXPECT_TRUE(r.stored_as(block + "/data", H5T_IEEE_F64LE));
        EXPECT_FALSE(r.exists(block + "/gains"));
        EXPECT_EQ(r.dims(block + "/data"), (std::vector<hsize_t>{static_cast<hsize_t>(rows[b]), 3}));
        const double start = r.attr_double(block, "time_start");
        const double step = r.attr_double(block, "time_step");
        EXPECT_NEAR(start, starts[b], 1e-12);
        EXPECT_NEAR(step, 0.05, 1e-15);
        const auto v = block_values(r, block);
        for (int i = 0; i < rows[b]; ++i) {
            const double t = start + i * step;
            EXPECT_EQ(v[i][0], 2.5);
            EXPECT_NEAR(v[i][1], harmonic(t), 1e-12) << t;
            EXPECT_NEAR(v[i][2], ramp(t), 1e-12) << t;
        }
    }
}

// "gtsdf" stores 16-bit codes: offset the channel's minimum, gain its range / 65534, every
// value within half a gain.
TEST(GtsdfWriter, SixteenBitBlock) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    add_signals(gtsdf_block("g16", "gtsdf"));
    simulate(1.0, 0.05);

    H5Reader r("g16.hdf5");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.attr_int("/", "no_blocks"), 1);
    EXPECT_TRUE(r.stored_as("block0000/data", H5T_STD_U16LE));
    EXPECT_EQ(r.dims("block0000/data"), (std::vector<hsize_t>{20, 3}));
    const std::vector<double> offsets = r.doubles("block0000/offsets");
    const std::vector<double> gains = r.doubles("block0000/gains");
    // Over t = 0.05 .. 1: harmonic from its minimum at t = 1 (sin 0) to its top at t = 0.5.
    EXPECT_EQ(offsets[0], 2.5);
    EXPECT_EQ(gains[0], 0.0);
    EXPECT_NEAR(offsets[1], harmonic(1.0), 1e-12);
    EXPECT_NEAR(gains[1], (harmonic(0.5) - harmonic(1.0)) / 65534, 1e-15);
    EXPECT_NEAR(offsets[2], ramp(0.05), 1e-12);
    EXPECT_NEAR(gains[2], (ramp(1.0) - ramp(0.05)) / 65534, 1e-15);
    const auto v = block_values(r, "block0000");
    for (int i = 0; i < 20; ++i) {
        const double t = 0.05 * (i + 1);
        EXPECT_EQ(v[i][0], 2.5);
        EXPECT_NEAR(v[i][1], harmonic(t), gains[1] / 2 + 1e-12) << t;
        EXPECT_NEAR(v[i][2], ramp(t), gains[2] / 2 + 1e-12) << t;
    }
}

// With an output interval of two steps the rows are 0.1 s apart: time_start + i * time_step
// is the time of row i in every block, and a full buffer starts the next block.
TEST(GtsdfWriter, RowTimesWithAnOutputInterval) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    output_type& b = gtsdf_block("k2", "gtsdf", 100);
    b.DELTAT = 0.1;
    add_sensor(b, "general time");
    add_sensor(b, "general step2 0 25 0 25");  // the time itself, as a column
    simulate(25.0, 0.05);

    H5Reader r("k2.hdf5");
    ASSERT_EQ(r.attr_int("/", "no_blocks"), 3);
    const hsize_t rows[3] = {100, 100, 50};
    const double starts[3] = {0.1, 10.1, 20.1};
    for (int k = 0; k < 3; ++k) {
        const std::string block = "block000" + std::to_string(k);
        EXPECT_EQ(r.dims(block + "/data"), (std::vector<hsize_t>{rows[k], 1}));
        const double start = r.attr_double(block, "time_start");
        const double step = r.attr_double(block, "time_step");
        EXPECT_NEAR(start, starts[k], 1e-9);
        EXPECT_NEAR(step, 0.1, 1e-15);
        const double gain = r.doubles(block + "/gains")[0];
        const auto v = block_values(r, block);
        for (hsize_t i = 0; i < rows[k]; ++i) EXPECT_NEAR(v[i][0], start + i * step, gain / 2 + 1e-9) << k << " " << i;
    }
}

// A run that stops without closing the block (a fatal stop) keeps the rows made; only the
// first time sensor is the time, a second one is an ordinary column; 12 rows or fewer are
// single precision.
TEST(GtsdfWriter, StoppedRunKeepsItsRows) {
    ScratchDir dir;
    InDir in(dir.dir());
    {
        OutputRun run;
        output_type& b = gtsdf_block("stop", "gtsdf");
        add_sensor(b, "general time");
        add_sensor(b, "general time");
        simulate(1.0, 0.1, 5);
        EXPECT_FALSE(std::filesystem::exists("stop.hdf5"));
    }  // the run's end closes every writer
    H5Reader r("stop.hdf5");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.attr_int("/", "no_blocks"), 1);
    EXPECT_TRUE(r.stored_as("block0000/data", H5T_IEEE_F32LE));
    EXPECT_EQ(r.texts("attribute_names"), std::vector<std::string>{"Time" + std::string(26, ' ')});
    const auto v = block_values(r, "block0000");
    ASSERT_EQ(v.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(v[i][0], 0.1 * (i + 1), 1e-7);
    EXPECT_NEAR(r.attr_double("block0000", "time_start"), 0.1, 1e-12);
}

// A result file that cannot be created is reported once, and the run goes on.
TEST(GtsdfWriter, FileThatCannotBeCreated) {
    ScratchDir dir;
    InDir in(dir.dir());
    std::filesystem::create_directories("out/x.hdf5");
    OutputRun run;
    output_type& b = gtsdf_block("out/x", "gtsdf64", 3);
    add_sensor(b, "general constant 1");
    simulate(1.0, 0.1);
    EXPECT_EQ(message_state().write_failures, 1);
    EXPECT_EQ(run.count("out/x.hdf5"), 1);
}

// The program writes both formats from the words of the output block.
TEST(GtsdfWriter, ProgramWritesBothFormats) {
    ScratchDir dir;
    std::filesystem::copy_file(std::string(ARDVANE_TEST_MODELS) + "/output_general/gtsdf.vrc", dir.path("gtsdf.vrc"));
    const std::string command = "cd '" + dir.dir().string() + "' && '" + ARDVANE_EXE + "' gtsdf.vrc > run.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << dir.path("run.log");
    {
        H5Reader r(dir.path("res/general64.hdf5"));
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.attr_int("/", "no_blocks"), 3);
        EXPECT_EQ(r.attr_text("/", "description").substr(0, 16), "Ardvane2MB 12.4 ");
        EXPECT_EQ(r.dims("block0002/data"), (std::vector<hsize_t>{4, 3}));
        EXPECT_NEAR(block_values(r, "block0002")[3][2], ramp(1.0), 1e-12);
    }
    H5Reader r(dir.path("res/general16.hdf5"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.attr_int("/", "no_blocks"), 1);
    EXPECT_TRUE(r.stored_as("block0000/data", H5T_STD_U16LE));
    EXPECT_EQ(r.dims("block0000/data"), (std::vector<hsize_t>{20, 1}));
}
