// Post-initialisation of a rotor (3-D correction, dynamic-stall set-up, profile output) and
// the Øye dynamic-stall model.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "aero/aero_tools.hpp"
#include "aero/dynstall_so.hpp"
#include "polar_fixture.hpp"
#include "rotor_fixture.hpp"
#include "wind/wind_types.hpp"

using namespace ardvane;
using namespace ardvane::aero;
using ardvane::testing::CapturedMessages;
using ardvane::testing::RotorFixture;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;

std::unique_ptr<profile_table_type> table(float chord, const std::function<double(double)>& cl) {
    return ardvane::testing::polar_table(chord, cl);
}
double stalling(double a) { return ardvane::testing::stalling_polar(a); }

// A rotor of one blade with a section at each of the given global points; hub at the origin
// with rotor axis y.
struct PostInit : ::testing::Test {
    aero_rotor_type rotor;
    aero_input_type input;
    CapturedMessages messages;
    void SetUp() override {
        core::reset_global_vars();
        core::GLOBAL_VARS_INIT();
        input.NAME = rotor.NAME = "r";
    }
    void TearDown() override { core::reset_global_vars(); }
    // Adds a section; its index on the blade (a reference would not survive the next one).
    std::size_t section(const Vec3& pos, std::unique_ptr<profile_table_type> t, double S = 0.0) {
        if (rotor.BLADE.empty()) rotor.BLADE.emplace_back();
        auto& b = rotor.BLADE[0];
        b.SEC.emplace_back().PROFDATA = std::move(t);
        b.SEC.back().S = S;
        b.SECLINKS.emplace_back().POS = pos;
        b.NSEC = static_cast<int>(b.SEC.size());
        return b.SEC.size() - 1;
    }
    aero_section_type& sec(std::size_t i) { return rotor.BLADE[0].SEC[i]; }
};

int grid_index(double deg) { return static_cast<int>(std::lround(deg + 180.0)); }  // 0-based

}  // namespace

// cl(0) = 0.5 and slope 2 pi between +-5 deg. At 10 m with chord 1 the correction adds
// 0.03 (0.5 + 2 pi alpha - l); at 1 m it adds 3 (...) and is held to +0.25 up to 25 deg, to a
// limit falling to 0 at 45 deg, and mirrored on the negative side. CD and CM stay.
TEST_F(PostInit, LiftCorrectionForRotation) {
    const auto lift = [](double a) { return std::abs(a) < 6 * kDeg ? 0.5 + 2 * kPi * a : 0.0; };
    const std::size_t i_far = section(Vec3(0, 0, 10), table(1, lift));
    sec(i_far).PROFDATA->CL[grid_index(10)] = 1.3f;
    const std::size_t i_near = section(Vec3(0, 3, 1), table(1, lift));  // the axial offset does not count
    const std::size_t i_tiny = section(Vec3(0.0003, 0, 0.0004), table(1, [](double) { return 0.0; }));
    input.PC_3DCORRECT_METHOD = 1;
    GET_AEROLOADS_POST_INIT(rotor, input);
    const auto &far = sec(i_far), &near = sec(i_near), &tiny = sec(i_tiny);

    EXPECT_NEAR(far.PROFDATA->CL[grid_index(10)], 1.308899, 1e-6);
    const auto alpha = [&](int i) { return i * far.PROFDATA->DALFA - kPi; };
    const auto& n = near.PROFDATA->CL;
    EXPECT_NEAR(n[grid_index(10)], 0.25, 1e-7);    // 3 (0.5 + 2 pi 0.1745) = 4.79, held to 0.25
    EXPECT_NEAR(n[grid_index(-10)], -0.25, 1e-7);  // 3 (0.5 - 1.0966) = -1.79, held to -0.25
    EXPECT_NEAR(n[grid_index(30)], 0.25 * 15 / 20, 1e-6);
    EXPECT_NEAR(n[grid_index(-30)], -0.25 * 15 / 20, 1e-6);
    EXPECT_EQ(n[grid_index(50)], 0.0f);
    EXPECT_EQ(n[grid_index(-50)], 0.0f);
    // Within +-5 deg the line c0 + s alpha is the table itself: nothing to correct.
    EXPECT_NEAR(n[grid_index(3)], 0.5 + 2 * kPi * alpha(grid_index(3)), 1e-6);
    EXPECT_EQ(near.PROFDATA->CD[grid_index(10)], 0.01f);
    EXPECT_EQ(near.PROFDATA->CM[grid_index(10)], -0.05f);
    // A flat table (a cylinder) is left as it is, reported with its radius.
    EXPECT_TRUE(messages.has("*** INFO *** Cl slope (-5:5deg) is very low or negative at radius   0.00 3D corrections bypassed!"));
    EXPECT_EQ(tiny.PROFDATA->CL[grid_index(10)], 0.0f);
    EXPECT_EQ(messages.count("*** INFO ***"), 1);
}

TEST_F(PostInit, ProfileCoefficientFile) {
    ardvane::testing::ScratchDir dir;
    for (int j = 0; j < 3; ++j) section(Vec3(0, 0, 5.0 * j), table(1, stalling), 5.0 * j);
    const std::string file = dir.path("out/coef.txt");
    for (int method : {1, 0}) {
        SCOPED_TRACE(method);
        input.OUTPUT_PROF_COEF_FILENAME = file;
        input.PC_3DCORRECT_METHOD = method;
        GET_AEROLOADS_POST_INIT(rotor, input);
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        const std::size_t head = method == 1 ? 2 : 1;
        ASSERT_EQ(lines.size(), head + 3 * (6 + 360));
        EXPECT_EQ(lines[0].rfind("Version ID : ", 0), 0u);
        EXPECT_EQ(lines[1] == "Profile coefficients have been 3D corrected inside Ardvane2", method == 1);
        EXPECT_EQ(lines[head], std::string(120, '_'));
        EXPECT_EQ(lines[head + 1], "Blade number:    1");
        EXPECT_EQ(lines[head + 2], "# Cl-static");
        EXPECT_EQ(lines[head + 3], "# r [m]");
        EXPECT_EQ(lines[head + 4], " alfa[r]-r[m]  0.00000E+00  5.00000E+00  1.00000E+01");
        EXPECT_EQ(lines[head + 5], "            0            1            2            3");
        EXPECT_EQ(lines[head + 6].substr(0, 13), " -3.14159E+00");
        EXPECT_EQ(lines[head + 6].size(), 4 * 13u);
        EXPECT_EQ(lines[head + 6 + 366 - 6 + 2], "# Cd-static");
    }
    // A file that cannot be opened (its name is taken by a folder) is reported, and the set-up
    // ends without a stop, every section with its dynamic-stall state.
    {
        ardvane::testing::CapturedMessages m;
        std::filesystem::create_directories(dir.path("taken"));
        input.OUTPUT_PROF_COEF_FILENAME = dir.path("taken");
        input.DYNSTALL_METHOD = 1;
        for (auto& sec : rotor.BLADE[0].SEC) sec.DSSO_SEC.reset();
        GET_AEROLOADS_POST_INIT(rotor, input);
        EXPECT_TRUE(m.has("*** ERROR *** Error opening out output profile coefficients file"));
        for (const auto& sec : rotor.BLADE[0].SEC) EXPECT_TRUE(sec.DSSO_SEC);
        input.OUTPUT_PROF_COEF_FILENAME = file;
        input.DYNSTALL_METHOD = 0;
    }
    // Blade data from an external library: no file.
    std::filesystem::remove(file);
    input.EXTDLL = std::make_shared<ext_data_library_type>();
    GET_AEROLOADS_POST_INIT(rotor, input);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// An ae set with a stall-model column makes the rotor choose per section, said once; Øye
// sections get their state and the default parameters when the block gave none.
TEST(DynstallSetUp, ModelsPerSectionAndDefaults) {
    RotorFixture f;
    CapturedMessages messages;
    f.straight("b", 60.0);
    f.blades({"b", "b"}, "1\n1 2\n0 1 50 1 1\n60 1 50 1 0\n", ardvane::testing::constant_pc(0.5, 0.01, 0));
    f.input.DISTRIBUTION->NUMBER = 5;
    f.init();
    GET_AEROLOADS_POST_INIT(f.rotor, f.input);
    EXPECT_EQ(f.input.DYNSTALL_METHOD, -1);
    EXPECT_EQ(messages.count("Dyn. stall method defined in _ae file used for entire rotor"), 1);
    ASSERT_TRUE(f.input.DSSO_INPUT);
    EXPECT_EQ(f.input.DSSO_INPUT->DCLDA, 6.283);
    EXPECT_EQ(f.input.DSSO_INPUT->DCLDAS, 3.1416);
    EXPECT_EQ(f.input.DSSO_INPUT->ALFS, 0.6981);
    EXPECT_EQ(f.input.DSSO_INPUT->ALRUND, 0.6981);
    EXPECT_EQ(f.input.DSSO_INPUT->TAUFAK, 10.0);
    const auto& s = f.rotor.BLADE[1].SEC;
    EXPECT_EQ(s[0].COEF_MODEL, 1);  // stall models 1 .. 0 along the span: 1, 1, 1, 0, 0
    EXPECT_TRUE(s[0].DSSO_SEC);
    EXPECT_EQ(s[4].COEF_MODEL, 0);
    EXPECT_FALSE(s[4].DSSO_SEC);

    // dynstall_method 1 on a rotor without the column.
    RotorFixture g;
    g.straight("b", 60.0);
    g.blades({"b"}, ardvane::testing::constant_ae(60, 1), ardvane::testing::constant_pc(0.5, 0.01, 0));
    g.input.DYNSTALL_METHOD = 1;
    g.init();
    GET_AEROLOADS_POST_INIT(g.rotor, g.input);
    EXPECT_TRUE(messages.has("Dynamic stall method:  1 used for entire rotor"));
    EXPECT_TRUE(g.input.DSSO_INPUT);
    for (const auto& sec : g.rotor.BLADE[0].SEC) EXPECT_EQ(sec.COEF_MODEL, 1);
    // A zero-lift angle cannot be found in a table of positive lift: first two points, warned.
    EXPECT_TRUE(messages.has("*** WARNING *** Oye dynamic stall, aero rotor rotor1, blade 1, section 1"));
    EXPECT_EQ(messages.count("is the wind block missing?"), 2);  // no wind block in these tests

    // Per section from the ae file: stall models 0, 1 and 7 give steady, Øye and unchanged
    // coefficients; `dynstall_method -1` without the column runs steady with one warning.
    RotorFixture h;
    h.straight("b", 60.0);
    h.blades({"b"}, "1\n1 3\n0 1 50 1 0\n30 1 50 1 1\n60 1 50 1 7\n", ardvane::testing::constant_pc(0.5, 0.01, 0));
    h.input.DISTRIBUTION = distribution_type{"ae_file", 1};
    h.init();
    GET_AEROLOADS_POST_INIT(h.rotor, h.input);
    const auto& hs = h.rotor.BLADE[0].SEC;
    EXPECT_EQ(hs[0].COEF_MODEL, 0);
    EXPECT_EQ(hs[1].COEF_MODEL, 1);
    EXPECT_EQ(hs[2].COEF_MODEL, -1);
    RotorFixture k;
    k.straight("b", 60.0);
    k.blades({"b", "b"}, ardvane::testing::constant_ae(60, 1), ardvane::testing::constant_pc(0.5, 0.01, 0));
    k.input.DYNSTALL_METHOD = -1;
    k.init();
    const int before = messages.count("use steady coefficients");
    GET_AEROLOADS_POST_INIT(k.rotor, k.input);
    EXPECT_EQ(messages.count("use steady coefficients"), before + 1);
    for (const auto& b : k.rotor.BLADE)
        for (const auto& sec : b.SEC) EXPECT_EQ(sec.COEF_MODEL, 0);
}

// The fully separated lift: the line of slope DCLDAS through the zero-lift angle, a parabola
// that meets it with equal value and slope at A1 - r1 and flattens at A1 + r1, the constant
// cl_s up to ALFS and the static polar beyond; mirrored on the negative side.
TEST(OyeModel, SeparatedLiftCurve) {
    core::GLOBAL_VARS_INIT();
    dynstall_so_input_type in;
    in.ALRUND = 0.1;
    in.ALFS = 40 * kDeg;
    aero_section_type sec;
    sec.PROFDATA = table(1, stalling);
    DYNSTALL_SO_INIT(sec, in, "test");
    const double a0 = sec.DSSO_SEC->ALPHA0;
    EXPECT_NEAR(a0, -0.3 / (2 * kPi), 1e-6);
    const oye_separated_shape s = oye_shape(*sec.PROFDATA, a0, in);
    EXPECT_NEAR(s.cl_s, 0.8, 1e-6);
    EXPECT_NEAR(s.cl_n, -0.8, 1e-6);
    const auto f = [&](double a) { return oye_separated_lift(s, a, stalling(a)); };
    for (double a : {a0 + 0.01, s.A1 - s.r1 - 0.01, a0 - 0.01, s.A2 + s.r2 + 0.01})
        EXPECT_NEAR(f(a), in.DCLDAS * (a - a0), 1e-12) << a;
    const double h = 1e-6;
    for (double x : {s.A1 - s.r1, s.A2 + s.r2}) {  // value and slope continuous
        EXPECT_NEAR(f(x + h), f(x - h), 3 * in.DCLDAS * h) << x;
        EXPECT_NEAR((f(x + h) - f(x)) / h, (f(x) - f(x - h)) / h, 1e-4) << x;
    }
    for (double x : {s.A1 + s.r1, s.A2 - s.r2}) {  // flat where the parabola ends
        EXPECT_NEAR((f(x + h) - f(x - h)) / (2 * h), 0.0, 1e-4) << x;
    }
    for (double a : {s.A1 + s.r1, 0.5 * (s.A1 + s.r1 + in.ALFS)}) EXPECT_EQ(f(a), s.cl_s);
    for (double a : {s.A2 - s.r2, -0.5 * (s.r2 - s.A2 + in.ALFS)}) EXPECT_EQ(f(a), s.cl_n);
    for (double a : {in.ALFS, 1.0, 3.0, -in.ALFS, -1.0}) EXPECT_EQ(f(a), stalling(a)) << a;
    // The state holds the curve on the grid.
    const auto& sep = *sec.DSSO_SEC->SEPCOEF;
    const int k = grid_index(10);
    EXPECT_NEAR(sep.CL[k], f(k * sep.DALFA - kPi), 1e-6);
}

// At constant angle of attack and speed the separation function approaches its static value
// with the time constant TAUFAK c / V, one step per time step however often a step is
// iterated, so the lift tends to the static lift.
TEST(OyeModel, LagOfTheSeparationFunction) {
    core::reset_global_vars();
    core::GLOBAL_VARS_INIT();
    const double dt = 0.05;
    core::global_vars().GLOBAL_DELTAT = dt;
    dynstall_so_input_type in;
    aero_section_type sec;
    sec.PROFDATA = table(1, stalling);
    DYNSTALL_SO_INIT(sec, in, "test");
    sec.ALFA = 0.35;
    sec.VREL = 10.0;
    const double tau = in.TAUFAK * 1.0 / 10.0;
    DYNSTALL_SO_CALC(sec, true, in);
    const double F1 = sec.DSSO_SEC->FDYN, Fs = sec.DSSO_SEC->FSTAT;
    ASSERT_GT(std::abs(F1 - Fs), 0.01);
    for (int k = 1; k <= 20; ++k) {
        DYNSTALL_SO_CALC(sec, true, in);
        const double cl = sec.CL;
        DYNSTALL_SO_CALC(sec, false, in);  // a second iteration of the step
        EXPECT_EQ(sec.CL, cl);
        EXPECT_NEAR(sec.DSSO_SEC->FDYN, Fs + (F1 - Fs) * std::exp(-k * dt / tau), 1e-12) << k;
    }
    for (int k = 0; k < 400; ++k) DYNSTALL_SO_CALC(sec, true, in);
    EXPECT_NEAR(sec.CL, stalling(0.35), 1e-6);
    EXPECT_EQ(sec.CD, 0.01f);
    EXPECT_EQ(sec.CM, -0.05f);

    // A time constant far below the step: the lagged value is the static one.
    sec.VREL = 1e5;
    sec.ALFA = 0.2;
    DYNSTALL_SO_CALC(sec, true, in);
    DYNSTALL_SO_CALC(sec, true, in);
    EXPECT_NEAR(sec.DSSO_SEC->FDYN, sec.DSSO_SEC->FSTAT, 1e-12);
    // At the zero-lift angle and at rest nothing becomes undefined.
    sec.ALFA = sec.DSSO_SEC->ALPHA0;
    sec.VREL = 0.0;
    DYNSTALL_SO_CALC(sec, true, in);
    EXPECT_TRUE(std::isfinite(sec.CL));
    EXPECT_TRUE(std::isfinite(sec.DSSO_SEC->FSTAT));
    // Where both lift lines meet exactly (a flat table at its zero-lift angle) the flow counts
    // as attached.
    aero_section_type flat;
    flat.PROFDATA = table(1, [](double) { return 0.0; });
    DYNSTALL_SO_INIT(flat, in, "flat");
    flat.ALFA = flat.DSSO_SEC->ALPHA0;
    flat.VREL = 5.0;
    DYNSTALL_SO_CALC(flat, true, in);
    EXPECT_EQ(flat.DSSO_SEC->FSTAT, 1.0);
    EXPECT_EQ(flat.CL, 0.0);
}
