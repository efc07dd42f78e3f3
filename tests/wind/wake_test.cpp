// Wake meandering: the `wakes` sub-block and the exchange with the wake-deficit library (a
// stand-in with an analytic profile, tests/wind/fakewake.c).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/command_file_fixture.hpp"
#include "wind/wake.hpp"
#include "wind/wind_fixture.hpp"

using namespace ardvane;
using namespace ardvane::wind;
using ardvane::testing::file_text;
using ardvane::testing::InDir;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using ardvane::testing::WindTest;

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
