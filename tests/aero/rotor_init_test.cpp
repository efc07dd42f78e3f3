// Rotor initialisation: section placement on centre lines, span coordinates, profile tables.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "aero/aero_tools.hpp"
#include "aero/blade_c2_def.hpp"
#include "core/stop.hpp"
#include "aero/induction_types.hpp"
#include "rotor_fixture.hpp"
#include "topology/c2def.hpp"

using namespace ardvane;
using namespace ardvane::aero;
using ardvane::testing::CapturedMessages;
using ardvane::testing::RotorFixture;
using ardvane::testing::constant_ae;
using ardvane::testing::constant_pc;

namespace {

constexpr double kPi = 3.141592653589793;

std::vector<double> relative_positions(const aero_blade_type& b) {
    std::vector<double> s;
    for (const auto& sec : b.SEC) s.push_back(sec.S_REL);
    return s;
}

}  // namespace

// Cosine spacing (induction 0, 1) and the mid-points of n - 2 cosine intervals (induction 2);
// chord 2 moves the point a quarter chord against the section x axis, except for a
// vertical-axis rotor on main bodies.
TEST(RotorInit, PlacementOnAStraightBlade) {
    struct Case {
        int induction;
        std::vector<double> s;
        double shift;
    };
    const double c = (1 - std::cos(kPi / 4)) / 2;
    for (const Case& k : {Case{1, {0, 0.25, 0.75, 1}, -0.5}, Case{2, {0, c, 1 - c, 1}, -0.5},
                          Case{3, {0, 0.25, 0.75, 1}, 0.0}}) {
        SCOPED_TRACE(k.induction);
        RotorFixture f;
        CapturedMessages messages;
        f.straight("blade1", 60.0);
        f.blades({"blade1", "blade1", "blade1"}, constant_ae(60, 2), constant_pc(1, 0, 0));
        f.input.INDUCTION_METHOD = k.induction;
        f.init();
        ASSERT_EQ(f.rotor.BLADE.size(), 3u);
        for (const auto& b : f.rotor.BLADE) {
            ASSERT_EQ(b.NSEC, 4);
            const auto s = relative_positions(b);
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(s[i], k.s[i], 1e-7) << i;
            EXPECT_EQ(s[3], 1.0);
            for (int i = 0; i < 4; ++i) {
                const auto& sec = b.SEC[i];
                EXPECT_NEAR((sec.POS - Vec3(k.shift, 0, 60 * k.s[i])).norm(), 0.0, 1e-9);
                EXPECT_NEAR((sec.FRAME - Mat3::Identity()).norm(), 0.0, 1e-12);
                EXPECT_EQ(b.SECLINKS[i].R0, sec.POS);
                EXPECT_EQ(b.SECLINKS[i].ZSEC, sec.S);
                const Vec3 fp = k.induction == 3 ? Vec3::Zero() : Vec3(1, 0, 0);
                EXPECT_EQ(sec.PROFDATA->FORCE_POINT, fp);
            }
        }
        EXPECT_NEAR(f.rotor.RADIUS, 60.0, 1e-9);
        EXPECT_EQ(core::global_vars().TURB_BUFFER_LENGTH, 400.0);
        // Induction state by method.
        if (k.induction == 3) {
            ASSERT_TRUE(f.rotor.DYN_INDUC && f.rotor.DYN_INDUC->VAWT);
            EXPECT_EQ(f.rotor.DYN_INDUC->VAWT->NDISC, 4);
        } else {
            ASSERT_TRUE(f.rotor.DYN_INDUC && f.rotor.DYN_INDUC->BEM);
            EXPECT_EQ(f.rotor.DYN_INDUC->BEM->NAZI, 16);
            EXPECT_EQ(f.rotor.DYN_INDUC->BEM->GRID.size(), 64u);
        }
    }
}

// On a curved centre line S sums the straight distances between section points (shorter than
// the arc), the last S_REL is 1 exactly, and each blade measures along its own line.
TEST(RotorInit, CurvedAndUnequalBlades) {
    RotorFixture f;
    CapturedMessages messages;
    std::vector<Vec3> arc;
    for (int i = 0; i <= 8; ++i) {
        const double a = kPi / 2 * i / 8;
        arc.emplace_back(40 * (1 - std::cos(a)), 0, 40 * std::sin(a));
    }
    f.main_body("curved", arc);
    f.straight("short", 30.0);
    f.blades({"curved", "short"}, constant_ae(1, 0), constant_pc(1, 0, 0));
    f.input.DISTRIBUTION->NUMBER = 6;
    f.init();
    const auto& b = f.rotor.BLADE[0];
    auto& line = *topology::GET_MAIN_BODY_INPUT_BY_NAME("curved").C2DEF_INPUT;
    double sum = 0.0;
    Vec3 prev;
    for (int i = 0; i < 6; ++i) {
        const double fpos = (1 - std::cos(kPi * i / 5)) / 2;
        Vec3 p;
        topology::GET_BODY_POS(line, fpos, p);
        if (i > 0) sum += (p - prev).norm();
        prev = p;
        EXPECT_NEAR(b.SEC[i].S, sum, 1e-9);
    }
    EXPECT_LT(sum, 40 * kPi / 2);
    EXPECT_EQ(b.SEC[5].S_REL, 1.0);
    EXPECT_NEAR(f.rotor.BLADE[1].SEC[5].S, 30.0, 1e-9);
    EXPECT_NEAR(f.rotor.BLADE[1].SEC[2].POS.z(), 30.0 * (1 - std::cos(kPi * 2 / 5)) / 2, 1e-9);
}

TEST(RotorInit, RadiusRaisesTheTurbulenceBufferLength) {
    for (auto [length, buffer] : {std::pair{80.0, 400.0}, std::pair{250.0, 500.0}}) {
        RotorFixture f;
        CapturedMessages messages;
        f.straight("b", length);
        f.blades({"b", "b"}, constant_ae(length, 1), constant_pc(1, 0, 0));
        f.init();
        EXPECT_NEAR(f.rotor.RADIUS, length, 1e-9);
        EXPECT_NEAR(core::global_vars().TURB_BUFFER_LENGTH, buffer, 1e-9);
    }
}

// Chord, thickness and stall model from the bracketing ae rows.
TEST(ProfileTables, SectionDataFromTheAeRows) {
    RotorFixture f;
    CapturedMessages messages;
    f.straight("b", 60.0);
    // Rows at 0, 20, 45, 60 m; sections on the rows (ae_file distribution).
    f.blades({"b"},
             "2\n1 4\n0 3 100 1\n20 2.5 60 1\n45 1.7 30 1\n60 1 24 1\n"
             "2 2\n10 3 90 1 1\n60 1 20 1 2\n",
             constant_pc(1, 0, 0));
    f.input.DISTRIBUTION = distribution_type{"ae_file", 1};
    f.init();
    const auto& b = f.rotor.BLADE[0];
    const float chords[] = {3.0f, 2.5f, 1.7f, 1.0f}, thick[] = {100.0f, 60.0f, 30.0f, 24.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.SEC[i].PROFDATA->CHORD, chords[i]);
        EXPECT_EQ(b.SEC[i].PROFDATA->THICKNESS, thick[i]);
        EXPECT_FALSE(b.SEC[i].PROFDATA->STALL_MODEL);
    }

    // Blade 1: first ae row at 10 m, so the root section extrapolates along rows 1-2.
    // Blade 2: stall models 1 and 2 at the ends; sections at 0.146, 0.5 and 0.854 of the span
    // interpolate 1.146, 1.5 and 1.854, which round to 1, 2 and 2.
    RotorFixture g;
    g.straight("b", 60.0);
    g.blades({"b", "b"}, "2\n1 2\n10 3 80 1\n60 1 20 1\n2 2\n0 1 20 1 1\n60 1 20 1 2\n", constant_pc(1, 0, 0));
    g.input.BLADE_INPUT[1].AE_SET = 2;
    g.input.DISTRIBUTION->NUMBER = 5;
    g.init();
    const auto& s = g.rotor.BLADE[0].SEC;
    EXPECT_NEAR(s[0].PROFDATA->CHORD, 3.0 + (1.0 - 3.0) / 50 * -10, 1e-5);
    EXPECT_NEAR(s[0].PROFDATA->THICKNESS, 80.0 + (20.0 - 80.0) / 50 * -10, 1e-4);
    EXPECT_FALSE(s[0].PROFDATA->STALL_MODEL);
    const auto& s2 = g.rotor.BLADE[1].SEC;
    const int models[] = {1, 1, 2, 2, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(*s2[i].PROFDATA->STALL_MODEL, models[i]) << i;
}

// Polars from the pc tables: per thickness, across pc sets, and the grid itself.
TEST(ProfileTables, PolarsOnTheAngleGrid) {
    RotorFixture f;
    CapturedMessages messages;
    f.straight("b", 60.0);
    // pc set 1: cl = alfa / 180 deg in both tables (thickness 20 and 40) and cd by thickness;
    // pc set 2: cl = 0.3. A section half-way between a row of set 1 and a row of set 2.
    const std::string pc =
        "2\n"
        "2\n1 2 20\n-180 -1 0.2 0\n180 1 0.2 0\n2 2 40\n-180 -1 0.4 0\n180 1 0.4 0\n"
        "2\n1 2 20\n-180 0.3 0 0\n180 0.3 0 0\n2 2 40\n-180 0.3 0 0\n180 0.3 0 0\n";
    f.blades({"b"}, "1\n1 2\n0 1 30 1\n60 1 30 2\n", pc);
    f.input.DISTRIBUTION->NUMBER = 3;
    f.init();
    const auto& sec = f.rotor.BLADE[0].SEC;
    const auto& root = *sec[0].PROFDATA;
    const auto& mid = *sec[1].PROFDATA;
    EXPECT_EQ(root.NALFA, 360);
    EXPECT_EQ(root.DALFA, 0.017453293005625408);
    EXPECT_NEAR(180 * root.DALFA - kPi, 8.7e-8, 1e-9);
    for (int i = 0; i < 360; i += 7) {
        const double alfa = i * root.DALFA - kPi;
        EXPECT_NEAR(root.CL[i], alfa / 3.1415927410125732, 2e-7) << i;
        EXPECT_NEAR(root.CD[i], 0.3, 1e-6);  // thickness 30 between 0.2 at 20 and 0.4 at 40
        EXPECT_NEAR(mid.CL[i], 0.5 * (alfa / 3.1415927410125732 + 0.3), 2e-7) << i;
    }
}

TEST(ProfileTables, ThicknessBracketsAndShortTables) {
    const std::string three = "1\n3\n1 2 20\n-180 0.2 0 0\n180 0.2 0 0\n2 2 30\n-180 0.3 0 0\n180 0.3 0 0\n"
                              "3 2 40\n-180 0.4 0 0\n170 0.4 0 0.17\n";
    struct Case {
        double thickness;
        double cl;  // at alfa = 0
    };
    for (const Case& k : {Case{30, 0.3}, Case{20, 0.2}, Case{40.00005, 0.400005}, Case{10, 0.1}}) {
        SCOPED_TRACE(k.thickness);
        RotorFixture f;
        CapturedMessages messages;
        f.straight("b", 60.0);
        const std::string t = std::to_string(k.thickness);
        f.blades({"b"}, "1\n1 2\n0 1 " + t + " 1\n60 1 " + t + " 1\n", three);
        f.init();
        EXPECT_NEAR(f.rotor.BLADE[0].SEC[0].PROFDATA->CL[180], k.cl, 1e-5);
        if (k.thickness == 40.00005) {
            // The thickest table ends at 170 deg: beyond it its last two rows are continued.
            const auto& p = *f.rotor.BLADE[0].SEC[0].PROFDATA;
            const double alfa = 359 * p.DALFA - kPi;
            EXPECT_NEAR(p.CM[359], 0.17 / (350 * kPi / 180) * (alfa + kPi), 2e-3);
        }
    }
    // A section more than 0.0001 above the thickest table stops the run.
    for (const std::string& ae : {std::string("1\n1 2\n0 1 40.01 1\n60 1 40.01 1\n"),
                                  std::string("1\n1 2\n0 1 40.01 1\n60 1 40.01 2\n")}) {
        RotorFixture f;
        CapturedMessages messages;
        f.straight("b", 60.0);
        f.blades({"b"}, ae, "2\n" + three.substr(2) + three.substr(2));
        try {
            f.init();
            ADD_FAILURE() << "no stop";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            const bool two_sets = ae.find("40.01 2") != std::string::npos;
            EXPECT_NE(stop.message.find(two_sets ? "*** ERROR *** Error finding thickness"
                                                 : "*** ERROR *** error finding thickness"),
                      std::string::npos)
                << stop.message;
        }
    }
}

// Blade data that cannot serve a rotor stop the run naming the rotor, the blade and the file.
TEST(RotorInit, RefusedBladeData) {
    const std::string ae = constant_ae(60, 1), pc = constant_pc(1, 0, 0);
    struct Case {
        std::string what;
        std::function<void(RotorFixture&)> setup;
        std::string expect;
    };
    const Case cases[] = {
        {"one section", [&](RotorFixture& f) { f.input.DISTRIBUTION->NUMBER = 1; }, "at least 2"},
        {"no distribution", [&](RotorFixture& f) { f.input.DISTRIBUTION.reset(); }, "no section distribution"},
        {"no link", [&](RotorFixture& f) { f.input.BLADE_INPUT[0].LINK_NAME.clear(); }, "no link"},
        {"ae set 2 of 1", [&](RotorFixture& f) { f.input.BLADE_INPUT[0].AE_SET = 2; }, "blade.ae"},
        {"ae set cut short", [&](RotorFixture& f) { f.dir.write("blade.ae", "1\n1 3\n0 1 50 1\n30 1 50 1\n"); },
         "blade.ae"},
        {"ae set of one row", [&](RotorFixture& f) { f.dir.write("blade.ae", "1\n1 1\n60 1 50 1\n"); }, "blade.ae"},
        {"pc set 3 of 1", [&](RotorFixture& f) { f.dir.write("blade.ae", "1\n1 2\n0 1 50 1\n60 1 50 3\n"); },
         "blade.pc"},
        {"pc set cut short", [&](RotorFixture& f) { f.dir.write("blade.pc", pc.substr(0, pc.size() - 12)); },
         "blade.pc"},
        {"pc set of one table", [&](RotorFixture& f) { f.dir.write("blade.pc", "1\n1\n1 2 10\n-180 1 0 0\n180 1 0 0\n"); },
         "blade.pc"},
        {"pc table of one row", [&](RotorFixture& f) { f.dir.write("blade.pc", "1\n2\n1 1 10\n0 1 0 0\n2 2 100\n-180 1 0 0\n180 1 0 0\n"); },
         "blade.pc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RotorFixture f;
        CapturedMessages messages;
        f.straight("b", 60.0);
        f.blades({"b", "b"}, ae, pc);
        c.setup(f);
        try {
            f.init();
            ADD_FAILURE() << "no stop";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_NE(stop.message.find("Aero rotor rotor1, blade 1"), std::string::npos) << stop.message;
            EXPECT_NE(stop.message.find(c.expect), std::string::npos) << stop.message;
        }
    }
}
