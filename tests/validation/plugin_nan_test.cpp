// A plug-in library whose values turn NaN in the middle of a run, through each interface by
// which a library's values enter the time step (water kinematics, external system, force and
// constraint libraries), and result channels that turn non-finite on their own: every run ends
// with code 1 and a message naming the source, the quantity and the time, and its result file
// holds whole rows of finite numbers up to the step before.
#include "validation/gtsdf_rows.hpp"
#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

// The model's texts that keep every value of the library finite; a case replaces one.
const char* const kWater = "water-none";
const char* const kSystem = "esys-none";
const char* const kForce = "force-none";
const char* const kConstraint = "cstr-none";
const char* const kTime = "general time;";
const char* const kInfiniteChannel = "general time;\n  general harmonic2 1e308 50 1e308 0.495 1.0;";

struct NanCase {
    const char* name;
    const char* placeholder;  // the model's text to replace
    const char* demand;       // its replacement
    const char* message;      // part of the console's error line
    bool rows;                // the run wrote result rows before the stop
};

const NanCase kCases[] = {
    {"SeaElevation", kWater, "eta:0.5",
     "Water kinematics DLL ./nanplug.so: get_sea_elevation returned a non-finite value in the sea elevation (nan) "
     "at time 0.5",
     true},
    {"WaterVelocity", kWater, "velocity:0.5",
     "get_kinematics returned a non-finite value in the water velocity (nan, nan, nan) at time 0.5", true},
    {"WaterAcceleration", kWater, "acceleration:0.5",
     "get_kinematics returned a non-finite value in the water acceleration (nan, nan, nan) at time 0.5", true},
    {"WavePressure", kWater, "pressure:0.5", "get_kinematics returned a non-finite value in the pressure (nan)",
     true},
    {"SystemInitialState", kSystem, "initcond:0",
     "External system 'mass' (library ./nanplug.so): its procedure esys_initcond returned a non-finite value in the "
     "initial positions (entry 1: nan)",
     false},
    {"SystemMass", kSystem, "mass:0.5",
     "its procedure esys_update returned a non-finite value in the mass matrix (row 1, column 1: nan) at time 0.5",
     true},
    {"SystemDamping", kSystem, "damping:0.5",
     "esys_update returned a non-finite value in the damping matrix (row 1, column 1: nan) at time 0.5", true},
    {"SystemStiffness", kSystem, "stiffness:0.5",
     "esys_update returned a non-finite value in the stiffness matrix (row 1, column 1: nan) at time 0.5", true},
    {"SystemResidual", kSystem, "residual:0.5",
     "esys_residual returned a non-finite value in the residual (entry 1: nan) at time 0.5", true},
    {"SystemOutput", kSystem, "output:0.5",
     "esys_output returned a non-finite value in the output values (entry 1: nan) at time 0.5", true},
    {"Force", kForce, "force:0.5",
     "Force library ./nanplug.so (force 'push' on main body pile node 3): its procedure force_update returned a "
     "non-finite value in the force (nan, nan, nan) at time 0.5",
     true},
    {"Moment", kForce, "moment:0.5", "force_update returned a non-finite value in the moment (nan, nan, nan)", true},
    // Asked for by the force sensor while the row is being formed.
    {"ForceOutput", kForce, "output:0.5",
     "its procedure force_output returned a non-finite value in the output values (nan) at time 0.5", true},
    {"ConstraintEquation", kConstraint, "equation:0.5",
     "Constraint library ./nanplug.so (constraint 2): its procedure cstr_update returned a non-finite value in the "
     "equation values (equation 1: nan) at time 0.5",
     true},
    {"ConstraintGradient", kConstraint, "gradient:0.5",
     "cstr_update returned a non-finite value in the gradient (external system mass, coordinate 1, equation 1: nan) "
     "at time 0.5",
     true},
    // A result channel that turns infinite by itself: 1e308 + 1e308 sin(2 pi 50 (t - 0.495)),
    // zero before 0.495 s, overflows at 0.5 s.
    {"ChannelInfinite", kTime, kInfiniteChannel,
     "*** ERROR *** Channel 2 (Harmonic) of output ./res/post is not finite (inf) at time 0.5: the row is not written",
     true},
    // A finite value beyond the single precision of the ASCII file, which would read "Infinity".
    {"ChannelBeyondAsciiRange", kTime, "general time;\n  general step 0.495 0 1e39;",
     "Channel 2 (Step) of output ./res/post is beyond the range of the ASCII result file (1e+39) at time 0.5", true},
};

// A case by its name in the test's report.
void PrintTo(const NanCase& c, std::ostream* os) { *os << c.name; }

class PluginNan : public ::testing::TestWithParam<NanCase> {};

// The console's closing line "Log file ...: N errors, ..." with N >= 1.
void expect_errors_counted(const std::string& console) {
    const std::regex summary(R"(Log file \S+: (\d+) errors?,)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(console, m, summary)) << console;
    EXPECT_GE(std::stoi(m[1]), 1) << console;
}

}  // namespace

TEST_P(PluginNan, StopsWithCodeOneAndWholeFiniteRows) {
    const NanCase& c = GetParam();
    ModelRun run("plugin_nan");
    fs::copy_file(NANPLUG_LIBRARY, run.dir() / "nanplug.so");
    run.replace("post.vrc", c.placeholder, c.demand);
    EXPECT_EQ(run.run("post.vrc"), 1) << run.output();
    EXPECT_NE(run.output().find(c.message), std::string::npos) << run.output();
    expect_errors_counted(run.output());
    if (!c.rows) {
        // The library went wrong before the run opened its result files.
        EXPECT_FALSE(fs::exists(run.dir() / "res" / "post.dat"));
        return;
    }
    const ResultFile r = read_result(run.dir() / "res" / "post");
    // Whole rows up to the step before 0.5 s, as many as the header says, every value finite.
    ASSERT_EQ(static_cast<int>(r.rows.size()), r.scans);
    ASSERT_EQ(r.scans, 49);
    for (const auto& row : r.rows) ASSERT_EQ(static_cast<int>(row.size()), r.nchannels);
    expect_finite(r);
    EXPECT_NEAR(r.rows.back()[0], 0.49, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(EveryBoundary, PluginNan, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NanCase>& info) { return std::string(info.param.name); });

// The same infinite channel in the other result formats: the stop comes before any of them
// codes a non-finite value, and the double-precision file holds the rows before it.
TEST(PluginNanFormats, InfiniteChannelStopsEveryFormat) {
    for (const char* format : {"ardvane_binary", "vexa_int", "gtsdf", "gtsdf64"}) {
        SCOPED_TRACE(format);
        ModelRun run("plugin_nan");
        fs::copy_file(NANPLUG_LIBRARY, run.dir() / "nanplug.so");
        run.replace("post.vrc", kTime, std::string("data_format ") + format + ";\n  " + kInfiniteChannel);
        EXPECT_EQ(run.run("post.vrc"), 1) << run.output();
        EXPECT_NE(run.output().find("Channel 2 (Harmonic) of output ./res/post is not finite (inf) at time 0.5"),
                  std::string::npos)
            << run.output();
        const std::string log = run.text("log/post.log");
        EXPECT_EQ(log.find("non-finite output value"), std::string::npos) << log;
        const std::string f(format);
        if (f == "ardvane_binary") {
            // Channel 1 (the time) is the first record of 16-bit codes, one per planned scan
            // (100): the scans from the stop on keep code 0.
            std::ifstream dat(run.dir() / "res" / "post.dat", std::ios::binary);
            std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(dat)), std::istreambuf_iterator<char>());
            ASSERT_GE(bytes.size(), 200u);
            auto code = [&](int scan) { return bytes[2 * scan] | bytes[2 * scan + 1] << 8; };
            EXPECT_NE(code(48), 0);
            EXPECT_EQ(code(49), 0);
        }
        if (f == "vexa_int") {
            // A header of 96 + 8 N bytes, then the scans written, N codes of 2 bytes each.
            const int n = 8;
            EXPECT_EQ((fs::file_size(run.dir() / "res" / "post.int") - (96 + 8 * n)) / (2 * n), 49u);
        }
        if (f == "gtsdf64") {
            const GtsdfRows g = gtsdf_rows(run.dir() / "res" / "post.hdf5");
            ASSERT_EQ(g.rows.size(), 49u);
            EXPECT_NEAR(g.time.back(), 0.49, 1e-9);
            for (const auto& row : g.rows)
                for (double v : row) ASSERT_TRUE(std::isfinite(v));
        }
    }
}

// With every text "none" the model runs to its end: the cases above stop on the library's
// NaN, not on the model.
TEST(PluginNanFormats, ModelRunsWhenNothingIsNan) {
    ModelRun run("plugin_nan");
    fs::copy_file(NANPLUG_LIBRARY, run.dir() / "nanplug.so");
    const ResultFile r = run.run_and_read("post.vrc", "res/post");
    EXPECT_EQ(r.scans, 100);
    EXPECT_EQ(static_cast<int>(r.rows.size()), 100);
    expect_finite(r);
}
