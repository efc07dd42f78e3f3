// Blade centre lines of the `blade_c2_def` block.
#include "aero/blade_c2_def.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/stop.hpp"
#include "rotor_fixture.hpp"

using namespace ardvane;
using namespace ardvane::aero;
using ardvane::testing::CapturedMessages;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::RotorFixture;
using ardvane::testing::ScratchDir;

namespace {

constexpr double kPi = 3.141592653589793;

// Reads a block body for `nblades` blades; returns the first command after it.
std::string read_block(const ScratchDir& dir, int nblades, const std::string& body) {
    core::GLOBAL_VARS_INIT();
    reset_blade_c2_state();
    OpenCommandFile file(dir.write("c2.vrc", body + "after;\n"));
    BLADE_C2_INPUT(file.mf, nblades);
    return file.next().word[1];
}

// A curve of blade 1 through the points, all with twist `twist_deg`.
blade_c2_input_type& curve(const ScratchDir& dir, const std::vector<Vec3>& p, double twist_deg = 0.0) {
    std::string body = "blade 1 " + std::to_string(p.size()) + ";\n";
    for (std::size_t i = 0; i < p.size(); ++i)
        body += "sec " + std::to_string(i + 1) + " " + std::to_string(p[i].x()) + " " + std::to_string(p[i].y()) +
                " " + std::to_string(p[i].z()) + " " + std::to_string(twist_deg) + ";\n";
    read_block(dir, 1, body + "end blade_c2_def;\n");
    return blade_curve(1);
}

void expect_frame(const Mat3& A, const Vec3& ex, const Vec3& ey, const Vec3& ez) {
    EXPECT_NEAR((A.col(0) - ex).norm(), 0.0, 1e-9) << A;
    EXPECT_NEAR((A.col(1) - ey).norm(), 0.0, 1e-9) << A;
    EXPECT_NEAR((A.col(2) - ez).norm(), 0.0, 1e-9) << A;
}

}  // namespace

TEST(BladeC2Def, FramesAlongTheAxes) {
    ScratchDir dir;
    CapturedMessages messages;
    struct Case {
        Vec3 dir;
        Vec3 ex, ey, ez;
    };
    const Case cases[] = {
        {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {Vec3(0, 0, -1), Vec3(-1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, -1)},
        {Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(1, 0, 0)},
        {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(0, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir.transpose());
        auto& cv = curve(dir, {Vec3::Zero(), 10 * c.dir, 20 * c.dir, 30 * c.dir, 40 * c.dir});
        for (double s : {0.0, 0.3, 1.0}) {
            Vec3 pos;
            Mat3 A;
            GET_BLADE_POSNORIENTATION(cv, s, pos, A);
            EXPECT_NEAR((pos - 40 * s * c.dir).norm(), 0.0, 1e-9);
            expect_frame(A, c.ex, c.ey, c.ez);
        }
    }
    // A twist turns the x axis about the tangent; 90 in the input is pi/2.
    const double theta = kPi / 6;
    auto& cv = curve(dir, {Vec3(0, 0, 0), Vec3(0, 0, 5), Vec3(0, 0, 10), Vec3(0, 0, 15)}, 30);
    Vec3 pos;
    Mat3 A;
    GET_BLADE_POSNORIENTATION(cv, 0.5, pos, A);
    expect_frame(A, Vec3(std::cos(theta), std::sin(theta), 0), Vec3(-std::sin(theta), std::cos(theta), 0),
                 Vec3(0, 0, 1));
    auto& c90 = curve(dir, {Vec3(0, 0, 0), Vec3(0, 0, 5), Vec3(0, 0, 10), Vec3(0, 0, 15)}, 90);
    EXPECT_EQ(c90.SEC[2].twist, kPi / 2);
}

// Four points one apart on a bent line: s = 0, 1/3, 2/3, 1 return them.
TEST(BladeC2Def, CurvePositionsAreNormalisedPolylineLengths) {
    ScratchDir dir;
    CapturedMessages messages;
    const std::vector<Vec3> p = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(1, 1, 1)};
    auto& cv = curve(dir, p);
    for (int i = 0; i < 4; ++i) {
        Vec3 pos;
        GET_BLADE_POS(cv, i / 3.0, pos);
        EXPECT_NEAR((pos - p[i]).norm(), 0.0, 1e-12) << i;
        EXPECT_NEAR(cv.X_S_BREAK[i], i / 3.0, 1e-15);
    }
}

TEST(BladeC2Def, BlockReading) {
    ScratchDir dir;
    {
        // `blade 0` defines every blade; three points warn on the standard output and succeed.
        CapturedMessages messages;
        EXPECT_EQ(read_block(dir, 2, "blade 0 3;\nsec 1 0 0 0 0;\nsec 2 0 0 1 0;\nsec 3 0 0 2 0;\nend blade_c2_def;\n"),
                  "after");
        EXPECT_TRUE(messages.has("blade_c2_inputs read with succes"));
        EXPECT_EQ(messages.out, (std::vector<std::string>{
                                    "Number of blade_c2_def sections less than 4, problems with akima splimes will occur!"}));
        EXPECT_EQ(blade_curve(2).SEC[2].z, 2.0);
    }
    {
        // Lines outside the blades or points, and a second declaration, are reported and ignored.
        CapturedMessages messages;
        read_block(dir, 2,
                   "blade 3 4;\nblade 1 4;\nblade 1 6;\nsec 5 0 0 0 0;\nsec 0 0 0 0 0;\nsec 1 0 0 0 0;\n"
                   "sec 2 0 0 1 0;\nsec 3 0 0 2 0;\nsec 4 0 0 3 0;\nend blade_c2_def;\n");
        EXPECT_EQ(messages.count("*** ERROR *** Error in command line"), 4);
        EXPECT_EQ(blade_curve(1).nsec, 4);
        EXPECT_TRUE(messages.has("*** ERROR *** Not all needed blade_c2_input commands present - error"));
    }
    {
        // `sec` before any blade: the rest of the block is passed over.
        CapturedMessages messages;
        EXPECT_EQ(read_block(dir, 1, "sec 1 0 0 0 0;\nblade 1 2;\nend blade_c2_def;\n"), "after");
        EXPECT_TRUE(messages.has("blade command not specifyed before sec"));
        EXPECT_FALSE(messages.has("Not all needed"));
    }
}

// Curves that cannot carry splines stop at their set-up, naming the blade.
TEST(BladeC2Def, UnusableCurvesStop) {
    ScratchDir dir;
    CapturedMessages messages;
    for (const std::string& body : {std::string("blade 1 3;\nsec 1 0 0 0 0;\nsec 3 0 0 2 0;\n"),
                                    std::string("blade 1 1;\nsec 1 0 0 0 0;\n"),
                                    std::string("blade 1 3;\nsec 1 0 0 0 0;\nsec 2 0 0 0 0;\nsec 3 0 0 2 0;\n")}) {
        SCOPED_TRACE(body);
        read_block(dir, 1, body + "end blade_c2_def;\n");
        Vec3 pos;
        try {
            GET_BLADE_POS(blade_curve(1), 0.5, pos);
            ADD_FAILURE() << "no stop";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_NE(stop.message.find("blade_c2_def curve of blade 1"), std::string::npos) << stop.message;
        }
    }
}

// A blade on its blade_c2_def curve: sections on the curve, shifted a quarter chord even for
// a vertical-axis rotor.
TEST(BladeC2Def, RotorSectionsOnTheCurve) {
    RotorFixture f;
    CapturedMessages messages;
    curve(f.dir, {Vec3(0, 0, 0), Vec3(0, 0, 20), Vec3(0, 0, 40), Vec3(0, 0, 60)});
    f.blades({"blade_c2_def"}, ardvane::testing::constant_ae(60, 2), ardvane::testing::constant_pc(1, 0, 0));
    f.input.INDUCTION_METHOD = 3;
    f.init();
    const auto& sec = f.rotor.BLADE[0].SEC;
    EXPECT_NEAR((sec[1].POS - Vec3(-0.5, 0, 15)).norm(), 0.0, 1e-9);
    EXPECT_NEAR(f.rotor.RADIUS, 60.0, 1e-9);
}
