// Wake meandering: the `wakes` sub-block and the exchange with the wake-deficit library (a
// stand-in with an analytic profile, tests/wind/fakewake.c).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_file_fixture.hpp"
#include "core/output_driver.hpp"
#include "core/stop.hpp"
#include "numlib/fft.hpp"
#include "sim/output_support.hpp"
#include "wind/wake.hpp"
#include "wind/wake_output.hpp"
#include "wind/wind_fixture.hpp"

using namespace ardvane;
using namespace ardvane::wind;
using ardvane::testing::file_text;
using ardvane::testing::InDir;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using ardvane::testing::WindTest;
using ardvane::testing::write_box;

namespace {

constexpr const char* kSuccess = "Wake commands read with succes";
constexpr const char* kFailure = "*** ERROR *** Not all needed Wake commands present - error";

// The stand-in library's profile at normalised radius r for downstream distance x (rotor radii).
double fake_u(double r, double x) { return 1.0 - 0.4 * std::exp(-r * r) / (1.0 + x / 10.0); }
double fake_dudr(double r, double x) { return 0.8 * r * std::exp(-r * r) / (1.0 + x / 10.0); }

}  // namespace

class WakeInput : public WindTest {
protected:
    // Reads a `wakes` sub-block made of `body`; returns the first command after its `end`.
    std::string read(const std::string& body) {
        const std::string name = dir_.write("w.vrc", "begin wakes;\n" + body + "end wakes;\nnext_command;\nexit;\n");
        OpenCommandFile f(name);
        f.next();  // begin wakes
        WINDTURB_WAKE_INPUT(wake, f.mf);
        return f.next().word[1];
    }
    wake_type wake;
    ScratchDir dir_;
};

TEST_F(WakeInput, ReaderTable) {
    const double deg2rad = core::global_vars().DEG2RAD;
    struct Case {
        std::string body;
        const char* closing;   // expected closing line, or null when the reader gave up
        const char* message;   // a further expected line, or ""
        std::function<void(const wake_type&)> check;
    };
    const std::string needed = "op_data 1.2 5;\n";
    const Case cases[] = {
        // Source 2 without a line stands at the origin; pitch in degrees becomes radians.
        {"nsource 2;\nsource_pos 10 -200 -90;\n" + needed, kSuccess, "",
         [&](const wake_type& w) {
             ASSERT_EQ(w.WS.size(), 2u);
             EXPECT_EQ(w.WS[0].source_pos, (std::array<float, 3>{10.0f, -200.0f, -90.0f}));
             EXPECT_EQ(w.WS[1].source_pos, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
             ASSERT_TRUE(w.OP_DATA);
             EXPECT_EQ((*w.OP_DATA)[0], 1.2);
             EXPECT_NEAR((*w.OP_DATA)[1], 0.0872665, 1e-7);
             EXPECT_NEAR((*w.OP_DATA)[1], 5.0 * deg2rad, 1e-16);
             EXPECT_FALSE(w.MICROTURB);
             EXPECT_FALSE(w.TINT);
             EXPECT_EQ(w.multiple_deficit_method, 1);
             EXPECT_EQ(w.delete_exchange_files, 0);
         }},
        {"nsource 2.5;\nsource_pos 0 0 0;\n" + needed, kSuccess, "",
         [](const wake_type& w) { EXPECT_EQ(w.WS.size(), 3u); }},
        {"nsource -1;\nsource_pos 0 0 0;\n" + needed, nullptr,
         "*** ERROR ***  in wake input - more source positions than nsource",
         [](const wake_type& w) { EXPECT_TRUE(w.WS.empty()); }},
        {"source_pos 0 0 0;\nnsource 1;\n" + needed, nullptr,
         "*** ERROR ***  in wake input - nource not specified before source_pos", nullptr},
        {"nsource 1;\nsource_pos 0 0 0;\n" + needed + "ble_parameters 0.2 0.01 1;\n", kSuccess, "",
         [](const wake_type& w) {
             EXPECT_EQ(w.ble_k1, 0.2);
             EXPECT_EQ(w.ble_k2, 0.01);
             EXPECT_EQ(w.delete_exchange_files % 2, 1);
         }},
        {"nsource 1;\nsource_pos 0 0 0;\n" + needed + "ble_parameters 0.1 0.008 2;\n", kSuccess, "",
         [](const wake_type& w) { EXPECT_EQ(w.delete_exchange_files % 2, 0); }},
        // Factors alone make the micro-turbulence record without a box.
        {"nsource 1;\nsource_pos 0 0 0;\n" + needed + "microturb_factors 0.5 0.25;\n", kSuccess, "",
         [](const wake_type& w) {
             ASSERT_TRUE(w.MICROTURB);
             EXPECT_FALSE(w.MICROTURB->TMID);
             EXPECT_EQ(w.MICROTURB->factor_deficit, 0.5);
             EXPECT_EQ(w.MICROTURB->factor_shear, 0.25);
             EXPECT_EQ(w.MICROTURB->amplitude, 1.0);
         }},
        // The boxes, with high-frequency compensation on in the meander box.
        {"nsource 1;\nsource_pos 0 0 0;\n" + needed +
             "begin mann_meanderturb;\n filename_v turb/V.bin;\n box_dim_v 64 10;\n"
             " create_turb_parameters 30 1 3.9 7 1;\nend mann_meanderturb;\n"
             "begin mann_microturb;\n filename_u turb/mu.bin;\n box_dim_u 16 2;\nend mann_microturb;\n",
         kSuccess, "*** WARNING *** Highfreq compensensation is active in wake meander turbulence",
         [](const wake_type& w) {
             ASSERT_TRUE(w.TMID);
             EXPECT_EQ(w.TMID->filename[1], "turb/v.bin");
             EXPECT_EQ(w.TMID->filename[0], "dummy_u.dat");
             EXPECT_EQ(w.TMID->d[0], 0.0f);
             EXPECT_EQ(w.TMID->n[1], 64);
             ASSERT_TRUE(w.MICROTURB && w.MICROTURB->TMID);
             EXPECT_EQ(w.MICROTURB->TMID->d[0], 2.0f);
             EXPECT_EQ(w.MICROTURB->factor_deficit, 0.6);
         }},
        // Options; names folded to lower case unless quoted.
        {"nsource 1;\nsource_pos 0 0 0;\n" + needed +
             "tint_meander 0.08;\nmultiple_deficit_method 1.6;\nwrite_ct_cq_file ./Res/CtCq.txt;\n"
             "write_final_deficits 'Res/Final.txt';\nuse_specific_deficit_file def.txt;\n",
         kSuccess, "",
         [](const wake_type& w) {
             EXPECT_EQ(w.TINT, 0.08);
             EXPECT_EQ(w.multiple_deficit_method, 2);
             EXPECT_EQ(w.CT_CQ_FILE, "./res/ctcq.txt");
             EXPECT_EQ(w.FINAL_DEFICITS, "Res/Final.txt");
             EXPECT_EQ(w.USE_SPECIFIC_DEFICIT_FILE, "def.txt");
         }},
        {"nsource 1;\nsource_pos 0 0 0;\n", kFailure, "", nullptr},
        {"nsource 1;\n" + needed, kFailure, "", nullptr},
        // Unreadable numbers: the parameter message, the rest passed over, no closing line.
        {"nsource 1;\nop_data fast 5;\nsource_pos 0 0 0;\n", nullptr,
         "*** ERROR *** Error reading parameters in command line: op_data fast",
         [](const wake_type& w) { EXPECT_FALSE(w.OP_DATA); }},
        // An unreadable method is reported and the reading goes on.
        {"nsource 1;\nmultiple_deficit_method x;\nsource_pos 0 0 0;\n" + needed, kSuccess,
         "*** ERROR ***  in command line 3", [](const wake_type& w) { EXPECT_EQ(w.multiple_deficit_method, 1); }},
        // A second count is refused and keeps the positions read.
        {"nsource 2;\nsource_pos 1 2 3;\nnsource 3;\nsource_pos 4 5 6;\n" + needed, kSuccess,
         "*** ERROR ***  in command line 4",
         [](const wake_type& w) {
             ASSERT_EQ(w.WS.size(), 2u);
             EXPECT_EQ(w.WS[0].source_pos[0], 1.0f);
             EXPECT_EQ(w.WS[1].source_pos[0], 4.0f);
         }},
        // Unknown commands and sub-blocks: reported, the sub-block passed over to its end.
        {"nsource 1;\nwibble 2;\nbegin strange;\n nsource 4;\n begin inner;\n end inner;\nend strange;\n"
         "source_pos 0 0 0;\n" + needed,
         kSuccess, "*** ERROR ***  in command line 3", [](const wake_type& w) { EXPECT_EQ(w.WS.size(), 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        messages.lines.clear();
        wake = wake_type{};
        EXPECT_EQ(read(c.body), "next_command");
        if (c.closing) {
            EXPECT_TRUE(messages.has(c.closing)) << ::testing::PrintToString(messages.lines);
        } else {
            EXPECT_FALSE(messages.has(kSuccess));
            EXPECT_FALSE(messages.has(kFailure));
        }
        if (*c.message) {
            EXPECT_TRUE(messages.has(c.message)) << ::testing::PrintToString(messages.lines);
        }
        if (c.check) c.check(wake);
    }
}

// A source count that would take the machine's memory stops the run naming the command.
TEST_F(WakeInput, WildSourceCountStops) {
    try {
        read("nsource 1e12;\n");
        ADD_FAILURE() << "no stop";
    } catch (const StopRun& s) {
        EXPECT_EQ(s.code, 1);
        EXPECT_EQ(s.message.rfind("*** ERROR *** nsource 1e+12: an array of that many values", 0), 0u) << s.message;
    }
    EXPECT_TRUE(wake.WS.empty());
}

// The exchange in a folder of its own with U = 10 m/s, I = 0.1, R = 40 m.
class WakeExchange : public WindTest {
protected:
    static constexpr double U = 10.0, R = 40.0;
    void SetUp() override {
        WindTest::SetUp();
        in_dir_ = std::make_unique<InDir>(dir_.dir());
        saved_ = wake_settings();
        wake_settings().first_pause_ms = 0;
        wake_settings().poll_ms = 1;
        wake_settings().polls = 5;
        wind().wsp = U;
        wind().tint = 0.1;
        // Initial deficit: three points, the last at the free wind.
        wake.RAD = {0.0, 20.0, 48.0};
        wake.IVU = {-3.0, -3.0, 0.0};
    }
    void TearDown() override {
        wake_settings() = saved_;
        in_dir_.reset();
        WindTest::TearDown();
    }
    void library(const char* file) { std::filesystem::copy_file(file, "dravik_18.so"); }
    void sources(const std::vector<double>& travel_times) {
        wake.WS.assign(travel_times.size(), wake_source_type{});
        for (std::size_t i = 0; i < travel_times.size(); ++i) wake.WS[i].travel_time = travel_times[i];
    }
    // The source's table against the stand-in's profile at distance x.
    static void expect_profile(const wake_source_type& s, double x) {
        ASSERT_EQ(s.nrad(), 301);
        ASSERT_TRUE(s.DR);
        EXPECT_NEAR(*s.DR, 0.01 * R, 1e-9);
        for (std::size_t i = 0; i < 301; i += 25) {
            const double r = 0.01 * static_cast<double>(i);
            EXPECT_NEAR(s.RAD[i], R * r, 1e-9);
            EXPECT_NEAR(s.IVU[i], (fake_u(r, x) - 1.0) * U, 1e-5);
            EXPECT_NEAR(s.IVDUDR[i], fake_dudr(r, x), 1e-5);
        }
    }
    wake_type wake;
    ScratchDir dir_;
    std::unique_ptr<InDir> in_dir_;
    WakeSettings saved_;
};

TEST_F(WakeExchange, ParameterFilesAndTablesFromTheLibrary) {
    library(FAKEWAKE_LIBRARY);
    sources({30.0, 10.0});
    GET_DOWNSTREAM_DEFICIT(wake, R);

    // 0.23 0.1^0.3 = 0.115273; distances 30 10 / 40 = 7.5 and 10 10 / 40 = 2.5 rotor radii,
    // nearest first.
    const std::string pad(23, ' ');
    const std::string expected =
        "deficit.dat" + std::string(13, ' ') + "!! input file with initial velocity deficit \n" +
        " 8.00000E-03" + pad + "!! k2 in computation of eddy viscosity\n"
        " 1.00000E-01" + pad + "!! k1\n"
        " 1.15273E-01" + pad + "!! ti turbulence intensity eps=k1*ti\n"
        " 7.50000E+00" + pad + "!! max downstream distance downwind - non-dim with radius\n"
        "2                                  !! radius channel number\n"
        "3                                  !! deficit channel number\n"
        "0.005                              !! dx\n"
        "0.01                               !! dr\n"
        "  2" + std::string(32, ' ') + "!! number of downstream positions for output\n"
        " 2.50000E+00" + pad + "!! Downstream position for output\n"
        " 7.50000E+00" + pad + "!! Downstream position for output\n"
        "3                                  !! Number of output channels\n"
        "7                                  !! Radius\n"
        "1                                  !! u\n"
        "4                                  !! du/dr\n";
    EXPECT_EQ(file_text("wake-vel-inparam.dat"), expected);
    // Radius over R and velocity over U: 0, 0.5, 1.2 and 0.7, 0.7, 1.
    EXPECT_EQ(file_text("deficit.dat"),
              " 1  0.00000E+00  7.00000E-01\n"
              " 2  5.00000E-01  7.00000E-01\n"
              " 3  1.20000E+00  1.00000E+00\n");

    // RAD = R r, IVU = (u - 1) U (-3.2 m/s on the centre line at 2.5 radii), du/dr as given.
    expect_profile(wake.WS[1], 2.5);
    EXPECT_NEAR(wake.WS[1].IVU[0], -3.2, 1e-12);
    expect_profile(wake.WS[0], 7.5);
    EXPECT_FALSE(messages.has("*** ERROR ***")) << ::testing::PrintToString(messages.lines);
    // Without the deletion flag the files stay.
    EXPECT_TRUE(std::filesystem::exists("u-deriv-r.dat2"));
}

TEST_F(WakeExchange, DownstreamPositions) {
    library(FAKEWAKE_LIBRARY);
    // Ten acting sources in reverse order of distance, one downstream of the centre and one
    // nearer than 0.1 rotor radii (0.3 s 10 m/s = 3 m = 0.075 R).
    std::vector<double> times;
    for (int k = 10; k >= 1; --k) times.push_back(8.0 * k);
    times.push_back(-5.0);
    times.push_back(0.3);
    sources(times);
    GET_DOWNSTREAM_DEFICIT(wake, R);
    EXPECT_FALSE(messages.has("*** ERROR ***")) << ::testing::PrintToString(messages.lines);
    // Eleven positions: 0.1, then 2, 4, ..., 20 rotor radii (the tenth read from "...dat10",
    // the eleventh from "...dat11").
    const std::string params = file_text("wake-vel-inparam.dat");
    EXPECT_NE(params.find("\n 11" + std::string(32, ' ') + "!! number of downstream"), std::string::npos);
    EXPECT_NE(params.find("\n 1.00000E-01" + std::string(23, ' ') + "!! Downstream"), std::string::npos);
    for (int i = 0; i < 10; ++i) expect_profile(wake.WS[static_cast<std::size_t>(i)], 2.0 * (10 - i));
    expect_profile(wake.WS[11], 0.1);
    EXPECT_EQ(wake.WS[10].nrad(), 0);
    EXPECT_FALSE(wake.WS[10].DR);
}

// Twenty sources at 20 s and 10 s alternately: the ten nearer ones take the result files 1 to
// 10 and the others 11 to 20, each group in source order. The stand-in writes file k with the
// centre-line deficit 0.4 U / k, so each table shows the file it was read from.
TEST_F(WakeExchange, EqualTravelTimesKeepTheSourceOrder) {
    library(FAKEWAKE_LIBRARY);
    dir_.write("fakewake-mode.txt", "numbered");
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) times.push_back(i % 2 == 0 ? 20.0 : 10.0);
    sources(times);
    GET_DOWNSTREAM_DEFICIT(wake, R);
    EXPECT_FALSE(messages.has("*** ERROR ***")) << ::testing::PrintToString(messages.lines);
    for (int i = 0; i < 20; ++i) {
        const int k = i % 2 == 1 ? (i + 1) / 2 : 11 + i / 2;
        const wake_source_type& s = wake.WS[static_cast<std::size_t>(i)];
        ASSERT_EQ(s.nrad(), 301) << i;
        EXPECT_NEAR(s.IVU[0], -0.4 * U / k, 1e-9) << "source " << i + 1;
    }
}

// An initial deficit of 120 points: rows 100 on carry their whole number, so that every row
// reads back as its number and two reals (r/R = 0.01 (j - 1), u = 1 - 0.0025 (120 - j)).
TEST_F(WakeExchange, InitialDeficitRowsPastNinetyNine) {
    wake.RAD.resize(120);
    wake.IVU.resize(120);
    for (std::size_t i = 0; i < 120; ++i) {
        wake.RAD[i] = 0.4 * static_cast<double>(i);
        wake.IVU[i] = -0.025 * static_cast<double>(119 - i);
    }
    sources({10.0});
    GET_DOWNSTREAM_DEFICIT(wake, R);  // no library here: only the files are wanted
    std::istringstream file(file_text("deficit.dat"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        std::istringstream row(line);
        int j = 0;
        double r = 0.0, u = 0.0;
        lines.push_back(line);
        ASSERT_TRUE(row >> j >> r >> u) << line;
        EXPECT_EQ(j, static_cast<int>(lines.size()));
        EXPECT_NEAR(r, 0.01 * (j - 1), 1e-9) << line;
        EXPECT_NEAR(u, 1.0 - 0.0025 * (120 - j), 1e-9) << line;
    }
    ASSERT_EQ(lines.size(), 120u);
    EXPECT_EQ(lines[98], "99  9.80000E-01  9.47500E-01");
    EXPECT_EQ(lines[99], "100  9.90000E-01  9.50000E-01");
    EXPECT_EQ(lines[119], "120  1.19000E+00  1.00000E+00");
}

TEST_F(WakeExchange, NoActingSource) {
    library(FAKEWAKE_LIBRARY);
    sources({0.0, -3.0});
    GET_DOWNSTREAM_DEFICIT(wake, R);
    const std::string params = file_text("wake-vel-inparam.dat");
    EXPECT_NE(params.find("\n 1.00000E-01" + std::string(23, ' ') + "!! max downstream"), std::string::npos);
    EXPECT_NE(params.find("\n  0" + std::string(32, ' ') + "!! number of downstream positions for output\n"
                          "3                                  !! Number of output channels\n"),
              std::string::npos);
    EXPECT_FALSE(messages.has("*** ERROR ***"));
    EXPECT_EQ(wake.WS[0].nrad() + wake.WS[1].nrad(), 0);
}

TEST_F(WakeExchange, DeletionLeavesNoExchangeFile) {
    library(FAKEWAKE_LIBRARY);
    sources({10.0, 20.0});
    wake.delete_exchange_files = 1;
    GET_DOWNSTREAM_DEFICIT(wake, R);
    expect_profile(wake.WS[0], 2.5);
    expect_profile(wake.WS[1], 5.0);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(".")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"dravik_18.so"});
}

TEST_F(WakeExchange, Failures) {
    struct Case {
        const char* what;
        const char* library;  // copied as the wake-deficit library, or null
        const char* mode;     // the stand-in's mode, or null
        const char* message;
    };
    const Case cases[] = {
        {"no library", nullptr, nullptr, "*** ERROR *** dravik_18.dll could not be loaded - error!"},
        {"no procedure", FAKEWAKE_EMPTY_LIBRARY, nullptr, "*** ERROR *** Error in dravik_18.dll - error!"},
        {"no result", FAKEWAKE_LIBRARY, "silent",
         "*** ERROR *** In wake meandering model. Error retrieving results from dravik-17 DLL"},
        {"broken row", FAKEWAKE_LIBRARY, "broken",
         "*** ERROR *** In wake meandering model. Error Retrieving results from dravik-17 DLL"},
    };
    // The library waited for as long as it would run: a library that cannot run must not
    // make the exchange wait for its result at all.
    wake_settings() = saved_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.lines.clear();
        std::filesystem::remove("dravik_18.so");
        std::filesystem::remove("fakewake-mode.txt");
        if (c.library) library(c.library);
        if (c.mode) dir_.write("fakewake-mode.txt", c.mode);
        if (std::string(c.what) == "no result") wake_settings().polls = 3;
        // Results of an earlier run are never taken for this run's.
        dir_.write("u-deriv-r.dat", "#\n");
        dir_.write("u-deriv-r.dat1", "#         3\n0 0.5 0\n0.1 0.5 0\n0.2 0.5 0\n");
        sources({10.0});
        GET_DOWNSTREAM_DEFICIT(wake, R);
        EXPECT_TRUE(messages.has(c.message)) << ::testing::PrintToString(messages.lines);
        EXPECT_EQ(messages.count("*** ERROR ***"), 1) << ::testing::PrintToString(messages.lines);
        EXPECT_EQ(wake.WS[0].nrad(), 0);
        EXPECT_FALSE(wake.WS[0].DR);
        wake_settings() = saved_;
    }
    // Files that cannot be written.
    messages.lines.clear();
    wake.param_file_name = "nofolder/p.dat";
    GET_DOWNSTREAM_DEFICIT(wake, R);
    EXPECT_TRUE(messages.has("*** ERROR *** In wake meandering model. Error opening input file for dravik-17 DLL"));
    wake.param_file_name = "wake-vel-inparam.dat";
    wake.deficit_file_name = "nofolder/d.dat";
    GET_DOWNSTREAM_DEFICIT(wake, R);
    EXPECT_TRUE(messages.has("*** ERROR *** In wake meandering model. Error opening deficit file for dravik-17 DLL"));
}

// The set-up on a wind of 10 m/s along global y, the wind centre at (0, 0, -50), with an
// upstream rotor of radius 40 m given by the test (grid radii 2, 10, 20, 30, 40 m, a = 1/3)
// and a meander box of 200 planes 5 m apart (meander_dt = 0.5 s) whose v and w the test sets.
class WakeSetUp : public WindTest {
protected:
    static constexpr double U = 10.0, R = 40.0, dt = 0.5;
    void SetUp() override {
        WindTest::SetUp();
        in_dir_ = std::make_unique<InDir>(dir_.dir());
        saved_hooks_ = wake_hooks();
        saved_settings_ = wake_settings();
        wake_settings().first_pause_ms = 0;
        wake_settings().poll_ms = 1;
        wake_settings().polls = 5;
        wake_hooks().upstream_rotor = [](const Vec3&, double, double, double, upstream_rotor_type& out) {
            out = rotor();
            return true;
        };
        rotor() = upstream_rotor_type{R, {0.05, 0.25, 0.5, 0.75, 1.0}, {0.1, 0.2, 0.3, 0.4, 0.5},
                                      {0.01, 0.02, 0.03, 0.04, 0.05}, {0.05, 0.25, 0.5, 0.75, 1.0},
                                      std::vector<double>(5, 1.0 / 3.0), 0.0};
        mean_wind(U, SHEAR_CONSTANT, 0.0, Vec3(0, 0, -50));
        core::global_vars().GLOBAL_DELTAT = 0.1;
        fresh_wake();
        meander_box([](int) { return 0.0f; }, [](int) { return 0.0f; });
    }
    // A wake record with the operating point and the meander box.
    void fresh_wake() {
        wind().WA = std::make_shared<wake_type>();
        wake().OP_DATA = std::array<double, 2>{1.0, 0.0};
        auto& box = *(wake().TMID = std::make_shared<mann_input_type>());
        box.filename = {"u.bin", "v.bin", "w.bin"};
        box.n = {200, 2, 2};
        box.d = {5.0f, 10.0f, 10.0f};
        box.in_use = {false, true, true};
        box.dont_scale = 1;
    }
    void TearDown() override {
        wake_hooks() = saved_hooks_;
        wake_settings() = saved_settings_;
        in_dir_.reset();
        WindTest::TearDown();
    }
    static upstream_rotor_type& rotor() {
        static upstream_rotor_type r;
        return r;
    }
    wake_type& wake() { return *wind().WA; }
    // Box planes uniform across the wind: v(plane i) and w(plane i).
    static void meander_box(const std::function<float(int)>& v, const std::function<float(int)>& w) {
        write_box("v.bin", 200, 2, 2, [&](int i, int, int) { return v(i); });
        write_box("w.bin", 200, 2, 2, [&](int i, int, int) { return w(i); });
    }
    // Sources at global positions.
    void sources(const std::vector<Vec3>& positions) {
        wake().WS.assign(positions.size(), wake_source_type{});
        for (std::size_t i = 0; i < positions.size(); ++i)
            for (int k = 0; k < 3; ++k) wake().WS[i].source_pos[static_cast<std::size_t>(k)] = static_cast<float>(positions[i][k]);
    }
    ScratchDir dir_;
    std::unique_ptr<InDir> in_dir_;
    WakeHooks saved_hooks_;
    WakeSettings saved_settings_;
};

TEST_F(WakeSetUp, SourcesTracksUserTableAndReports) {
    // Source 1 100 m upstream, 4 m aside and 10 m up; source 2 downstream of the centre; source
    // 3 only 3 m upstream, less than one track step of travel.
    sources({Vec3(4, -100, -60), Vec3(0, 30, -50), Vec3(-2, -3, -50)});
    meander_box([](int) { return 0.3f; }, [](int) { return -0.2f; });
    dir_.write("user.dat", "#         4\n0 0.6\n0.5 0.8\n1.5 0.95\n3.0 1.0\n");
    wake().USE_SPECIFIC_DEFICIT_FILE = "user.dat";
    wake().CT_CQ_FILE = "rep/ctcq.txt";
    wake().FINAL_DEFICITS = "rep/final.txt";
    core::ECHO_VERSION();
    init(99.0);
    EXPECT_TRUE(messages.has("Initialization of wake wind"));
    EXPECT_FALSE(messages.has("*** ERROR")) << ::testing::PrintToString(messages.lines);

    const wake_type& w = wake();
    EXPECT_EQ(w.meander_dt, dt);  // dx / U
    EXPECT_EQ(*w.TINT, 0.0);      // the wind's intensity
    const auto& s1 = w.WS[0];
    const auto& s2 = w.WS[1];
    const auto& s3 = w.WS[2];
    EXPECT_NEAR(s1.travel_time, 10.0, 1e-12);
    EXPECT_NEAR(s2.travel_time, -3.0, 1e-12);
    EXPECT_NEAR(s3.travel_time, 0.3, 1e-12);
    // Wind frame: x along global y, y along global x, z up.
    EXPECT_EQ(s1.pos_wind, (std::array<float, 3>{0.0f, 4.0f, 10.0f}));
    EXPECT_EQ(s1.n_meander, 200);  // nint(99 / 0.5) + 2
    ASSERT_EQ(s1.POS_ALL_M.size(), 200u);
    // Twenty box samples of 0.5 s each: 0.3 10 m/s-s = 3 m aside, -2 m vertically; the filter
    // keeps the constant. Source 3 takes no sample; source 2 never moves.
    for (int k = 0; k < 200; k += 37) {
        const auto& P = s1.POS_ALL_M[static_cast<std::size_t>(k)];
        EXPECT_FLOAT_EQ(P[0], -5.0f * k);
        EXPECT_NEAR(P[1], 7.0, 1e-5);
        EXPECT_NEAR(P[2], 8.0, 1e-5);
        EXPECT_NEAR(s3.POS_ALL_M[static_cast<std::size_t>(k)][1], -2.0, 1e-5);
        EXPECT_NEAR(s3.POS_ALL_M[static_cast<std::size_t>(k)][2], 0.0, 1e-5);
        EXPECT_EQ(s2.POS_ALL_M[static_cast<std::size_t>(k)], s2.pos_wind);
    }
    EXPECT_FALSE(w.TMOD);  // the meander box is closed

    // The user table for both acting sources: RAD = R r, IVU = (u - 1) U, and the difference
    // quotient with its last value repeated.
    for (const auto* s : {&s1, &s3}) {
        EXPECT_EQ(s->RAD, (std::vector<double>{0.0, 20.0, 60.0, 120.0}));
        ASSERT_EQ(s->nrad(), 4);
        const double ivu[] = {-4.0, -2.0, -0.5, 0.0}, grad[] = {0.1, 0.0375, 0.5 / 60, 0.5 / 60};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(s->IVU[i], ivu[i], 1e-12);
            EXPECT_NEAR(s->IVDUDR[i], grad[i], 1e-12);
        }
        EXPECT_FALSE(s->DR);
    }
    EXPECT_EQ(s2.nrad(), 0);

    const std::string bar(120, '_');
    const std::string version = "  Version ID : Ardvane2MB 12.4";
    EXPECT_EQ(file_text("rep/ctcq.txt"), bar + "\n" + version + "\n  Ct and Cq distribution of upstream turbine\n" +
                                             bar + "\n  r/R          Ct           Cq\n"
                                             "  5.00000E-02  1.00000E-01  1.00000E-02\n"
                                             "  2.50000E-01  2.00000E-01  2.00000E-02\n"
                                             "  5.00000E-01  3.00000E-01  3.00000E-02\n"
                                             "  7.50000E-01  4.00000E-01  4.00000E-02\n"
                                             "  1.00000E+00  5.00000E-01  5.00000E-02\n");
    const std::string final = file_text("rep/final.txt");
    EXPECT_EQ(final.rfind(bar + "\n" + version + "\n" + bar + "\nFinal deficit of wake source number   1\n", 0), 0u) << final;
    EXPECT_NE(final.find("\n           radius r/R  deficit1..N\n"
                         "           0.00000E+00 -4.00000E-01\n"
                         "           5.00000E-01 -2.00000E-01\n"),
              std::string::npos);
    EXPECT_NE(final.find("Final deficit of wake source number   3\n"), std::string::npos);
    EXPECT_EQ(final.find("number   2"), std::string::npos);
}

TEST_F(WakeSetUp, InitialDeficitBehindTheUpstreamRotor) {
    std::filesystem::copy_file(FAKEWAKE_LIBRARY, "dravik_18.so");
    sources({Vec3(0, -100, -50)});
    const std::vector<double> r = {2.0, 10.0, 20.0, 30.0, 40.0};
    struct Case {
        double a_first;  // axial factor of the first station; 1/3 at the others
        double a_mean;
    };
    for (const Case& c : {Case{1.0 / 3.0, 0.0}, Case{1.0 / 3.0, 0.4}, Case{0.5, 0.0}}) {
        SCOPED_TRACE(::testing::Message() << c.a_first << " " << c.a_mean);
        rotor().A[0] = c.a_first;
        rotor().a_mean = c.a_mean;
        init(99.0);
        const wake_type& w = wake();
        ASSERT_EQ(w.nrad(), 5);
        // Expansion f = 1 - 0.45 a_mean^2; with a = 1/3 each annulus doubles its area,
        // RAD(k) = sqrt(2 (r_k^2 - r_1^2)); the deficit is -2 a U = -6.666667 m/s.
        const double f = 1.0 - 0.45 * c.a_mean * c.a_mean;
        EXPECT_EQ(w.RAD[0], 0.0);
        for (std::size_t k = 2; k < 5; ++k) {
            const double inner = c.a_first == 0.5 ? (r[1] * r[1] - r[0] * r[0]) * 8.833333 : 2.0 * (r[1] * r[1] - r[0] * r[0]);
            EXPECT_NEAR(w.RAD[k], f * std::sqrt(inner + 2.0 * (r[k] * r[k] - r[1] * r[1])), 1e-5) << k;
        }
        EXPECT_NEAR(w.IVU[1], c.a_first == 0.5 ? -9.4 : -6.666667, 1e-5);  // a capped at 0.47
        EXPECT_EQ(w.IVU[0], w.IVU[1]);
        EXPECT_NEAR(w.IVU[2], -6.666667, 1e-6);
        EXPECT_EQ(w.IVU[4], 0.0);
        // The library's table of the source, 100 m / 40 m = 2.5 radii downstream.
        ASSERT_EQ(w.WS[0].nrad(), 301);
        EXPECT_NEAR(w.WS[0].IVU[0], (fake_u(0.0, 2.5) - 1.0) * U, 1e-9);
        ASSERT_TRUE(w.WS[0].DR);
    }
}

TEST_F(WakeSetUp, TrackFilterCutOffs) {
    // n = 200, meander_dt = 0.5 s, U = 10 m/s, R = 40 m: laterally the harmonics below
    // nint(200 0.0625 0.5) = 6 pass, vertically those below nint(200 0.125 0.5) = 13. The
    // source travels 0.7 s, one box sample, so the unfiltered track is the box itself times
    // meander_dt.
    const double pi = 3.141592653589793;
    auto harmonic = [&](int j, int i) { return std::cos(2.0 * pi * j * (i - 1) / 200.0); };
    meander_box([&](int i) { return static_cast<float>((harmonic(5, i) + harmonic(6, i)) / dt); },
                [&](int i) { return static_cast<float>((harmonic(12, i) + harmonic(13, i)) / dt); });
    sources({Vec3(1, -7, -50)});
    dir_.write("user.dat", "#         2\n0 0.6\n3 1\n");
    wake().USE_SPECIFIC_DEFICIT_FILE = "user.dat";
    try {
        init(99.0);
    } catch (const StopRun&) {
        FAIL() << ::testing::PrintToString(messages.lines);
    }
    const auto& track = wake().WS[0].POS_ALL_M;
    ASSERT_EQ(track.size(), 200u);
    for (int k = 0; k < 200; ++k) {
        EXPECT_NEAR(track[static_cast<std::size_t>(k)][1], 1.0 + harmonic(5, k + 1), 2e-5) << k;
        EXPECT_NEAR(track[static_cast<std::size_t>(k)][2], harmonic(12, k + 1), 2e-5) << k;
    }

    // The filter itself: constant + harmonic 2 + harmonic 20 keeps constant + harmonic 2.
    std::vector<double> x(200), coef(202);
    for (int k = 0; k < 200; ++k) x[static_cast<std::size_t>(k)] = 3.0 + 0.5 * std::sin(2 * pi * 2 * k / 200.0) + std::cos(2 * pi * 20 * k / 200.0);
    numlib::NUMLIB_FFT_INIT(200);
    MEANDER_LOWPASS(200, 6, x, coef);
    for (int k = 0; k < 200; ++k) EXPECT_NEAR(x[static_cast<std::size_t>(k)], 3.0 + 0.5 * std::sin(2 * pi * 2 * k / 200.0), 1e-12);
    // Nothing but the mean below 1.
    MEANDER_LOWPASS(200, 0, x, coef);
    for (double v : x) EXPECT_NEAR(v, 3.0, 1e-12);
}

TEST_F(WakeSetUp, ModelsThatCannotRunStop) {
    dir_.write("one.dat", "#         1\n0 0.6\n");
    dir_.write("flat.dat", "#         3\n0 0.6\n1 0.8\n1 0.9\n");
    struct Case {
        const char* what;
        std::function<void(wake_type&)> spoil;
        const char* message;
    };
    const upstream_rotor_fn no_rotor = [](const Vec3&, double, double, double, upstream_rotor_type&) { return false; };
    const Case cases[] = {
        {"no meander box", [](wake_type& w) { w.TMID.reset(); }, "no meander turbulence box"},
        {"no operating point", [](wake_type& w) { w.OP_DATA.reset(); }, "(op_data)"},
        {"no aero block", [&](wake_type&) { wake_hooks().upstream_rotor = no_rotor; }, "the run has none"},
        {"missing user file", [](wake_type& w) { w.USE_SPECIFIC_DEFICIT_FILE = "none.dat"; },
         "*** ERROR *** In wake meandering model. Error retrieving results from the use_specific_deficit_file: none.dat"},
        {"one-point table", [](wake_type& w) { w.USE_SPECIFIC_DEFICIT_FILE = "one.dat"; }, "has fewer than 2 points"},
        {"radii not increasing", [](wake_type& w) { w.USE_SPECIFIC_DEFICIT_FILE = "flat.dat"; },
         "do not increase at point 3"},
        {"no library", [](wake_type&) {}, "wake source 1 has no deficit table"},
    };
    const upstream_rotor_fn rotor_of_test = wake_hooks().upstream_rotor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.lines.clear();
        fresh_wake();
        wake_hooks().upstream_rotor = rotor_of_test;
        sources({Vec3(0, -100, -50)});
        c.spoil(wake());
        EXPECT_THROW(init(99.0), StopRun);
        EXPECT_TRUE(messages.has(c.message)) << ::testing::PrintToString(messages.lines);
    }
}

TEST_F(WakeSetUp, ReportsThatCannotBeOpenedAreSkipped) {
    sources({Vec3(0, -100, -50)});
    dir_.write("user.dat", "#         2\n0 0.6\n3 1\n");
    wake().USE_SPECIFIC_DEFICIT_FILE = "user.dat";
    std::filesystem::create_directory("taken");
    wake().CT_CQ_FILE = "taken";
    wake().FINAL_DEFICITS = "taken";
    init(99.0);
    EXPECT_TRUE(messages.has("*** ERROR *** Error opening ct_cq_file: taken"));
    EXPECT_TRUE(messages.has("*** ERROR *** Error opening final deficit file: taken"));
    EXPECT_EQ(wake().WS[0].nrad(), 2);
    EXPECT_EQ(wake().WS[0].POS_ALL_M.size(), 200u);
}

// The wind at a point from hand-made tables: two sources with tracks of two entries 1 s apart
// and deficit tables that give -2 and -3 m/s where they cross.
class WakeWind : public WindTest {
protected:
    void SetUp() override {
        WindTest::SetUp();
        wind().wsp = 10.0;
        w.meander_dt = 1.0;
        w.WS.assign(2, wake_source_type{});
        for (auto& s : w.WS) {
            s.travel_time = 5.0;
            s.n_meander = 2;
        }
        // Source 1: centre at (y, z) = (0, 0), moving to (4, 2) in 1 s; a library table (equally
        // spaced from 0): -2 m/s on the centre, 0 at 20 m.
        w.WS[0].POS_ALL_M = {{0, 0, 0}, {0, 4, 2}};
        w.WS[0].RAD = {0.0, 10.0, 20.0};
        w.WS[0].IVU = {-2.0, -1.0, 0.0};
        w.WS[0].IVDUDR = {0.0, 0.1, 0.2};
        w.WS[0].DR = 10.0;
        // Source 2: resting at (y, z) = (6, 0); a user table: -3 m/s out to 6 m, 0 at 12 m.
        w.WS[1].POS_ALL_M = {{0, 6, 0}, {0, 6, 0}};
        w.WS[1].RAD = {0.0, 6.0, 12.0};
        w.WS[1].IVU = {-3.0, -3.0, 0.0};
        w.WS[1].IVDUDR = {0.0, 0.5, 0.5};
    }
    // The wind-frame velocity (10, 0, 0) with the wakes added, at wind-frame (x, y, z).
    std::array<float, 3> at(double t, float y, float z, double F = 1.0) {
        std::array<float, 3> v{10.0f, 0.0f, 0.0f};
        WINDTURB_WAKE_GETWSP(t, w, F, {-30.0f, y, z}, v);
        return v;
    }
    wake_type w;
};

TEST_F(WakeWind, DeficitsAroundTheMeanderingCentres) {
    // On source 1's centre: IVU(1); source 2 (6 m off) adds -3 with method 2.
    EXPECT_FLOAT_EQ(at(0.0, 0, 0)[0], 7.0f);
    w.multiple_deficit_method = 2;
    EXPECT_FLOAT_EQ(at(0.0, 0, 0)[0], 5.0f);
    // At the track's second entry source 1 sits at (4, 2); halfway it is at (2, 1): the point
    // (2, 1) is on the centre at t = 0.5 and sqrt(5) m off it at t = 0.
    w.multiple_deficit_method = 1;
    w.WS[1].travel_time = -1.0;  // source 2 does not act
    EXPECT_FLOAT_EQ(at(0.5, 2, 1)[0], 8.0f);
    EXPECT_NEAR(at(0.0, 2, 1)[0], 10.0 - 2.0 + std::sqrt(5.0) / 10.0, 1e-6);
    EXPECT_FLOAT_EQ(at(1.0, 4, 2)[0], 8.0f);
    // At or beyond the last radius nothing changes; the ramp factor scales the deficit.
    EXPECT_FLOAT_EQ(at(0.0, 20, 0)[0], 10.0f);
    EXPECT_FLOAT_EQ(at(0.0, 0, 25)[0], 10.0f);
    EXPECT_FLOAT_EQ(at(0.0, 0, 0, 0.5)[0], 9.0f);
    // Unknown methods add nothing.
    w.multiple_deficit_method = 3;
    EXPECT_FLOAT_EQ(at(0.0, 0, 0)[0], 10.0f);
}

TEST_F(WakeWind, StrongestOrSummedDeficitsWithTheirMicroTurbulence) {
    // The point (3, 0): source 1 gives -1.7 m/s (3 m out on its 10 m spacing, gradient 0.03),
    // source 2 -3 m/s (3 m out, gradient 0.25). A micro box of 1 m/s in every component.
    ScratchDir dir;
    InDir in(dir.dir());
    write_box("m.bin", 4, 4, 4, [](int, int, int) { return 1.0f; });
    auto& micro = w.MICROTURB.emplace();
    micro.TMID = std::make_shared<mann_input_type>();
    micro.TMID->filename = {"m.bin", "m.bin2", "m.bin3"};
    micro.TMID->n = {4, 4, 4};
    micro.TMID->d = {1.0f, 1.0f, 1.0f};
    micro.TMID->in_use = {true, false, false};
    micro.TMID->dont_scale = 1;
    micro.TMOD = std::make_shared<mann_box_type>();
    TURB_MANN_INIT(*micro.TMID, *micro.TMOD, 0.1, 3.0, 0.0);
    const double k1 = 0.17 * 0.6 + 0.03 * 0.35, k2 = 0.3 * 0.6 + 0.25 * 0.35;
    struct Case {
        int method;
        double u;  // wind-frame u with the wake and the micro turbulence
    };
    for (const Case& c : {Case{1, 10.0 - 3.0 + k2}, Case{2, 10.0 - 1.7 - 3.0 + k1 + k2}}) {
        w.multiple_deficit_method = c.method;
        EXPECT_NEAR(at(0.0, 3, 0)[0], c.u, 1e-5) << c.method;
        EXPECT_NEAR(at(0.0, 3, 0, 0.5)[0], 10.0 - 0.5 * (10.0 - c.u), 1e-5) << c.method;
    }
}

// The wake sensors of one block whose channels are collected in its exchange vector.
class WakeSensors : public WindTest {
protected:
    void SetUp() override {
        WindTest::SetUp();
        reset_wake_output_state();
        core::reset_output_lists();
        block_.DATA_FORMAT = "ardvane_dll";
        wind().wsp = 10.0;
        wake_type& w = *(wind().WA = std::make_shared<wake_type>());
        w.meander_dt = 2.0;
        w.WS.assign(3, wake_source_type{});
        for (auto& s : w.WS) {
            s.n_meander = 3;
            s.POS_ALL_M = {{0, 1, 2}, {-20, 3, 6}, {-40, 5, 10}};
            s.travel_time = 4.0;
        }
        w.WS[2].travel_time = -4.0;
    }
    void TearDown() override {
        reset_wake_output_state();
        WindTest::TearDown();
    }
    void add(const std::string& line) { ardvane::testing::add_sensor(block_, line); }
    const std::vector<core::channel_type>& evaluate() {
        core::UPDATE_OUTPUT_NUMBERS(block_);
        block_.OV.assign(static_cast<std::size_t>(block_.NCHANNEL), core::channel_type{});
        WIND_WAKE_CALC_OUTPUT(core::output_mode::first, block_, true);
        return block_.OV;
    }
    core::output_type block_;
};

TEST_F(WakeSensors, WakeCentresAndEmptyChannels) {
    set_time(3.0);  // halfway between the second and third entries: (4, 8)
    add("wind_wake wake_pos 2 # second");
    add("wind_wake wake_pos 1.9");
    add("wind_wake wake_pos 0");
    add("wind_wake wake_pos 3");  // downstream of the centre
    add("wind_wake wake_pos 1 only 3");
    add("wind_wake wake_center 1");
    EXPECT_EQ(messages.count("*** ERROR ***  in command line 7 Masterfile name: model.vrc"), 1);
    EXPECT_EQ(messages.count("Output sensor neglected"), 1);
    ASSERT_EQ(block_.NSENSOR(), 15);
    const auto& ch = evaluate();
    ASSERT_EQ(ch.size(), 13u);
    const char* coord[] = {"pos_x", "pos_y", "pos_z"};
    const double value[] = {0.0, 4.0, 8.0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(ch[k].NAME, std::string("wake  2 gl. pos ") + coord[k]);
        EXPECT_EQ(ch[k].UNIT, "m");
        EXPECT_EQ(ch[k].DESCRIPTION, std::string("Wake ") + coord[k] + " of source  2, Met. coo. " + block_.SENSOR[0].LABEL);
        EXPECT_NE(ch[k].DESCRIPTION.find("second"), std::string::npos);
        EXPECT_EQ(ch[k].VALUE, value[k]);
        EXPECT_EQ(ch[3 + k].NAME, std::string("wake  1 gl. pos ") + coord[k]);
        EXPECT_EQ(ch[3 + k].VALUE, value[k]);
        for (int e : {6, 9}) {
            EXPECT_EQ(ch[e + k].NAME, " Empty");
            EXPECT_EQ(ch[e + k].DESCRIPTION, " Empty");
            EXPECT_EQ(ch[e + k].UNIT, "");
            EXPECT_EQ(ch[e + k].VALUE, 0.0);
        }
    }
    // `only 3`: one channel, pos_z, and three entries.
    EXPECT_EQ(ch[12].NAME, "wake  1 gl. pos pos_z");
    EXPECT_EQ(ch[12].VALUE, 8.0);

    // Without a wake record every source is empty.
    wind().WA.reset();
    for (const auto& c : evaluate()) EXPECT_EQ(c.NAME, " Empty");
}
