// Whole runs of Ardvane2MB with forces: a clamped cantilever under a fixed tip force, and the
// same beam held at the tip by the spring force library. Models: tests/models/force_validation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "core/command_file_fixture.hpp"

using ardvane::testing::file_text;
using ardvane::testing::ScratchDir;

namespace {

// E I = 2e11 x 1e-4, k G A = 0.5 x 8e10 x 1e-2 (tests/models/force_validation/sec.st).
constexpr double EI = 2e7, kGA = 4e8, L = 6.0, P = 1e4;

// Runs the model in a scratch copy of the folder (with the spring library beside it) and
// returns the numbers of the last line of res.dat.
std::vector<double> run_and_read_last_line(const ScratchDir& dir, const std::string& model) {
    for (const auto& f : std::filesystem::directory_iterator(ARDVANE_TEST_MODELS "/force_validation"))
        std::filesystem::copy_file(f.path(), dir.dir() / f.path().filename());
    std::filesystem::copy_file(FORCESPRING_DIR "/forcespring.so", dir.dir() / "forcespring.so");
    const std::string command =
        "cd '" + dir.dir().string() + "' && '" ARDVANE_EXE "' " + model + " > run.log 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << file_text(dir.path("run.log"));
    std::istringstream in(file_text(dir.path("res.dat")));
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    std::istringstream words(last);
    std::vector<double> v;
    for (double x; words >> x;) v.push_back(x);
    return v;
}

}  // namespace

// Tip deflection of a Timoshenko cantilever: P L^3 / (3 E I) + P L / (k G A).
TEST(ForceValidation, CantileverUnderAFixedTipForce) {
    ScratchDir dir;
    const auto v = run_and_read_last_line(dir, "tip_force.vrc");
    ASSERT_EQ(v.size(), 4u);
    const double delta = P * L * L * L / (3 * EI) + P * L / kGA;
    EXPECT_NEAR(v[0], 2.0, 1e-9);
    EXPECT_NEAR(v[3], delta, 2e-5 * delta);
}

// The spring F = -k (r - r0) of the library acts in parallel with the beam's tip stiffness
// k_b = 1 / (L^3/(3 E I) + L/(k G A)): delta = P / (k_b + k), and the library's channels
// report its force -k delta, labelled by the library; a second sensor line with `only 3`
// writes the third channel alone.
TEST(ForceValidation, SpringLibraryHoldsTheTip) {
    ScratchDir dir;
    const auto v = run_and_read_last_line(dir, "tip_spring.vrc");
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[7], v[6]);
    const double k = 1e6;
    const double kb = 1.0 / (L * L * L / (3 * EI) + L / kGA);
    const double delta = P / (kb + k);
    EXPECT_NEAR(v[3], delta, 2e-5 * delta);
    EXPECT_NEAR(v[6], -k * delta, 2e-5 * k * delta);
    EXPECT_NEAR(v[4], 0.0, 1e-6);
    const std::string sel = file_text(dir.path("res.sel"));
    EXPECT_NE(sel.find("FORCE spring   3"), std::string::npos);
    EXPECT_NE(sel.find("spring force z"), std::string::npos);
}
