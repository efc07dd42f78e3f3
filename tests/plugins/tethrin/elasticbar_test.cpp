// The elastic-bar mooring line: its data lines, the tangent against finite differences, a
// static catenary against the discrete chain, seabed, drag and buoyancy loads against their
// closed forms, placement, output, drawing and the stored state.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "plugin_test_support.hpp"
#include "plugins/common/callbacks.hpp"
#include "plugins/common/gl_calls.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/tethrin/elasticbar.hpp"
#include "plugins/tethrin/initcond_file.hpp"

using namespace ardvane;
using namespace ardvane::tethrin;
using plugin_test::CapturedConsole;
using plugin_test::InDir;
using plugin_test::ScratchDir;
using Sizes = plugin_test::EsysSizes;

namespace {

elastic_bar_type& init(const std::vector<std::string>& lines, Sizes& s) {
    return plugin_test::init_system(ELASTICBAR_INIT, lines, s);
}

// A line with its state arrays and matrices, as the program keeps them.
struct Line {
    Sizes sizes;
    elastic_bar_type& b;
    VecX q, qd, qdd, res;
    MatX M, C, K;
    explicit Line(const std::vector<std::string>& lines)
        : b(init(lines, sizes)),
          q(VecX::Zero(b.ntot)),
          qd(VecX::Zero(b.ntot)),
          qdd(VecX::Zero(b.ntot)),
          res(VecX::Zero(b.ntot)),
          M(MatX::Zero(b.ntot, b.ntot)),
          C(MatX::Zero(b.ntot, b.ntot)),
          K(MatX::Zero(b.ntot, b.ntot)) {
        ELASTICBAR_INITCOND(b, q.data(), qd.data(), qdd.data());
    }
    void update(double t = 0.0) { ELASTICBAR_UPDATE(b, t, M.data(), C.data(), K.data()); }
    const VecX& residual() {
        update();
        ELASTICBAR_RESIDUAL(b, qd.data(), qdd.data(), res.data());
        return res;
    }
    Vec3 node(int k) const { return q.segment<3>(3 * k - 3); }
};

// The program's water as the test host answers it: a uniform current and acceleration.
struct Water {
    Vec3 velocity = Vec3::Zero(), acceleration = Vec3::Zero();
    int calls = 0;
};
Water water;

extern "C" void host_water(double* /*pos*/, double* vel, double* acc, double* extra) {
    ++water.calls;
    for (int i = 0; i < 3; ++i) {
        vel[i] = water.velocity(i);
        acc[i] = water.acceleration(i);
    }
    *extra = 0.0;
}

platform::proc_address host_find(const char* name) {
    return std::string(name) == "get_water_vel_acc" ? reinterpret_cast<platform::proc_address>(&host_water) : nullptr;
}

class Elasticbar : public ::testing::Test {
protected:
    ScratchDir dir;
    InDir in{dir.dir()};
    void SetUp() override {
        reset_elasticbar_state();
        reset_initcond_file_state();
        plugins::reset_callback_state();
        plugins::callback_state().find = &host_find;
        water = Water{};
    }
    void TearDown() override {
        reset_initcond_file_state();
        plugins::reset_callback_state();
    }
};

// The keyword lines of a line along x (nelem elements, 10 m each, EA 1e6) and any further lines.
std::vector<std::string> along_x(int nelem, std::vector<std::string> more = {}) {
    std::vector<std::string> l = {"nelem " + std::to_string(nelem), "mass 10 8", "start_pos 0 0 0",
                                  "end_pos " + std::to_string(10 * nelem) + " 0 0", "axial_stiff 1e6",
                                  "bottom_prop 1000 1 1"};
    l.insert(l.end(), more.begin(), more.end());
    l.push_back("end");
    return l;
}

}  // namespace

// Sizes and values from the keyword and positional layouts, output requests and the seabed
// constants: W = 9.81f * m2 * length / nelem = 9.8100004196167 * 50 * 10 = 4905.000210 N,
// kb = W / b and cb = 2 zeta_b sqrt(W kb / 2) = W / 2 for b = 2, zeta_b = 0.5.
TEST_F(Elasticbar, DataLinesSizesAndDerivedValues) {
    {
        Line l(along_x(10));
        EXPECT_EQ(l.sizes.nr, 33);
        EXPECT_EQ(l.sizes.nq, 0);
        EXPECT_EQ(l.sizes.nout, 44);
        EXPECT_EQ(l.sizes.nvis, 33);
        EXPECT_EQ(l.sizes.nvis_header, 1);
        EXPECT_EQ(l.b.mass_per_length, 10.0);
        EXPECT_EQ(l.b.wet_mass_per_length, 8.0);
        EXPECT_EQ(l.b.damping_ratio, 0.0);
    }
    for (const char* word : {"axial_stif", "axial_stiff"}) {
        Sizes s;
        EXPECT_EQ(init({"nelem 1", "end_pos 1 0 0", std::string(word) + " 7.5e7"}, s).axial_stiffness, 7.5e7) << word;
    }
    {
        Sizes s;
        const elastic_bar_type& b = init({"nelem 5", "length 100", "end_pos 30 0 40", "end"}, s);
        EXPECT_EQ(b.length, 50.0);
    }
    {
        Sizes s;
        const elastic_bar_type& b =
            init({"nelem 10", "length 100", "mass 60 50", "end_pos 100 0 0", "bottom_prop 120 2 0.5", "end"}, s);
        EXPECT_NEAR(b.seabed_stiffness, 2452.500105, 1e-9 * 2452.5);
        EXPECT_NEAR(b.seabed_damping, 2452.500105, 1e-9 * 2452.5);
        EXPECT_NEAR(b.seabed_stiffness * b.seabed_transition, 4905.000210, 1e-9 * 4905.0);
    }
    {
        // Requests: position 3, force of element 12 (reads element 10), an unknown word.
        Line l(along_x(10, {"output position 3", "output force 12", "output speed 2"}));
        EXPECT_EQ(l.sizes.nout, 4);
        ASSERT_EQ(l.b.requests.size(), 3u);
        EXPECT_EQ(l.b.requests[2].kind, 0);
        Sizes second;
        EXPECT_EQ(init(along_x(10), second).n_out, 44);  // its own default channels
    }
}

// Ten positional lines: ten warnings, the values in their slots, damping and wave forces off;
// keyword and positional lines mix; data that end without "end" stop at their last line.
TEST_F(Elasticbar, PositionalLayoutAndMixedLines) {
    CapturedConsole console;
    Sizes s;
    const elastic_bar_type& b = init({"4", "99", "20 15", "0 0 10", "0 30 50", "1 0.5 2", "3e8", "0 1",
                                      "200 0.5 0.7", "anything", "nelem 99"},
                                     s);
    const std::string warning =
        "** WARNING: FROM ESYS ELASTICBAR: No keyword found in input - assuming old input format! **";
    EXPECT_EQ(console.lines, std::vector<std::string>(10, warning));
    EXPECT_EQ(b.nelem, 4);  // the tenth line ended the data
    EXPECT_EQ(b.length, 50.0);
    EXPECT_EQ(b.wet_mass_per_length, 15.0);
    EXPECT_EQ(b.end_pos, Vec3(0, 30, 50));
    EXPECT_EQ(b.coef_inertia, 2.0);
    EXPECT_EQ(b.axial_stiffness, 3e8);
    EXPECT_EQ(b.write_initcond, 1);
    EXPECT_EQ(b.seabed_damping_ratio, 0.7);
    EXPECT_EQ(b.damping_ratio, 0.0);
    EXPECT_EQ(b.apply_wave_forces, 0);

    console.lines.clear();
    const elastic_bar_type& mixed =
        init({"damping_ratio 0.02", "3", "apply_wave_forces 1", "20", "start_pos 1 1 1", "10 10"}, s);
    EXPECT_EQ(console.lines.size(), 3u);
    EXPECT_EQ(mixed.nelem, 3);
    EXPECT_EQ(mixed.mass_per_length, 10.0);  // the third positional line
    EXPECT_EQ(mixed.damping_ratio, 0.02);
    EXPECT_EQ(mixed.apply_wave_forces, 1);
}

// Data the line cannot be built from are refused by init, with the system and the fault named.
TEST_F(Elasticbar, BadDataRefused) {
    struct Case {
        std::vector<std::string> lines;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"nelem 0", "end_pos 1 0 0"}, "*** ERROR *** elasticbar: nelem 0 is not a number of elements (1 or more)"},
        {{"nelem 2", "end_pos 1 0 0", "bottom_prop 0 0 1"},
         "*** ERROR *** elasticbar: the seabed transition depth (second value of bottom_prop) is zero"},
        {{"nelem 2", "start_pos 1 2 3", "end_pos 1 2 3"},
         "*** ERROR *** elasticbar: start_pos and end_pos coincide: the line has no length"},
        {{"nelem 2", "end_pos 1 0 0", "output pos 4"},
         "*** ERROR *** elasticbar: output position of node 4: the nodes are 1 to 3"},
        {{"nelem 2", "end_pos 1 0 0", "output position 0"},
         "*** ERROR *** elasticbar: output position of node 0: the nodes are 1 to 3"},
        {{"nelem 2", "end_pos 1 0 0", "output force 0"},
         "*** ERROR *** elasticbar: output force of element 0: the elements start at 1"},
        {{"nelem 2.5", "end_pos 1 0 0"},
         "*** ERROR *** elasticbar: data line 1 ('nelem 2.5'): cannot read '2.5' as the value asked for"},
        {{"nelem 2", "mass 10"}, "*** ERROR *** elasticbar: data line 2 ('mass 10'): a value is missing"},
        {{"nelem 2", ""}, "*** ERROR *** elasticbar: data line 2 (''): a value is missing"},
        // The program holds the line's matrices dense: 3 nelem + 3 states squared, 8 bytes each.
        {{"nelem 100000", "end_pos 1 0 0"},
         "*** ERROR *** elasticbar: nelem 100000 gives 300003 states, whose matrices hold 90001800009: an array of "
         "that many values (8 bytes each) would exceed the limit of 1 GiB for one array of the model"},
        {{"nelem 715827881", "end_pos 1 0 0"},
         "*** ERROR *** elasticbar: nelem 715827881 gives 2147483646 states, whose matrices hold 4611686009837453312: "
         "an array of that many values (8 bytes each) would exceed the limit of 1 GiB for one array of the model"},
        {{"nelem 2", "end_pos 1 0 0", "bottom_prop 0 -0.05 1"},
         "*** ERROR *** elasticbar: the seabed transition depth (second value of bottom_prop) is negative"},
        {{"nelem 2", "end_pos 1 0 0", "mass 10 8", "bottom_prop 0 1e-310 1"},
         "*** ERROR *** elasticbar: the seabed's stiffness and damping, from the bar's wet weight over the transition "
         "depth of bottom_prop, are not finite numbers"},
    };
    for (const Case& c : cases) {
        Sizes s;
        try {
            init(c.lines, s);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const plugins::plugin_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_TRUE(elasticbar_state().bars.empty());
    // A slash keeps the values after it at their defaults.
    Sizes s;
    EXPECT_EQ(init({"nelem 2", "end_pos 1 0 0", "bottom_prop 5 /"}, s).seabed_transition, 1.0);
}

// The bars' tangent k_geo + k_mat is the derivative of the internal forces: three elements in
// a general position, each stretched by about 1 %, against central differences. The seabed
// stiffness is the derivative of the contact force at a node 0.3 m into the transition zone.
TEST_F(Elasticbar, TangentEqualsTheDerivativeOfTheForces) {
    Line l({"nelem 3", "start_pos 1 -2 3", "end_pos 13 4 -1", "axial_stiff 2e7", "mass 10 10",
            "bottom_prop 1000 1 1", "end"});
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    for (int i = 3; i < 12; ++i) l.q(i) = l.q(i % 3) + 1.01 * (l.q(i) - l.q(i % 3)) + jitter(gen);  // 1 % longer, kinked
    l.update();
    ASSERT_GT(l.b.strain.minCoeff(), 0.0);
    const MatX K = l.b.k_geo.dense() + l.b.k_mat.dense();
    const double h = 1e-6;
    for (int j = 0; j < 12; ++j) {
        const double x = l.q(j);
        l.q(j) = x + h;
        l.update();
        const VecX plus = l.b.f_int;
        l.q(j) = x - h;
        l.update();
        const VecX dfdq = (plus - l.b.f_int) / (2.0 * h);
        l.q(j) = x;
        for (int i = 0; i < 12; ++i) EXPECT_NEAR(K(i, j), dfdq(i), 1e-6 * K.cwiseAbs().maxCoeff()) << i << ", " << j;
    }

    // Seabed: zb 20, b 2; node 1 at z = 18.3, so delta = 0.3; no bar force (EA 0).
    Line s({"nelem 2", "start_pos 0 0 18.3", "end_pos 10 0 18.3", "mass 10 10", "bottom_prop 20 2 1", "end"});
    s.update();
    const double kb = s.b.seabed_stiffness;
    EXPECT_NEAR(s.b.k_mat(2, 2), kb * 0.3 / 2.0, 1e-12 * kb);  // kb delta / b, one bar
    EXPECT_NEAR(s.b.k_mat(5, 5), 2.0 * kb * 0.3 / 2.0, 1e-12 * kb);  // an inner node: both bars
    const double k_seabed = s.b.k_mat(2, 2);
    s.q(2) = 18.3 + h;
    s.update();
    const double plus = s.b.f_seabed(2);
    s.q(2) = 18.3 - h;
    s.update();
    EXPECT_NEAR(k_seabed, -(plus - s.b.f_seabed(2)) / (2.0 * h), 1e-7 * kb);
    // A node at zb - b exactly, or above it: nothing.
    s.q(2) = 18.0;
    s.update();
    EXPECT_EQ(s.b.f_seabed(2), 0.0);
    EXPECT_EQ(s.b.k_mat(2, 2), 0.0);
    EXPECT_EQ(s.b.c_seabed(2, 2), 0.0);
}

// The stiffness of the end pressures B z t (node e) and -B z t (node e + 1) of an inclined
// line is their derivative (the normal buoyancy has none, as the model states).
TEST_F(Elasticbar, EndPressureStiffness) {
    Line l({"nelem 2", "start_pos 0 0 20", "end_pos 8 3 26", "mass 60 40", "axial_stiff 1e5", "bottom_prop 1000 1 1",
            "end"});
    l.q(4) += 0.4;  // a kink
    const double B = 9.81 * 20.0, h = 1e-6;
    auto pressures = [&] {
        VecX p = VecX::Zero(9);
        for (int e = 0; e < 2; ++e) {
            const Vec3 d = l.node(e + 2) - l.node(e + 1);
            const Vec3 t = d.normalized();
            p.segment<3>(3 * e) += B * l.node(e + 1)(2) * t;
            p.segment<3>(3 * e + 3) -= B * l.node(e + 2)(2) * t;
        }
        return p;
    };
    l.update();
    const MatX K = l.b.k_buoy.dense();
    for (int j = 0; j < 9; ++j) {
        const double x = l.q(j);
        l.q(j) = x + h;
        const VecX plus = pressures();
        l.q(j) = x - h;
        const VecX dp = (plus - pressures()) / (2.0 * h);
        l.q(j) = x;
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(K(i, j), -dp(i), 1e-6 * K.cwiseAbs().maxCoeff()) << i << ", " << j;
    }
}

// A chain of 20 bars of 5 m (10 kg/m, EA 1e8 N, no buoyancy) hung between (0, 0, 0) and
// (80, 0, 0), solved by Newton on KEFF and QRES with the end nodes held. The discrete chain
// of 20 inextensible links with half a link's weight at each node: link i carries the shear
// V_i = (10.5 - i) w (w = 490.5 N) at the horizontal tension H, tan(th_i) = V_i / H, and the
// span 2 * sum 5 cos(th_i) = 80 gives H = 3315.546 N and a mid-span sag sum 5 sin(th_i) =
// 26.5792 m. (The continuous catenary of 100 m over 80 m: 26.544 m and 3317.8 N.)
TEST_F(Elasticbar, StaticCatenaryAgainstTheDiscreteChain) {
    Line l({"nelem 20", "start_pos 0 0 0", "end_pos 100 0 0", "mass 10 10", "axial_stiff 1e8", "bottom_prop 1e4 1 1",
            "end"});
    // Start from a parabola over 80 m of about the right length.
    for (int k = 1; k <= 21; ++k) {
        const double s = (k - 1) / 20.0;
        l.q.segment<3>(3 * k - 3) = Vec3(80.0 * s, 0.0, 4.0 * 28.0 * s * (1.0 - s));
    }
    const int n = 57;  // the inner nodes 2 .. 20
    for (int it = 0; it < 50; ++it) {
        const VecX r = l.residual().segment(3, n);
        if (r.norm() < 1e-6) break;
        const VecX dq = l.K.block(3, 3, n, n).lu().solve(-r);
        l.q.segment(3, n) += dq;
    }
    ASSERT_LT(l.residual().segment(3, n).norm(), 1e-6);
    EXPECT_NEAR(l.node(11)(2), 26.5792, 0.001 * 26.5792);
    EXPECT_NEAR(l.node(11)(0), 40.0, 1e-9);
    const double H = -l.b.f_int(0);  // the pull of bar 1 on node 1 along x
    EXPECT_NEAR(H, 3315.546, 0.001 * 3315.5);
    // The first bar carries sqrt(H^2 + (9.5 w)^2), a middle one sqrt(H^2 + (w / 2)^2).
    EXPECT_NEAR(l.b.axial_force(0), 5718.9, 0.001 * 5718.9);
    EXPECT_NEAR(l.b.axial_force(9), 3324.6, 0.001 * 3324.6);
}

// A horizontal, unstretched line at rest on z = zb: contact W at inner nodes and W / 2 at the
// ends balances the wet weight (up to 9.81 against its single-precision value); the end
// pressures leave B zb t at node 1 and -B zb t at the last node; the normal buoyancy is
// -B L0 / 2 per bar end.
TEST_F(Elasticbar, LineAtRestOnTheSeabed) {
    Line l({"nelem 4", "start_pos 0 0 30", "end_pos 40 0 30", "mass 60 50", "axial_stiff 1e6", "bottom_prop 30 1 1",
            "end"});
    const VecX& r = l.residual();
    const double W = double(9.81f) * 50.0 * 10.0, B = 9.81 * 10.0;
    for (int k = 1; k <= 5; ++k) {
        const bool end = k == 1 || k == 5;
        EXPECT_NEAR(l.b.f_seabed(3 * k - 1), end ? -W / 2 : -W, 1e-9 * W) << k;
        EXPECT_EQ(l.b.f_int.segment<3>(3 * k - 3), Vec3::Zero());
        EXPECT_NEAR(l.b.f_buoy(3 * k - 3), k == 1 ? B * 30.0 : k == 5 ? -B * 30.0 : 0.0, 1e-9 * B * 30.0) << k;
        EXPECT_NEAR(l.b.f_buoy(3 * k - 1), end ? -B * 5.0 : -B * 10.0, 1e-9 * B) << k;
        // z balance: gravity 9.81 m1 L0 - buoyancy B L0 - contact W (per inner node).
        EXPECT_NEAR(r(3 * k - 1), 0.0, 1e-5 * W) << k;
    }
    EXPECT_EQ(l.b.c_seabed(2, 2), l.b.seabed_damping);  // delta = b: the full damping

    // The middle node halfway into the transition zone (delta = b / 2), sinking at 0.2 m/s:
    // each of its two bars pushes it up by kb delta^2 / (2 b) + cb (delta / b) z'.
    l.q(8) = 29.5;
    l.qd(8) = 0.2;
    l.update();
    const double kb = l.b.seabed_stiffness, cb = l.b.seabed_damping;
    EXPECT_NEAR(l.b.f_seabed(8), -2.0 * (0.5 * kb * 0.25 + cb * 0.5 * 0.2), 1e-9 * kb);
    EXPECT_NEAR(l.b.c_seabed(8, 8), cb, 1e-12 * cb);
}

// Drag and inertia of a line along y at rest in a uniform flow: per length
// (c1 |u_n| u_n + c2 |u_t| u_t + c3 a_n); the consistent lumping adds up to L times it. With
// the flow (2, 0, 0) and c1 = 3: (12 L, 0, 0). Without apply_wave_forces 1 the water is still;
// with all coefficients 0 it is never asked for.
TEST_F(Elasticbar, DragAndInertiaInAUniformFlow) {
    struct Case {
        const char* coefficients;
        const char* apply;
        Vec3 u, a;
        Vec3 per_length;
        int requests;
    };
    const Case cases[] = {
        {"3 0 0", "1", {2, 0, 0}, {0, 0, 0}, {12, 0, 0}, 6},
        {"3 0.4 2", "1", {2, 1, 0}, {0, 0, 0.5}, {12, 0.4, 1}, 6},
        {"3 0.4 2", "0", {2, 1, 0}, {0, 0, 0.5}, {0, 0, 0}, 0},
        {"0 0 0", "1", {2, 1, 0}, {0, 0, 0.5}, {0, 0, 0}, 0},
        {"-1 0 1", "1", {2, 0, 0}, {0, 0, 0}, {-4, 0, 0}, 6},  // a negative coefficient counts
    };
    for (const Case& c : cases) {
        reset_elasticbar_state();
        water = Water{c.u, c.a, 0};
        Line l({"nelem 5", "start_pos 0 0 5", "end_pos 0 50 5", std::string("cl_cd_cm ") + c.coefficients,
                std::string("apply_wave_forces ") + c.apply, "bottom_prop 1000 1 1", "end"});
        l.update(3.0);
        Vec3 sum = Vec3::Zero();
        for (int k = 1; k <= 6; ++k) sum += l.b.f_hydro.segment<3>(3 * k - 3);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(sum(i), 50.0 * c.per_length(i), 1e-12 * 600.0) << c.coefficients;
        EXPECT_EQ(water.calls, c.requests) << c.coefficients;
    }
    // The added mass: c3 on the normal acceleration, none along the line.
    reset_elasticbar_state();
    Line l({"nelem 5", "start_pos 0 0 5", "end_pos 0 50 5", "cl_cd_cm 0 0 2", "bottom_prop 1000 1 1", "end"});
    l.update();
    VecX ax = VecX::Zero(18), ay = VecX::Zero(18);
    for (int k = 0; k < 6; ++k) {
        ax(3 * k) = 1.0;
        ay(3 * k + 1) = 1.0;
    }
    EXPECT_NEAR((l.b.m_added.dense() * ax).sum(), 2.0 * 50.0, 1e-12);
    EXPECT_NEAR((l.b.m_added.dense() * ay).norm(), 0.0, 1e-12);
}

// Buoyancy of an inclined straight line: the displaced weight, -9.81 (m1 - m2) l along z,
// whatever the depth; none with m1 = m2.
TEST_F(Elasticbar, BuoyancyIsTheDisplacedWeight) {
    Line l({"nelem 3", "start_pos 2 -1 40", "end_pos 14 7 21", "mass 45 25", "axial_stiff 1e6", "bottom_prop 1000 1 1",
            "end"});
    l.update();
    Vec3 sum = Vec3::Zero();
    for (int k = 1; k <= 4; ++k) sum += l.b.f_buoy.segment<3>(3 * k - 3);
    const double length = std::sqrt(12.0 * 12.0 + 8.0 * 8.0 + 19.0 * 19.0);
    EXPECT_NEAR(sum(0), 0.0, 1e-9);
    EXPECT_NEAR(sum(1), 0.0, 1e-9);
    EXPECT_NEAR(sum(2), -9.81 * 20.0 * length, 1e-9 * 9.81 * 20.0 * length);

    Line same({"nelem 3", "start_pos 2 -1 40", "end_pos 14 7 21", "mass 45 45", "bottom_prop 1000 1 1", "end"});
    same.update();
    EXPECT_EQ(same.b.f_buoy.norm() + same.b.k_buoy.v.norm(), 0.0);
}

// QRES owes nothing to what the array held; an unstretched line at rest without mass and off
// the seabed has none. The rates enter through M and C: M a + C v.
TEST_F(Elasticbar, ResidualOfTheRates) {
    Line l({"nelem 3", "start_pos 0 0 0", "end_pos 0 9 12", "mass 0 0", "axial_stiff 1e6", "damping_ratio 0.1",
            "bottom_prop 1000 1 1", "end"});
    l.res.setConstant(123.0);
    EXPECT_EQ(l.residual(), VecX::Zero(12));

    Line m({"nelem 3", "start_pos 0 0 0", "end_pos 0 9 12", "mass 4 4", "axial_stiff 1e6", "damping_ratio 0.1",
            "bottom_prop 1000 1 1", "end"});
    for (int i = 0; i < 12; ++i) {
        m.qd(i) = 0.1 * i - 0.3;
        m.qdd(i) = 0.2 * (i % 4);
    }
    m.res.setConstant(-5.0);
    const VecX r = m.residual();
    const VecX expected = m.M * m.qdd + m.C * m.qd - m.b.f_grav;
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(r(i), expected(i), 1e-9) << i;
    EXPECT_GT(m.C.norm(), 0.0);
}

// The three matrices are written whole over whatever the program's arrays held (here NaN):
// finite in the blocks of a node and its neighbours, zero between nodes two or more apart,
// with every part of the model on (stretched bars, damping, seabed, drag, buoyancy); later
// updates into the same arrays keep them whole.
TEST_F(Elasticbar, MatricesWrittenWholeOverWhatTheArraysHeld) {
    Line l({"nelem 4", "start_pos 0 0 29.5", "end_pos 40 5 20", "mass 60 50", "axial_stiff 1e6", "damping_ratio 0.1",
            "cl_cd_cm 3 0.4 2", "bottom_prop 30 1 1", "end"});
    for (int i = 3; i < 15; ++i) l.q(i) *= 1.01;
    for (MatX* m : {&l.M, &l.C, &l.K}) m->setConstant(NAN);
    l.update();
    for (const MatX* m : {&l.M, &l.C, &l.K})
        for (int j = 0; j < 15; ++j)
            for (int i = 0; i < 15; ++i) {
                ASSERT_TRUE(std::isfinite((*m)(i, j))) << i << ", " << j;
                if (std::abs(i / 3 - j / 3) > 1) {
                    EXPECT_EQ((*m)(i, j), 0.0) << i << ", " << j;
                }
            }
    EXPECT_NE(l.K(14, 11), 0.0);  // the last bar's coupling is written
    EXPECT_NE(l.M(0, 3), 0.0);

    // The line moves: an update into the same arrays leaves them as an update into fresh ones
    // (written whole) makes them.
    for (int i = 3; i < 15; ++i) l.q(i) += 0.05 * i;
    l.update();
    MatX fresh[3];
    for (MatX& m : fresh) m = MatX::Constant(15, 15, NAN);
    ELASTICBAR_UPDATE(l.b, 0.0, fresh[0].data(), fresh[1].data(), fresh[2].data());
    EXPECT_EQ(fresh[0], l.M);
    EXPECT_EQ(fresh[1], l.C);
    EXPECT_EQ(fresh[2], l.K);
}

// Placement, gravity, output channels and visual values.
TEST_F(Elasticbar, PlacementOutputAndVisualValues) {
    Line v({"nelem 4", "start_pos 0 0 0", "end_pos 0 0 100", "mass 12 10", "bottom_prop 1000 1 1", "end"});
    EXPECT_EQ(v.b.elem_length, 25.0);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(v.node(k), Vec3(0, 0, 25.0 * (k - 1))) << k;
        const bool end = k == 1 || k == 5;
        EXPECT_DOUBLE_EQ(v.b.f_grav(3 * k - 1), 9.81 * 12.0 * (end ? 12.5 : 25.0)) << k;
    }
    EXPECT_EQ(v.qd + v.qdd, VecX::Zero(15));

    Line two({"nelem 2", "start_pos 1 2 3", "end_pos 1 2 23", "axial_stiff 100", "bottom_prop 1000 1 1", "end"});
    two.q(8) = 25.0;  // bar 2 stretched
    two.update();
    std::vector<double> out(12, -1.0);
    ELASTICBAR_OUTPUT(two.b, out.data());
    const double N1 = 0.0, N2 = 100.0 * 0.5 * (12.0 * 12.0 - 100.0) / 100.0;
    EXPECT_EQ(out, (std::vector<double>{1, 2, 3, N1, 1, 2, 13, N1, 1, 2, 25, N2}));

    Line asked({"nelem 2", "start_pos 1 2 3", "end_pos 1 2 23", "axial_stiff 100", "output force 7", "output what 1",
                "output pos 3", "bottom_prop 1000 1 1", "end"});
    asked.q(8) = 25.0;
    asked.update();
    std::vector<double> four(4, -1.0);
    ELASTICBAR_OUTPUT(asked.b, four.data());
    EXPECT_EQ(four, (std::vector<double>{N2, 1, 2, 25}));

    reset_elasticbar_state();
    Line ten(along_x(10));
    std::vector<double> values(33, -1.0);
    ELASTICBAR_VISUAL(ten.b, 2, values.data());
    EXPECT_EQ(values[0], 10.0);
    EXPECT_EQ(values[1], -1.0);
    ten.q(31) = 0.5;
    ELASTICBAR_VISUAL(ten.b, 1, values.data());
    EXPECT_EQ(Eigen::Map<VecX>(values.data(), 33), ten.q);
}

namespace {

struct GlRecord {
    std::vector<float> widths;
    std::vector<unsigned> begins;
    int ends = 0;
    std::vector<Vec3> vertices;
};
GlRecord gl_record;

}  // namespace

// The viewer's start keeps the count of the header value; its drawing is one strip of width 4
// through the nodes with a 1 m tick along +z at each.
TEST_F(Elasticbar, ViewerDrawsTheLineWithTicks) {
    plugins::gl_call_table& gl = plugins::gl_calls();
    gl_record = GlRecord{};
    gl.LineWidth = [](float w) { gl_record.widths.push_back(w); };
    gl.Begin = [](unsigned m) { gl_record.begins.push_back(m); };
    gl.End = [] { ++gl_record.ends; };
    gl.Vertex3d = [](double x, double y, double z) { gl_record.vertices.emplace_back(x, y, z); };
    const double header = 2.0;
    const elastic_bar_viewer_type& viewer = ELASTICBAR_VIEWER_START(&header);
    EXPECT_EQ(viewer.count, 2);
    const double nodes[9] = {0, 0, 0, 1, 2, 3, 4, 5, 6};
    ELASTICBAR_DRAW(viewer, nodes);
    plugins::reset_gl_calls();
    EXPECT_EQ(gl_record.widths, std::vector<float>{4.0f});
    EXPECT_EQ(gl_record.begins, std::vector<unsigned>{plugins::GL_LINE_STRIP_MODE});
    EXPECT_EQ(gl_record.ends, 1);
    ASSERT_EQ(gl_record.vertices.size(), 9u);
    for (int k = 0; k < 3; ++k) {
        const Vec3 p(nodes[3 * k], nodes[3 * k + 1], nodes[3 * k + 2]);
        EXPECT_EQ(gl_record.vertices[3 * k], p);
        EXPECT_EQ(gl_record.vertices[3 * k + 1], p + Vec3(0, 0, 1));
        EXPECT_EQ(gl_record.vertices[3 * k + 2], p);
    }
}

// Exit with the write switch stores the final positions; the next run with the read switch
// starts there at rest, the reference length still |end_pos - start_pos| / nelem.
TEST_F(Elasticbar, FinalPositionsStartTheNextRun) {
    VecX final;
    {
        Line l(along_x(3, {"read_write_initcond 0 1"}));
        l.q(5) = 4.5;
        l.q(9) = 31.0;
        final = l.q;
        ELASTICBAR_EXIT(l.b);
    }
    reset_initcond_file_state();
    reset_elasticbar_state();
    Line next(along_x(3, {"read_write_initcond 1 0"}));
    EXPECT_EQ(next.q, final);
    EXPECT_EQ(next.qd + next.qdd, VecX::Zero(12));
    EXPECT_EQ(next.b.elem_length, 10.0);
    // Without the read switch the file is not read: the line is straight again.
    reset_initcond_file_state();
    Line fresh(along_x(3));
    EXPECT_EQ(fresh.q(9), 30.0);
}

// A stored group whose nodes lie so far apart that a bar's length is no number is refused,
// naming the file, the group and the nodes. A file with a group more than the model reads (of
// a model with a buoy more) gives its first group, and the first update says the file holds
// more than was read.
TEST_F(Elasticbar, StoredPositionsThatMakeNoLineAndFilesOfAnotherModel) {
    CapturedConsole console;
    std::ofstream(INITCOND_FILE_NAME) << " 0 0 0 10 0 0 1e200 0\n 0 30 0 0\n";
    try {
        Line l(along_x(3, {"read_write_initcond 1 0"}));
        ADD_FAILURE() << "accepted";
    } catch (const plugins::plugin_error& e) {
        EXPECT_STREQ(e.what(), "*** ERROR *** Tethrin_init.dat, group 1 of 12 values: elasticbar nodes 2 and 3 lie too "
                               "far apart: the length of their bar is not a finite number");
    }
    reset_initcond_file_state();
    reset_elasticbar_state();
    std::ofstream(INITCOND_FILE_NAME) << " 0 0 0 10 0\n 0 20 0 0 30\n 0 0\n 5 5 5\n";
    Line l(along_x(3, {"read_write_initcond 1 0"}));
    EXPECT_EQ(l.node(4), Vec3(30, 0, 0));
    EXPECT_TRUE(console.lines.empty());
    l.update();
    l.update();
    EXPECT_EQ(console.lines, std::vector<std::string>{
                                 "*** WARNING *** Tethrin_init.dat holds more values than the 1 group its systems "
                                 "read, from line 4 on: it was written by another model or with other read switches"});
}
