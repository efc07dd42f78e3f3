// The system eigenanalysis during the run: the request, the eigen report (against beam,
// pendulum and mass-spring theory) and the mode animation files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/global_vars.hpp"
#include "eigen/eigen_report.hpp"
#include "eigen_fixture.hpp"
#include "extsys/esys.hpp"
#include "platform/dynlib.hpp"
#include "platform/files.hpp"

using namespace eigen_test;

namespace {

namespace fs = std::filesystem;

struct ReportLine {
    double fd, fn, decrement;
};
struct Report {
    std::vector<std::string> lines;
    std::vector<ReportLine> modes;
};

Report read_report(const fs::path& name) {
    Report r;
    std::ifstream in(name);
    for (std::string line; std::getline(in, line);) {
        r.lines.push_back(line);
        if (line.rfind("Mode nr:", 0) != 0) continue;
        std::istringstream words(line.substr(14));
        ReportLine m{};
        words >> m.fd >> m.fn >> m.decrement;
        r.modes.push_back(m);
    }
    return r;
}


class OutputTest : public ModelFixture {
protected:
    // A model file of validation_cantilever, run for `time_stop`, without gravity, with
    // `structure` added at the head of its structure block and `systems` before its
    // constraint block.
    std::string cantilever(const std::string& file, const std::string& time_stop, const std::string& structure,
                           const std::string& systems = "") {
        copy_model_files("validation_cantilever", {"tube.st", file});
        std::string vrc = ardvane::testing::file_text(dir.path(file));
        vrc.replace(vrc.find("time_stop 3.0"), 13, "time_stop " + time_stop);
        vrc.replace(vrc.find("gravity 0.01"), 12, "gravity 0");
        const std::string head = "begin new_vrc_structure;";
        vrc.insert(vrc.find(head) + head.size(), "\n  " + structure);
        vrc.insert(vrc.find("  begin constraint;"), one_per_line(systems));
        return vrc;
    }
    Report report(const std::string& name) const { return read_report(dir.dir() / name); }
};

}  // namespace

// Without damping the cantilever's bending pairs come first, fd = fn and no decrement. With
// Rayleigh damping C = alpha M + beta K (alpha = 0.02 1/s, beta = 5e-4 s) the decrement is
// 100 (alpha + beta omega^2) / (2 fn) = 1.988 % and 6.185 %. The report has its head lines.
TEST_F(OutputTest, CantileverReport) {
    const double f[4] = {cantilever_frequency(1.875104), cantilever_frequency(1.875104),
                         cantilever_frequency(4.694091), cantilever_frequency(4.694091)};
    for (const bool damped : {false, true}) {
        SCOPED_TRACE(damped ? "damped" : "undamped");
        reset();
        core::message_state().capture = &lines;
        fs::remove_all(dir.dir() / "eig");
        start(cantilever(damped ? "free_response_damped.vrc" : "free_response.vrc", "0.002",
                         damped ? "system_eigenanalysis ./eig/report.dat 1 4;" : "system_eigenanalysis ./eig/report.dat 0 4;"),
              true);
        const Report r = report("eig/report.dat");
        ASSERT_EQ(r.modes.size(), damped ? 4u : 120u);
        for (int k = 0; k < 4; ++k) {
            const ReportLine& m = r.modes[static_cast<std::size_t>(k)];
            EXPECT_NEAR(m.fn, f[k], 0.005 * f[k]) << k;
            if (!damped) {
                EXPECT_EQ(m.fd, m.fn) << k;
                EXPECT_EQ(m.decrement, 0.0) << k;
            } else {
                const double w = 2.0 * M_PI * f[k];
                const double decrement = 100.0 * (0.02 + 5e-4 * w * w) / (2.0 * f[k]);
                EXPECT_NEAR(m.decrement, decrement, 0.03 * decrement) << k;
                EXPECT_LT(m.fd, m.fn) << k;
            }
        }
        EXPECT_EQ(mode_files(dir.dir() / "eig").size(), 4u);

        const std::string rule(168, '_');
        const std::vector<std::string>& l = r.lines;
        const std::size_t o = damped ? 0 : 1;  // the line on the calculation without damping
        ASSERT_GT(l.size(), 8 + o);
        EXPECT_EQ(l[0], "Version ID : Ardvane2MB 12.4");
        EXPECT_EQ(l[1], rule);
        EXPECT_EQ(l[2], "Structure eigenanalysis output");
        if (!damped) {
            EXPECT_EQ(l[3], "*** Calculation performed without damping ***");
        }
        EXPECT_EQ(l[3 + o], rule);
        EXPECT_TRUE(std::regex_match(l[4 + o], std::regex("Time : \\d\\d:\\d\\d:\\d\\d"))) << l[4 + o];
        EXPECT_TRUE(std::regex_match(l[5 + o], std::regex("Date : \\d\\d:\\d\\d\\.\\d{4}"))) << l[5 + o];
        EXPECT_EQ(l[6 + o], rule);
        EXPECT_EQ(l[7 + o], "Results:         fd [Hz]       fn [Hz]       log.decr [%]");
        const std::string field = "[ -]\\d\\.\\d{5}E[+-]\\d\\d";
        EXPECT_TRUE(std::regex_match(l[8 + o], std::regex("Mode nr:  1:  " + field + "   " + field + "   " + field)))
            << l[8 + o];
    }
}

// The hanging pendulum of the examples: a rod of l = 10 m on a hinge swings with
// omega^2 = (g l / 2) / (l^2 / 3 + r^2), r^2 = 0.010525 m^2: 0.19303 Hz. Only the stiffness
// of its weight and of the reactions of the hinge and the weld hold it. Released unstressed,
// the rod rings axially at first: the analysis waits until the reactions carry its weight.
// A structure eigenanalysis at start-up, which leaves the weight's stiffness in the bodies'
// KADD, does not make it count twice.
TEST_F(OutputTest, HangingPendulum) {
    const fs::path examples = fs::path(ARDVANE_TEST_MODELS).parent_path().parent_path() / "examples";
    fs::create_directories(dir.dir() / "data");
    fs::copy_file(examples / "data" / "pendulum.st", dir.dir() / "data" / "pendulum.st");
    const double l = 10.0, r2 = 0.010525, g = 9.81;
    const double f = std::sqrt((g * l / 2.0) / (l * l / 3.0 + r2)) / (2.0 * M_PI);
    for (const std::string structure : {"", "\n  structure_eigenanalysis_file_name ./eig/structure.dat 0;"}) {
        SCOPED_TRACE(structure);
        reset();
        core::message_state().capture = &lines;
        std::string vrc = ardvane::testing::file_text(examples / "pendulum" / "pendulum.vrc");
        vrc.replace(vrc.find("time_stop 20.0"), 14, "time_stop 0.5");
        vrc.replace(vrc.find("mbdy2_eulerang 0 45 0"), 21, "mbdy2_eulerang 0 0 0");
        const std::string head = "begin new_vrc_structure;";
        vrc.insert(vrc.find(head) + head.size(), "\n  system_eigenanalysis ./eig/pendulum.dat 0 1 0.5;" + structure);
        start(vrc, true, "pendulum");
        const Report r = report("pendulum/eig/pendulum.dat");
        ASSERT_FALSE(r.modes.empty());
        EXPECT_NEAR(r.modes[0].fn, f, 0.005 * f);
    }
}

namespace {
const char* const CHAIN = "begin ext_sys; name chain; dll ./msdplug.so; ndata 5; data n 2; data m 1; data k 1; data g 0;";
}

// A chain of two unit masses on unit springs beside the cantilever: its modes come first,
// omega = 0.618034 and 1.618034 rad/s; with dampers of 0.1 to the ground (mass-proportional,
// zeta = 0.05 / omega) the decrements are 100 2 pi zeta.
TEST_F(OutputTest, ExternalSystemModes) {
    link_plugins();
    const double w[2] = {(std::sqrt(5.0) - 1.0) / 2.0, (std::sqrt(5.0) + 1.0) / 2.0};
    for (const bool damped : {false, true}) {
        SCOPED_TRACE(damped ? "damped" : "undamped");
        reset();
        core::message_state().capture = &lines;
        start(cantilever("free_response.vrc", "0.002",
                         damped ? "system_eigenanalysis ./eig/report.dat 1 2;" : "system_eigenanalysis ./eig/report.dat 0 2;",
                         std::string(CHAIN) + (damped ? " data c 0.1; end ext_sys;\n" : " data c 0; end ext_sys;\n")),
              true);
        const Report r = report("eig/report.dat");
        ASSERT_GE(r.modes.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            const ReportLine& m = r.modes[static_cast<std::size_t>(k)];
            EXPECT_NEAR(m.fn, w[k] / (2.0 * M_PI), 1e-6) << k;
            const double decrement = damped ? 100.0 * 2.0 * M_PI * 0.05 / w[k] : 0.0;
            EXPECT_NEAR(m.decrement, decrement, 1e-4 * decrement) << k;
        }
    }
}

// The request's words: damping off when the word rounds to 0, the mode count truncated (0:
// all), the analysis at the end of the first step that reaches its time, and only once.
TEST_F(OutputTest, RequestWords) {
    link_plugins();
    struct Case {
        const char* words;
        bool damped;
        std::size_t files;
    } cases[] = {
        {"./eig/r.dat 0.4 7.9", false, 7},
        {"./eig/r.dat 0.6 0", true, 8},
        {"./eig/r.dat -0.4 2 0.02", false, 2},
        {"./eig/r.dat", true, 8},  // 20 modes asked, 8 there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        reset();
        lines.clear();
        core::message_state().capture = &lines;
        fs::remove_all(dir.dir() / "eig");
        start(one_per_line("begin simulation; time_stop 0.05; begin newmark; deltat 0.01; end newmark; end simulation;"
                           "begin new_vrc_structure; system_eigenanalysis " + std::string(c.words) +
                           "; begin ext_sys; name chain; dll ./msdplug.so; ndata 4; data n 8; data m 1; data k 1; data c 0.1;"
                           " end ext_sys; end new_vrc_structure; exit;"),
              true);
        const Report r = report("eig/r.dat");
        EXPECT_EQ(r.modes.size(), 8u);
        EXPECT_EQ(r.lines[3] == "*** Calculation performed without damping ***", !c.damped);
        EXPECT_EQ(mode_files(dir.dir() / "eig").size(), c.files);
        const auto at = std::find(lines.begin(), lines.end(), "Eigenanalysis performed on entire structure");
        ASSERT_NE(at, lines.end());
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Eigenanalysis performed on entire structure"), 1);
        const auto step = std::find_if(std::make_reverse_iterator(at), lines.rend(),
                                       [](const std::string& l) { return l.rfind("Global time = ", 0) == 0; });
        ASSERT_NE(step, lines.rend());
        EXPECT_EQ(step->rfind(std::string("Global time = ") + (std::string(c.words).find("0.02") != std::string::npos ? "0.02 " : "0.01 "), 0), 0u)
            << *step;
    }
}

// A mass on a spring with a damper c = +/-0.1 (m = k = 1, zeta = c/2): lambda = -zeta +/-
// i sqrt(1 - zeta^2), and the report's decrement is 200 pi zeta, positive for the decaying
// mode and negative for the growing one, which an unsigned value would show as damped. The
// file name carries the same signed value.
TEST_F(OutputTest, GrowingModeShowsANegativeDecrement) {
    link_plugins();
    for (const double c : {0.1, -0.1}) {
        SCOPED_TRACE(c);
        reset();
        core::message_state().capture = &lines;
        fs::remove_all(dir.dir() / "eig");
        start(one_per_line(core::cat(
                  "begin simulation; time_stop 0.02; convergence_limits 1e-6 1e-9 1e-9; begin newmark; deltat 0.01; end newmark;"
                  " end simulation; begin new_vrc_structure; system_eigenanalysis ./eig/r.dat 1 1;"
                  " begin ext_sys; name one; dll ./msdplug.so; ndata 4; data n 1; data m 1; data k 1; data c ", c,
                  "; end ext_sys; end new_vrc_structure; exit;")),
              true);
        const double zeta = c / 2.0;
        const Report r = report("eig/r.dat");
        ASSERT_EQ(r.modes.size(), 1u);
        // Six digits in the report.
        EXPECT_NEAR(r.modes[0].fn, 1.0 / (2.0 * M_PI), 1e-6);
        EXPECT_NEAR(r.modes[0].fd, std::sqrt(1.0 - zeta * zeta) / (2.0 * M_PI), 1e-6);
        EXPECT_NEAR(r.modes[0].decrement, 200.0 * M_PI * zeta, 1e-4);
        const std::vector<fs::path> files = mode_files(dir.dir() / "eig");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].filename().string(), c > 0 ? "mode001_  0.16Hz  31.4%decr.dat" : "mode001_  0.16Hz -31.4%decr.dat");
    }
}

// Mode file names: the mode number, |fd| (F6.2) and with damping the decrement (F6.1, signed:
// a growing mode shows a negative one), in the folder of the report.
TEST(ModeFileName, NumberFrequencyAndDecrement) {
    ScratchDir dir;
    ardvane::testing::InDir in(dir.dir());
    const std::string here = platform::current_folder() + "/";
    struct Case {
        std::string report;
        int number;
        bool damped;
        eigen::mode_line_values v;
        std::string path;
    } cases[] = {
        {"r.dat", 1, true, {0.52, 0.52, 1.2}, here + "mode001_  0.52Hz   1.2%decr.dat"},
        {"out/r.dat", 12, true, {0.52, 0.53, -1.2}, here + "out/mode012_  0.52Hz  -1.2%decr.dat"},
        {"r.dat", 3, false, {-0.52, 0.52, 0.0}, here + "mode003_  0.52Hz.dat"},
        {"r.dat", 1000, false, {1000.0, 1000.0, 0.0}, here + "mode***_******Hz.dat"},
    };
    for (const Case& c : cases) EXPECT_EQ(eigen::mode_file_path(c.report, c.number, c.damped, c.v), c.path);
}

// Layout of a mode file: the header of the bodies (20 + 28 per body + 96 per element bytes)
// and of the visualised systems (9 bytes, the library and procedure names with their zero
// and line-feed bytes, two counts and the header values), then 100 frames of 56 per body +
// 48 per element bytes and the systems' visual values. Afterwards the visualised system is
// back at its state and was updated there, at the time of the analysis.
TEST_F(OutputTest, ModeFileLayoutAndSystemsRestored) {
    link_plugins();
    copy_model_files("validation_cantilever", {"tube.st"});
    start(one_per_line(one_step(0.01) + "begin new_vrc_structure; system_eigenanalysis ./eig/r.dat 1 1;\n" +
                       rod("rod", 1, 10.0, 4, 0.0) + base("rod") +
                       "begin ext_sys; name one; dll ./esysplug.so; module beta; end ext_sys;\n"
                       "begin constraint; begin fix0; mbdy rod; end fix0; end constraint;\n"
                       "end new_vrc_structure; exit;\n"),
          true);
    const std::vector<fs::path> files = mode_files(dir.dir() / "eig");
    ASSERT_EQ(files.size(), 1u);
    const std::size_t header = 20 + 28 * 1 + 96 * 4 + 9 + std::string("./esysplug.so").size() +
                               std::string("beta_visual").size() + 4 + 8 + 8 * 1;
    const std::size_t frame = 56 * 1 + 48 * 4 + 8 * 2;
    EXPECT_EQ(fs::file_size(files[0]), header + 100 * frame);
    std::ifstream in(files[0], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto real_at = [&](std::size_t p) { double v; std::memcpy(&v, bytes.data() + p, 8); return v; };
    auto int_at = [&](std::size_t p) { int32_t v; std::memcpy(&v, bytes.data() + p, 4); return v; };
    EXPECT_EQ(real_at(0), 0.01);
    EXPECT_EQ(int_at(8), 4);
    EXPECT_EQ(int_at(12), 2);
    EXPECT_EQ(int_at(16), 1);
    EXPECT_EQ(std::string(bytes.data() + 20 + 28 + 96 * 4 - 4 + 4, 5), std::string("ESYS\0", 5));
    // Every frame starts with the identity rotation, the frame origin and the clamped first point.
    for (int k = 0; k < 100; ++k) {
        const std::size_t p = header + k * frame;
        EXPECT_EQ(real_at(p), 1.0);
        for (int i = 4; i < 10; ++i) EXPECT_EQ(real_at(p + 8 * i), 0.0) << k << " " << i;
    }

    extsys::esys_type& sys = extsys::esys_state().ESYSS[0];
    const platform::dll_handle lib = platform::LOADDLL(ESYSPLUG);
    // One trapezoidal step of q'' + 100 q = 0 from q = 0.01 at rest (within the convergence
    // limits; the last frame had moved it by up to 5).
    EXPECT_NEAR(sys.QALL(0), 0.01 * (1.0 - 0.0025) / (1.0 + 0.0025), 1e-7);
    EXPECT_EQ(platform::load_procedure<double (*)()>(lib, "esysplug_last_update_q")(), sys.QALL(0));
    EXPECT_EQ(platform::load_procedure<double (*)()>(lib, "esysplug_max_update_time")(), core::global_vars().GLOBAL_TIME);
}

// A report or mode file that cannot be opened (a folder of that name stands in the way), in
// either analysis: the message naming it; no mode file after a report that failed; the mode
// files before a blocked one complete and none after it; the run goes on to its end.
TEST_F(OutputTest, FilesThatCannotBeOpened) {
    link_plugins();
    copy_model_files("validation_cantilever", {"tube.st"});
    // The system eigenanalysis of a chain of 8 masses (no bodies, no visual values: mode files
    // of the 20 header bytes and the 9 of the system marker and count), and the structure
    // eigenanalysis of a clamped rod of 4 elements without damping (24 modes, 20 files of 20
    // frames).
    const std::string system_model =
        "begin simulation; time_stop 0.02; begin newmark; deltat 0.01; end newmark; end simulation;"
        "begin new_vrc_structure; system_eigenanalysis ./eig/r.dat 1 0; begin ext_sys; name chain; dll ./msdplug.so;"
        " ndata 4; data n 8; data m 1; data k 1; data c 0.1; end ext_sys; end new_vrc_structure; exit;";
    const std::string structure_model =
        "begin simulation; time_stop 0.02; begin newmark; deltat 0.01; end newmark; end simulation;"
        "begin new_vrc_structure; structure_eigenanalysis_file_name ./eig/r.dat 0;\n" + rod("rod", 1, 2.0, 4, 0.0) +
        base("rod") + "begin constraint; begin fix0; mbdy rod; end fix0; end constraint; end new_vrc_structure; exit;";
    struct Case {
        const char* name;
        const std::string& model;
        std::size_t files;      // mode files written when nothing is in the way
        std::size_t file_size;  // bytes of each
        int blocked;            // 0: the report; k: mode file k
    } cases[] = {
        {"system, report", system_model, 8, 29, 0},
        {"system, mode file 3", system_model, 8, 29, 3},
        {"structure, report", structure_model, 20, 20 + 28 + 96 * 4 + 20 * (56 + 48 * 4), 0},
        {"structure, mode file 3", structure_model, 20, 20 + 28 + 96 * 4 + 20 * (56 + 48 * 4), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&] {
            reset();
            lines.clear();
            core::message_state().capture = &lines;
            start(one_per_line(c.model), true);
            EXPECT_NEAR(core::global_vars().GLOBAL_TIME, 0.02, 1e-15);
        };
        fs::remove_all(dir.dir() / "eig");
        run();
        std::vector<fs::path> files = mode_files(dir.dir() / "eig");
        ASSERT_EQ(files.size(), c.files);
        fs::remove_all(dir.dir() / "eig");
        const fs::path in_the_way =
            c.blocked == 0 ? dir.dir() / "eig" / "r.dat" : dir.dir() / "eig" / files[static_cast<std::size_t>(c.blocked - 1)].filename();
        fs::create_directories(in_the_way);
        run();
        const std::string message = c.blocked == 0 ? "*** ERROR *** Error opening out file ./eig/r.dat"
                                                   : "*** ERROR *** opening mode animation file" + in_the_way.string();
        EXPECT_NE(std::find(lines.begin(), lines.end(), message), lines.end()) << message;
        files = mode_files(dir.dir() / "eig");
        if (c.blocked == 0) {
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_EQ(files.size(), static_cast<std::size_t>(c.blocked));  // the blocked one is the folder
        for (int k = 0; k + 1 < c.blocked; ++k) EXPECT_EQ(fs::file_size(files[static_cast<std::size_t>(k)]), c.file_size) << k;
        EXPECT_TRUE(fs::is_directory(files.back()));
    }
}

// A free body cannot be analysed: the report holds its head lines only, there are no mode
// files, and the run goes on.
TEST_F(OutputTest, SingularStiffnessWritesTheHeadLinesOnly) {
    copy_model_files("validation_cantilever", {"tube.st"});
    start(one_per_line(one_step(0.01) + "begin new_vrc_structure; system_eigenanalysis ./eig/r.dat;\n" +
                       rod("rod", 1, 10.0, 4, 0.0) + base("rod") + "end new_vrc_structure; exit;\n"),
          true);
    const Report r = report("eig/r.dat");
    EXPECT_EQ(r.lines.size(), 8u);
    EXPECT_TRUE(r.modes.empty());
    EXPECT_TRUE(mode_files(dir.dir() / "eig").empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "*** ERROR *** Eigenanalysis: the stiffness matrix is singular; no modes computed"),
              lines.end());
}
