// Wake meandering from the command line: tests/models/wake_meandering, a clamped blade in a
// uniform wind of U = 10 m/s along global y, with one upstream turbine 200 m upwind whose
// wake centre rests (zero meander box) 5 m aside at the height of the wind centre.
#include <filesystem>
#include <sstream>
#include <vector>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

constexpr double U = 10.0;
// The upstream rotor is the aero block's straight blade of 20 m: its radius.
constexpr double R = 20.0;

// Channels of the output block: time, the free wind on the wake centre, on the centre 50 m
// further upwind, far aside, and the wake centre. `tolerance` on the centre speed (the ASCII
// file keeps five decimals).
void expect_wake(const ResultFile& r, double centre_speed, double tolerance = 1e-6) {
    ASSERT_EQ(r.nchannels, 13);
    ASSERT_FALSE(r.rows.empty());
    for (const auto& row : r.rows) {
        for (int p = 0; p < 2; ++p) {
            EXPECT_NEAR(row[static_cast<std::size_t>(1 + 3 * p)], 0.0, 1e-6);
            EXPECT_NEAR(row[static_cast<std::size_t>(2 + 3 * p)], centre_speed, tolerance);
            EXPECT_NEAR(row[static_cast<std::size_t>(3 + 3 * p)], 0.0, 1e-6);
        }
        EXPECT_NEAR(row[8], U, 1e-6);
        // The centre's offsets from the wind centre: none along the wind, 5 m aside, 0 up.
        EXPECT_EQ(row[10], 0.0);
        EXPECT_NEAR(row[11], 5.0, 1e-6);
        EXPECT_NEAR(row[12], 0.0, 1e-6);
    }
    EXPECT_EQ(r.channels[10].name, "wake  1 gl. pos pos_x");
    EXPECT_EQ(r.channels[11].name, "wake  1 gl. pos pos_y");
}

}  // namespace

TEST(WakeRun, UserDeficitFile) {
    ModelRun run("wake_meandering");
    const ResultFile r = run.run_and_read("wake.vrc", "res/wake");
    const std::string log = run.text("log/wake.log");
    for (const char* line : {"Dynamic wake meandering model is on", "Wake commands read with succes",
                             "Initialization of wake wind"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("*** ERROR"), std::string::npos) << log;
    // On the centre the file's u(0) = 0.6: 6 m/s.
    expect_wake(r, U * (1.0 - 0.4));
    EXPECT_NE(run.text("res/ct_cq.txt").find("Ct and Cq distribution of upstream turbine"), std::string::npos);
    EXPECT_NE(run.text("res/final_deficits.txt").find("Final deficit of wake source number   1"), std::string::npos);
}

TEST(WakeRun, WakeDeficitLibrary) {
    ModelRun run("wake_meandering");
    std::filesystem::copy_file(FAKEWAKE_LIBRARY, run.dir() / "dravik_18.so");
    const ResultFile r = run.run_and_read("wake_library.vrc", "res/wake_library");
    // The stand-in library's centre-line velocity at x = 200 m / R rotor radii downstream.
    const double x = 200.0 / R;
    expect_wake(r, U * (1.0 - 0.4 / (1.0 + x / 10.0)));
}

// The same model with the program's own wake-deficit library (dravik_18.so beside the
// program): the Ainslie march from the upstream rotor's deficit to 10 radii downstream. The
// wind on the wake centre is U times the library's centre-line velocity, and the wake has
// recovered part of the rotor's deficit on its way there.
TEST(WakeRun, AinslieWakeDeficitLibrary) {
    ModelRun run("wake_meandering");
    const ResultFile r = run.run_and_read("wake_library.vrc", "res/wake_library");
    std::istringstream profile(run.text("u-deriv-r.dat1")), initial(run.text("deficit.dat"));
    std::string header;
    std::getline(profile, header);
    EXPECT_EQ(header, "#       500");
    double r0 = -1.0, u0 = 0.0, dudr = 0.0, row = 0.0, r_initial = -1.0, u_initial = 0.0;
    profile >> r0 >> u0 >> dudr;
    initial >> row >> r_initial >> u_initial;
    ASSERT_EQ(r0, 0.0);
    ASSERT_EQ(r_initial, 0.0);
    EXPECT_LT(u_initial, u0);
    EXPECT_LT(u0, 1.0);
    expect_wake(r, U * u0, 5e-6);
}

// Wake input the set-up cannot use as given: a model that cannot run stops with code 1; factors
// of a micro turbulence without its box leave micro turbulence off after a warning, and the
// wake wind is that of the plain model.
TEST(WakeRun, InputTheSetUpCannotUse) {
    struct Case {
        const char* vrc;
        const char* log;  // where the messages go
        int code;         // the program's exit code
        std::vector<const char*> lines;
        const char* from = nullptr;  // an edit of the command file
        const char* to = nullptr;
    };
    const Case cases[] = {
        {"wake_incomplete.vrc", "log/wake_incomplete.log", 1,
         {"*** ERROR *** Not all needed Wake commands present - error",
          "*** ERROR *** Wake meandering: the wakes block has no operating point of the upstream rotor (op_data)"}},
        // Two sources, their operating point and a meander box: read, then refused at the set-up.
        {"wake_no_aero.vrc", nullptr, 1,
         {"Dynamic wake meandering model is on", "Wake commands read with succes",
          "*** ERROR *** Wake meandering: the upstream rotor is built from the first aero block, and the run has none"}},
        {"wake.vrc", "log/wake.log", 0,
         {"Wake commands read with succes",
          "*** WARNING *** Wake meandering: microturb_factors without a mann_microturb box - no micro turbulence"},
         "op_data 1.0 0;", "op_data 1.0 0;\n    microturb_factors 0.5 0.25;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vrc);
        ModelRun run("wake_meandering");
        if (c.from) run.replace(c.vrc, c.from, c.to);
        EXPECT_EQ(run.run(c.vrc), c.code) << run.output();
        const std::string text = c.log ? run.text(c.log) : run.output();
        for (const char* line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        if (c.code == 0) expect_wake(read_result(run.dir() / "res/wake"), U * (1.0 - 0.4));
    }
}
