// Trailing-edge flaps: the sub-block and flap data files, the table look-up, the mapping of
// sections to flaps, the flap model's settling on its table, and the aero controller actions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "aero/aero_actions.hpp"
#include "aero/aero_tools.hpp"
#include "aero/dynstall_ateflap.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/stop.hpp"
#include "polar_fixture.hpp"
#include "rotor_fixture.hpp"

using namespace ardvane;
using namespace ardvane::aero;
using ardvane::testing::CapturedMessages;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;

// Angle of attack and flap angle [deg] of row r (1-based) of a complete flap table.
int row_alpha(int r) { return (r - 1) / 100 - 180; }
int row_beta(int r) { return (r - 1) % 100 - 49; }

// An analytic flapped polar (alpha [rad], beta [deg]): attached lift on the line
// 2 pi alpha + 0.05 beta, attached to 10 deg and fully separated beyond 30 deg (f falling
// linearly between), the separated lift half the attached lift, and the lift their blend.
struct flap_polar {
    static double f(double a) { return std::clamp((30.0 - std::abs(a) / kDeg) / 20.0, 0.0, 1.0); }
    static std::array<double, 6> at(double a, double b) {
        const double cl_at = 2 * kPi * a + 0.05 * b, cl_fs = 0.5 * cl_at, fs = f(a);
        return {cl_at * fs + cl_fs * (1 - fs), cl_at, cl_fs, 0.01 + 0.5 * a * a, -0.1 + 0.002 * b, fs};
    }
};

// Writes a flap data file: header lines with zero-lift angle 0, slopes 2 pi and `dcldbeta`,
// and `rows` rows of the analytic polar (36100 for the complete grid).
std::string flap_file(const ScratchDir& dir, const std::string& name, double dcldbeta = 0.05, int rows = 36100) {
    const std::string path = dir.path(name);
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "flap polar\nalpha0 [rad]\n0.0\ndcl/daoa [1/rad]\n%.17g\ndcl/dbeta [1/deg]\n%.17g\nrows\n%d\n",
                 2 * kPi, dcldbeta, rows);
    for (int r = 1; r <= rows; ++r) {
        const int a = row_alpha(r), b = row_beta(r);
        const auto c = flap_polar::at(a * kDeg, b);
        std::fprintf(f, "%d, %d %.17g %.17g %.17g %.17g %.17g %.17g\n", a, b, c[0], c[1], c[2], c[3], c[4], c[5]);
    }
    std::fclose(f);
    return path;
}

// Reads a sub-block body (the lines after its `begin`) and returns the first command after it.
std::string read_block(const ScratchDir& dir, const std::string& body, dynstall_ateflap_input_type& in) {
    OpenCommandFile file(dir.write("flap.vrc", body + "after;\n"));
    DYNSTALL_ATEFLAP_INPUT(file.mf, in);
    return file.next().word[1];
}

struct Flaps : ::testing::Test {
    static inline ScratchDir* dir = nullptr;
    static inline std::string full, flat;  // complete tables; the second with dCl/dbeta 0
    static void SetUpTestSuite() {
        core::GLOBAL_VARS_INIT();
        dir = new ScratchDir;
        full = flap_file(*dir, "full.dat");
        flat = flap_file(*dir, "flat.dat", 0.0);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        core::reset_global_vars();
        core::GLOBAL_VARS_INIT();
    }
    void TearDown() override { core::reset_global_vars(); }
};

}  // namespace

// The look-up addresses rows directly: alpha = 0, beta = 0 is row 18050; half a degree of
// flap averages it with the next row, half a degree of angle of attack with the row of the
// next angle; flap angles beyond the table are held at its edge. Values that are quadratic in
// the row number tell the rows apart.
TEST(FlapTable, RowAddressing) {
    core::GLOBAL_VARS_INIT();
    flap_section_type F;
    F.NROWS = 36100;
    std::vector<double>* cols[6] = {&F.POLFL_CL, &F.POLFL_CL_AT, &F.POLFL_CL_FS, &F.POLFL_CD, &F.POLFL_CM, &F.POLFL_F};
    const auto Y = [](int c, int r) { return (r / 1000.0) * (r / 1000.0) + c; };
    for (int c = 0; c < 6; ++c)
        for (int r = 1; r <= 36100; ++r) cols[c]->push_back(Y(c, r));
    struct Case {
        double alpha, beta;
        int r1, r2;
    };
    for (const Case& k : {Case{0, 0, 18050, 18050}, Case{0, 0.5, 18050, 18051}, Case{0.5 * kDeg, 0, 18050, 18150},
                          Case{-180 * kDeg + 1e-12, -49, 1, 1}, Case{0, 80, 18100, 18100}, Case{0, -70, 18001, 18001}}) {
        const flap_coefficients q = INTPOLTABLE_FLAP(F, k.alpha, k.beta);
        const double got[6] = {q.cl, q.cl_at, q.cl_fs, q.cd, q.cm, q.f};
        for (int c = 0; c < 6; ++c)
            EXPECT_NEAR(got[c], (Y(c, k.r1) + Y(c, k.r2)) / 2, 1e-9) << k.alpha << " " << k.beta << " column " << c;
    }
}

// Reader: defaults and the missing-flap warning; a short `ais` line ends the reader there; a
// reversed range is counted but warned; the 100th flap overflows; a zero slope is floored.
TEST_F(Flaps, SubBlockAndFiles) {
    {
        CapturedMessages m;
        dynstall_ateflap_input_type in;
        EXPECT_EQ(read_block(*dir, "end dynstall_ateflap;\n", in), "after");
        EXPECT_EQ(in.NFLAP, 0);
        EXPECT_EQ(in.AIS[1], 0.07549);
        EXPECT_EQ(in.BIS[1], 0.01815);
        EXPECT_EQ(in.HYSTAR, -0.004675844218581915);
        EXPECT_EQ(in.UPDATE, 1);
        EXPECT_TRUE(m.has("*** WARNING *** Dynstall_ATEFlap: Not all needed commands are present. There are NO flap "
                          "sections defined"));
    }
    {
        CapturedMessages m;
        dynstall_ateflap_input_type in;
        EXPECT_EQ(read_block(*dir, "taupre 2;\nupdate 0.7;\nais 0.1 0.2;\nbis 1 2 3;\nend dynstall_ateflap;\n", in),
                  "after");
        EXPECT_EQ(in.TAUPRE, 2.0);
        EXPECT_EQ(in.UPDATE, 0);
        EXPECT_EQ(in.AIS[0], 0.1784);
        EXPECT_EQ(in.BIS[0], 0.8);  // after the failed line nothing more is read
    }
    {
        CapturedMessages m;
        dynstall_ateflap_input_type in;
        read_block(*dir, "flap 30 20 " + full + ";\nflap 0 10 " + flat + ";\nend;\n", in);
        EXPECT_EQ(in.NFLAP, 2);
        EXPECT_TRUE(m.has(" *** WARNING *** Flap section 1 will be skipped, r_start is NOT < r_end"));
        EXPECT_TRUE(m.has(" ... data loaded. Flap section number 2"));
        EXPECT_TRUE(m.has("dynstall_ATEFlap input command block read with succes"));
        EXPECT_TRUE(m.has("     Reading dynamic stall flap data from file: " + full));
        const flap_section_type& F = in.FLAPS[0];
        EXPECT_EQ(F.NROWS, 36100);
        EXPECT_EQ(F.POLFL_BETA[18049], 0.0);
        EXPECT_EQ(F.DCLDAOA, 2 * kPi);
        EXPECT_NEAR(F.CD0, 0.01, 1e-15);  // drag at the zero-lift angle, zero flap angle
        EXPECT_EQ(in.FLAPS[1].DCLDBETA, 1e-15);
        EXPECT_TRUE(m.has("*** WARNING *** An airfoil section with flap has dCldBeta close to zero; quasi-steady "
                          "dynamics will be used for this section."));
        // The reversed flap never takes a section.
        aero_section_type sec;
        sec.PROFDATA = ardvane::testing::polar_table(1, ardvane::testing::stalling_polar);
        sec.S = 25;
        DYNSTALL_ATEFLAP_INIT(sec, in, 1, 1);
        EXPECT_EQ(sec.DSATEFLAP_SEC->FLAP, 0);
    }
    {
        CapturedMessages m;
        dynstall_ateflap_input_type in;
        const std::string one = flap_file(*dir, "one.dat", 0.05, 1);
        std::string body;
        for (int k = 1; k <= 100; ++k) body += "flap 0 1 " + one + ";\n";
        EXPECT_EQ(read_block(*dir, body + "ais 1 1 1;\nend dynstall_ateflap;\n", in), "after");
        EXPECT_EQ(in.NFLAP, 99);
        EXPECT_TRUE(m.has("*** ERROR *** Overflow in Flap Definition. Flap sections cannot be more than 99"));
        EXPECT_EQ(in.AIS[0], 0.1784);
    }
    // A file that cannot be opened, or ends inside its table, stops the run naming it.
    for (const std::string& name : {dir->path("missing.dat"), dir->write("short.dat", "a\nb\n0\nc\n6\nd\n0.1\ne\n3\n"
                                                                                       "0 0 1 1 1 0.1 0 1\n")}) {
        CapturedMessages m;
        dynstall_ateflap_input_type in;
        try {
            read_block(*dir, "flap 0 1 " + name + ";\nend;\n", in);
            ADD_FAILURE() << name;
        } catch (const StopRun& s) {
            EXPECT_EQ(s.code, 1);
            EXPECT_NE(s.message.find(name), std::string::npos);
        }
    }
}

// Sections map to the last flap whose range [R_START, R_END) holds their span coordinate; the
// mapping line is printed for blade 1 only; the flap angle is set and read per blade.
TEST_F(Flaps, MappingAndFlapAngles) {
    CapturedMessages m;
    dynstall_ateflap_input_type in;
    in.NFLAP = 3;
    in.FLAPS[0].R_START = 10, in.FLAPS[0].R_END = 20;
    in.FLAPS[1].R_START = 15, in.FLAPS[1].R_END = 30;
    in.FLAPS[2].R_START = 50, in.FLAPS[2].R_END = 60;
    aero_rotor_type rotor;
    const double S[] = {5, 10, 15, 20, 30};
    for (int b = 1; b <= 2; ++b) {
        aero_blade_type& blade = rotor.BLADE.emplace_back();
        for (int j = 1; j <= 5; ++j) {
            aero_section_type& sec = blade.SEC.emplace_back();
            sec.PROFDATA = ardvane::testing::polar_table(1, ardvane::testing::stalling_polar);
            sec.S = S[j - 1];
            DYNSTALL_ATEFLAP_INIT(sec, in, b, j);
        }
        blade.NSEC = 5;
    }
    const int expect[] = {0, 1, 2, 2, 0};
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(rotor.BLADE[1].SEC[j].DSATEFLAP_SEC->FLAP, expect[j]) << j;
        EXPECT_EQ(!!rotor.BLADE[1].SEC[j].DSATEFLAP_SEC->MHH_STEP, expect[j] == 0);
        EXPECT_EQ(!!rotor.BLADE[1].SEC[j].DSATEFLAP_SEC->DYNVARSTEP, expect[j] != 0);
    }
    EXPECT_EQ(in.FLAPS[1].NSEC_FLAP, 4);  // two sections on each blade
    EXPECT_EQ(m.count(".Flap no."), 3);   // blade 1 only
    EXPECT_TRUE(m.has("    .Flap no. 1 involves aerosec. at rR: 10"));

    DYNSTALL_ATEFLAP_SETBETA(rotor, 2, 2, in, 7.5);
    EXPECT_EQ(rotor.BLADE[1].SEC[2].DSATEFLAP_SEC->BETA, 7.5);
    EXPECT_EQ(rotor.BLADE[1].SEC[3].DSATEFLAP_SEC->BETA, 7.5);
    EXPECT_EQ(rotor.BLADE[0].SEC[2].DSATEFLAP_SEC->BETA, 0.0);
    EXPECT_EQ(DYNSTALL_ATEFLAP_GETBETA(rotor, 2, 2, in), 7.5);
    EXPECT_EQ(DYNSTALL_ATEFLAP_GETBETA(rotor, 1, 2, in), 0.0);
    EXPECT_EQ(DYNSTALL_ATEFLAP_GETBETA(rotor, 2, 3, in), 0.0);  // no section on the flap
    for (int k : {0, 100, -3}) {
        DYNSTALL_ATEFLAP_SETBETA(rotor, 1, k, in, 9.0);
        EXPECT_EQ(DYNSTALL_ATEFLAP_GETBETA(rotor, 1, k, in), 0.0);
    }

    // More than 500 sections on one flap stop the run.
    in.FLAPS[2].NSEC_FLAP = 500;
    aero_section_type extra;
    extra.PROFDATA = ardvane::testing::polar_table(1, ardvane::testing::stalling_polar);
    extra.S = 55;
    EXPECT_THROW(DYNSTALL_ATEFLAP_INIT(extra, in, 1, 6), StopRun);
}

// Held at constant angle of attack and flap angle the flap model settles on the look-up of
// its table: effective angles equal the given ones, the lagged separation point equals the
// static one, and lift, drag and moment are those of the table. With all lags faster than the
// step it is there at once. A section outside every flap settles on its static polar, and a
// flap whose flap slope is floored runs from its table directly.
TEST_F(Flaps, FlapModelSettlesOnItsTable) {
    CapturedMessages m;
    dynstall_ateflap_input_type in;
    read_block(*dir, "flap 0 10 " + full + ";\nflap 10 20 " + flat + ";\nend;\n", in);
    core::global_vars().GLOBAL_DELTAT = 0.01;
    loadlink::seclink_type link;
    const auto make = [&](double S, float chord) {
        aero_section_type sec;
        sec.PROFDATA = ardvane::testing::polar_table(chord, ardvane::testing::stalling_polar);
        sec.S = S;
        DYNSTALL_ATEFLAP_INIT(sec, in, 2, 1);
        return sec;
    };
    const auto run = [&](aero_section_type& sec, double a, double beta, int steps) {
        sec.DSATEFLAP_SEC->BETA = beta;
        sec.ALFA = a;
        sec.VREL = 30.0;
        for (int n = 0; n < steps; ++n) DYNSTALL_ATEFLAP_CALC(sec, link, true, in);
    };
    for (const auto& [a, beta] : std::vector<std::pair<int, int>>{{4, 0}, {4, 10}, {-6, -20}, {20, 5}, {45, -3}}) {
        SCOPED_TRACE(::testing::Message() << a << " deg, flap " << beta);
        const flap_coefficients q = INTPOLTABLE_FLAP(in.FLAPS[0], a * kDeg, beta);
        const auto c = flap_polar::at(a * kDeg, beta);
        EXPECT_NEAR(q.cl, c[0], 1e-12);
        aero_section_type sec = make(5, 1.0f);
        run(sec, a * kDeg, beta, 1500);
        EXPECT_NEAR(sec.CL, q.cl, 1e-6);
        EXPECT_NEAR(sec.CD, q.cd, 1e-6);
        EXPECT_NEAR(sec.CM, q.cm, 1e-9);
        aero_section_type fast = make(5, 1e-7f);  // T_u of a few nanoseconds
        run(fast, a * kDeg, beta, 2);
        EXPECT_NEAR(fast.CL, q.cl, 1e-9);
        EXPECT_NEAR(fast.CM, q.cm, 1e-9);
    }
    // Dynamic response: a flap step lifts at once by the non-circulatory part and then
    // settles; the first step is not yet the table value.
    aero_section_type step = make(5, 1.0f);
    run(step, 4 * kDeg, 0, 1500);
    run(step, 4 * kDeg, 10, 1);
    EXPECT_GT(std::abs(step.CL - INTPOLTABLE_FLAP(in.FLAPS[0], 4 * kDeg, 10).cl), 1e-3);

    aero_section_type flat = make(15, 1.0f);
    EXPECT_EQ(flat.DSATEFLAP_SEC->FLAP, 2);
    run(flat, 7 * kDeg, 12, 1);
    const flap_coefficients q = INTPOLTABLE_FLAP(in.FLAPS[1], 7 * kDeg, 12);
    EXPECT_EQ(flat.CL, q.cl);
    EXPECT_EQ(flat.CD, q.cd);

    aero_section_type outside = make(40, 1.0f);
    EXPECT_EQ(outside.DSATEFLAP_SEC->FLAP, 0);
    for (int k : {186, 194, 205, 230, 160}) {
        const double a = (k - 1) * outside.PROFDATA->DALFA - kPi;
        run(outside, a, 0, 2500);
        double cl, cd, cm;
        INTERPOLATE_PROFCOEF(*outside.PROFDATA, a, cl, cd, cm);
        EXPECT_NEAR(outside.CL, cl, 1e-5) << k;
        EXPECT_NEAR(outside.CD, cd, 1e-5) << k;
        EXPECT_NEAR(outside.CM, cm, 1e-9) << k;
    }
}

namespace {

// An action list read from `aero` action lines.
core::action_list_type action_list(const std::vector<std::string>& lines) {
    core::action_list_type list;
    core::masterfile_type mf;
    mf.filename = "ctrl.vrc";
    for (const std::string& line : lines) {
        core::words_type w;
        core::GETWORDS2(line, w);
        AERO_ACTION_INPUT(w, mf, list);
    }
    return list;
}
// One controller call: every entry with an owner word, in list order.
void call(core::action_list_type& list, const std::vector<double>& out) {
    for (int k = 1; k <= list.count(); ++k)
        if (!list.SENSOR[static_cast<std::size_t>(k - 1)].WORDS[1].empty()) AERO_ACTION_CALL(k, list, out);
}

// The first rotor: one blade of 8 sections with the flap model (flap 2 covering sections
// 2 and 3), and a momentum grid of 5 azimuths.
struct Actions : ::testing::Test {
    aero_rotor_type* rotor = nullptr;
    aero_input_type* input = nullptr;
    void SetUp() override {
        core::GLOBAL_VARS_INIT();
        reset_aero_state();
        NEW_AEINP(aero_state().AEINPS_GL);
        NEW_ROTOR(aero_state().ROTORS_GL);
        input = &aero_state().AEINPS_GL->AEINP.back();
        rotor = &aero_state().ROTORS_GL->ROTOR.back();
        input->DYNSTALL_METHOD = 3;
        input->DSATEFLAP_INPUT = std::make_shared<dynstall_ateflap_input_type>();
        auto& in = *input->DSATEFLAP_INPUT;
        in.NFLAP = 2;
        in.FLAPS[0].R_START = 0, in.FLAPS[0].R_END = 1;
        in.FLAPS[1].R_START = 2, in.FLAPS[1].R_END = 4;
        CapturedMessages quiet;
        aero_blade_type& blade = rotor->BLADE.emplace_back();
        for (int j = 1; j <= 8; ++j) {
            aero_section_type& sec = blade.SEC.emplace_back();
            sec.PROFDATA = ardvane::testing::polar_table(1, ardvane::testing::stalling_polar);
            sec.S = j;
            DYNSTALL_ATEFLAP_INIT(sec, in, 1, j);
        }
        blade.NSEC = 8;
        rotor->DYN_INDUC = std::make_unique<induction::induction_state_type>();
        rotor->DYN_INDUC->BEM = std::make_unique<induction::bem_induction_type>();
        auto& bem = *rotor->DYN_INDUC->BEM;
        bem.NAZI = 5;
        bem.NRAD = 8;
        bem.GRID.resize(40);
    }
    void TearDown() override { reset_aero_state(); }
    double beta(int j) const { return rotor->BLADE[0].SEC[j - 1].DSATEFLAP_SEC->BETA; }
};

}  // namespace

// `ignore 3`, `beta 1 2` and `printvar` make five entries: outputs 1-3 do nothing, output 4

// The rate terms with every lag faster than the step (decay factors 0: bis 100 and taupre and
// taubly 1e-6 against T_u = 1/60 s and a step of 0.01 s), at 4 deg in attached flow, pitching
// at w about the span while the flap turns at a constant rate: on the flap the lift is the
// table's attached lift at the quasi-steady flap angle beta - hystar b beta' / (dcl/dbeta V)
// plus the non-circulatory lift T_u (pi w + fdydxle beta' / pi), with T_u = b / V and b the half
// chord, and the moment the table's at the flap angle less pi/2 w T_u and the flap-rate terms;
// outside the flaps the lift is the static lift plus pi T_u w and the moment less half of it.
TEST_F(Flaps, RateTermsWithFastLags) {
    CapturedMessages m;
    dynstall_ateflap_input_type in;
    read_block(*dir, "flap 0 10 " + full + ";\nbis 100 100 100;\ntaupre 1e-6;\ntaubly 1e-6;\nend;\n", in);
    const double dt = 0.01, V = 30.0, a = 4 * kDeg, w = 0.8, rate = 20.0;  // flap rate [deg/s]
    core::global_vars().GLOBAL_DELTAT = dt;
    loadlink::seclink_type link;
    link.TSEC_T.setIdentity();
    link.OMEGA = Vec3(0.1, -0.2, w);
    const auto make = [&](double S) {
        aero_section_type sec;
        sec.PROFDATA = ardvane::testing::polar_table(1.0f, ardvane::testing::stalling_polar);
        sec.S = S;
        DYNSTALL_ATEFLAP_INIT(sec, in, 1, 1);
        sec.ALFA = a;
        sec.VREL = V;
        return sec;
    };
    const double b = 0.5, Tu = b / V;
    aero_section_type flap = make(5), outside = make(40);
    double beta = 0.0;
    for (int n = 0; n < 4; ++n) {
        beta += rate * dt;
        flap.DSATEFLAP_SEC->BETA = beta;
        DYNSTALL_ATEFLAP_CALC(flap, link, true, in);
        DYNSTALL_ATEFLAP_CALC(outside, link, true, in);
    }
    const double beta_q = beta - in.HYSTAR * b / (0.05 * V) * rate;
    const auto table = flap_polar::at(a, beta_q);
    EXPECT_NEAR(flap.CL, table[1] + Tu * (kPi * w + in.FDYDXLE * rate / kPi), 1e-9);
    EXPECT_NEAR(flap.CD, table[3], 1e-9);
    const double flap_moment = rate * ((Tu / (2 * b)) * (in.HYSTAR * b / 2 + in.FYLESTAR * b / kPi) -
                                       (in.FDYDXLE / 2 + in.GDYDXLE) * Tu / (2 * kPi));
    EXPECT_NEAR(flap.CM, flap_polar::at(a, beta)[4] - kPi / 2 * w * Tu + flap_moment, 1e-9);
    double cl, cd, cm;
    INTERPOLATE_PROFCOEF(*outside.PROFDATA, a, cl, cd, cm);
    EXPECT_NEAR(outside.CL, cl + kPi * Tu * w, 1e-6);
    EXPECT_NEAR(outside.CD, cd, 1e-6);
    EXPECT_NEAR(outside.CM, cm - kPi * Tu * w / 2, 1e-9);
}
// is the angle of flap 2 on blade 1, output 5 prints the whole vector in every call.
TEST_F(Actions, IgnoreBetaPrintvar) {
    CapturedMessages m;
    auto list = action_list({"aero ignore 3", "aero beta 1 2", "aero printvar"});
    ASSERT_EQ(list.count(), 5);
    EXPECT_EQ(list.SENSOR[1].WORDS[1], "");  // further ignore entries are stepped over
    EXPECT_EQ(list.SENSOR[3].WORDS[3], "1");
    EXPECT_EQ(list.SENSOR[3].WORDS[4], "2");
    call(list, {1, 2, 3, 4.5, 5});
    call(list, {1, 2, 3, -6, 5});
    EXPECT_EQ(beta(2), -6.0);
    EXPECT_EQ(beta(3), -6.0);
    EXPECT_EQ(beta(1), 0.0);
    EXPECT_EQ(beta(4), 0.0);
    ASSERT_EQ(m.out.size(), 2u);
    EXPECT_EQ(m.out[1], "local_test_var = 1 2 3 -6 5");

    // A rotor without the flap model consumes the output silently.
    input->DYNSTALL_METHOD = 1;
    call(list, {1, 2, 3, 9, 5});
    EXPECT_EQ(beta(3), -6.0);
    input->DYNSTALL_METHOD = -1;  // a stall-model column
    call(list, {1, 2, 3, 9, 5});
    EXPECT_EQ(beta(3), -6.0);
}

// Counts round half away from zero; a count below 1, an unknown action and unreadable numbers
// are reported; upper-case lines are folded by the line reader before they come here.
TEST_F(Actions, CountsAndFaults) {
    CapturedMessages m;
    EXPECT_EQ(action_list({"aero ignore 2.5"}).count(), 3);
    auto refused = action_list({"aero ignore 0", "aero flap 1", "aero beta 1"});
    EXPECT_EQ(m.count("*** ERROR ***  in command line 0 Masterfile name: ctrl.vrc"), 3);
    EXPECT_EQ(m.count("Action sensor neglected"), 2);
    ASSERT_EQ(refused.count(), 1);  // the beta line without its flap number stays, without effect
    EXPECT_EQ(refused.SENSOR[0].WORDS[2], "");
    call(refused, {4});
    EXPECT_EQ(beta(3), 0.0);
}

// `bem_grid_a 40` on an 8 x 5 grid: output p + (i - 1) + 8 (j - 1) becomes the axial
// induction of radial point i at azimuth j and the model keeps it; a wrong count says so in
// every call and sets nothing.
TEST_F(Actions, MomentumGrid) {
    CapturedMessages m;
    auto list = action_list({"aero printvar", "aero bem_grid_a 40"});
    ASSERT_EQ(list.count(), 41);
    std::vector<double> out(41);
    for (int i = 0; i < 41; ++i) out[i] = 0.001 * (i + 1);
    call(list, out);
    const auto& bem = *rotor->DYN_INDUC->BEM;
    EXPECT_TRUE(bem.A_EXTERNAL);
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 8; ++i) EXPECT_EQ(bem.point(j - 1, i - 1).A, out[1 + (i - 1) + 8 * (j - 1)]) << i << j;

    rotor->DYN_INDUC->BEM = std::make_unique<induction::bem_induction_type>();
    rotor->DYN_INDUC->BEM->NAZI = 4;
    rotor->DYN_INDUC->BEM->GRID.resize(32);
    call(list, out);
    call(list, out);
    EXPECT_EQ(m.count("*** ERROR *** Number of used grid points soes not match with actual number 32 in aero actions "
                      "bem_grid_a command"),
              2);
    EXPECT_FALSE(rotor->DYN_INDUC->BEM->A_EXTERNAL);
    EXPECT_EQ(rotor->DYN_INDUC->BEM->GRID[0].A, 0.0);
}

// The `aero` block hands the sub-block to its reader; a rotor with `dynstall_method 3` gives
// every section its flap-model state at its first evaluation.
TEST_F(Flaps, AeroBlockAndRotorSetUp) {
    reset_aero_state();
    CapturedMessages m;
    OpenCommandFile file(dir->write("aero.vrc", "dynstall_method 3;\nbegin dynstall_ateflap;\nflap 0 0.5 " + full +
                                                    ";\ntaubly 5;\nend dynstall_ateflap;\nname r;\nend aero;\nafter;\n"));
    AEROINPUT(file.mf);
    EXPECT_EQ(file.next().word[1], "after");
    EXPECT_TRUE(m.has("Reading input data for ATEFlap model:"));
    aero_input_type& in = aero_state().AEINPS_GL->AEINP.back();
    EXPECT_EQ(in.NAME, "r");
    ASSERT_TRUE(in.DSATEFLAP_INPUT);
    EXPECT_EQ(in.DSATEFLAP_INPUT->TAUBLY, 5.0);
    EXPECT_EQ(in.DSATEFLAP_INPUT->NFLAP, 1);
    reset_aero_state();
}

TEST(FlapSetUp, RotorWithTheFlapModel) {
    ardvane::testing::RotorFixture f;
    CapturedMessages m;
    f.straight("b", 60.0);
    f.blades({"b", "b"}, ardvane::testing::constant_ae(60, 1), ardvane::testing::constant_pc(0.5, 0.01, 0));
    f.input.DYNSTALL_METHOD = 3;
    f.init();
    GET_AEROLOADS_POST_INIT(f.rotor, f.input);
    EXPECT_TRUE(m.has("   ... initialization of ATEFlap model."));
    ASSERT_TRUE(f.input.DSATEFLAP_INPUT);
    EXPECT_EQ(f.input.DSATEFLAP_INPUT->NFLAP, 0);
    for (const auto& b : f.rotor.BLADE)
        for (const auto& sec : b.SEC) {
            EXPECT_EQ(sec.COEF_MODEL, 3);
            ASSERT_TRUE(sec.DSATEFLAP_SEC);
            EXPECT_TRUE(sec.DSATEFLAP_SEC->MHH_STEP);
        }
    EXPECT_FALSE(m.has("use steady coefficients"));
}
