// The constraint libraries of the wave-body library: a body tied to a wave body (equations by
// hand, gradients against finite differences), the forced displacement of an external system,
// separate records, and what is refused at binding.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/rotations.hpp"
#include "plugin_test_support.hpp"
#include "plugins/pelagor/pelagor_constraints.hpp"
#include "plugins/pelagor/pelagor_motion.hpp"
#include "wave_body_fixture.hpp"

using namespace ardvane;
using namespace ardvane::pelagor;
using namespace pelagor_test;

namespace {

std::string user_text(const std::string& t) { return t + std::string(256 - t.size(), ' '); }

// A body of the program as a constraint sees it: coordinates (origin, rotation, then nodes),
// orientation matrix and gradient block.
struct ProgramBody {
    std::vector<double> Q;
    Mat3 A = Mat3::Identity();
    std::vector<double> grad;
    explicit ProgramBody(int ndof, int neq) : Q(static_cast<std::size_t>(ndof), 0.0), grad(Q.size() * neq, 0.0) {}
    double g(int row, int eq) const { return grad[static_cast<std::size_t>((row - 1) + (eq - 1) * static_cast<int>(Q.size()))]; }
};

// A wave body with the program's arrays of its states, and its gradient block.
struct WaveBodySystem {
    pelagor_body_type& b;
    std::array<double, 6> q{}, qd{}, qdd{};
    std::vector<double> grad;
    void* instance;
    WaveBodySystem(const std::vector<std::string>& lines, int neq)
        : b(init_body(lines)), grad(6 * static_cast<std::size_t>(neq), 0.0), instance(&b) {
        PELAGOR_INITCOND(b, q.data(), qd.data(), qdd.data());
    }
    double g(int row, int eq) const { return grad[static_cast<std::size_t>((row - 1) + (eq - 1) * 6)]; }
};

// One constraint of a kind bound as the program binds it: the header call, then its
// participants.
struct Binding {
    void (*init)(const plugins::cstr_init_args&);
    void* slot = nullptr;
    std::vector<double> GEQ;
    double scratch = 0.0;
    std::string text;
    Binding(void (*init_proc)(const plugins::cstr_init_args&), int neq, int nbodies, int nesys, const std::string& t)
        : init(init_proc), GEQ(static_cast<std::size_t>(neq), -7.0), text(user_text(t)) {
        double a3 = neq, a4 = nbodies, a5 = nesys;
        init({&slot, 0, &a3, &a4, &a5, GEQ.data(), &scratch, text.data(), 256});
    }
    void body(int index, ProgramBody& b, int node = 1) {
        double n = static_cast<double>(b.Q.size()), nd = node;
        init({&slot, index, &n, b.Q.data(), b.A.data(), &nd, b.grad.data(), text.data(), 256});
    }
    void system(int index, void** instance, double* state, int ndof, double* grad) {
        double n = ndof, node = 1;
        init({instance, index, &n, state, &node, grad, &scratch, text.data(), 256});
    }
};

class PelagorConstraints : public ::testing::Test {
protected:
    plugin_test::ScratchDir dir;
    plugin_test::InDir in{dir.dir()};
    void SetUp() override {
        reset_pelagor_state();
        reset_pelagor_constraint_state();
        use_fake_host(0.01);
        write_wamit("wb", "", {}, {});
    }
    const std::vector<std::string> lines = {"wamit_file wb", "time_step 0.01", "mass 100"};
};

Mat3 skew(const Vec3& v) { return core::ASYM(v); }

}  // namespace

// By hand: with r = 0 the position equations are the body origin minus M q_w, with no
// dependence on the body's rotation; a body origin at M q_w satisfies them; right after
// binding the orientation equations are zero, and a small turn alpha of the body about global
// x shows in the first of them. Two ties keep separate records.
TEST_F(PelagorConstraints, TieByHand) {
    WaveBodySystem wave(lines, 6);
    ProgramBody body(12, 6);
    body.A = core::rot_z(0.4) * core::rot_x(-0.2);
    wave.b.AMAT = core::rot_y(0.3);
    Binding tie(CSTR_QV2_PELAGOR_INIT, 6, 1, 1, "0 0 0");
    tie.body(1, body, 3);
    tie.system(-1, &wave.instance, wave.q.data(), 6, wave.grad.data());
    CSTR_QV2_PELAGOR_UPDATE(&tie.slot, 0.0);
    for (int e = 4; e <= 6; ++e) EXPECT_NEAR(tie.GEQ[static_cast<std::size_t>(e - 1)], 0.0, 1e-15) << e;

    wave.q = {1, 2, 3, 0, 0, 0};
    body.Q[0] = -2;
    body.Q[1] = -1;
    body.Q[2] = -3;
    CSTR_QV2_PELAGOR_UPDATE(&tie.slot, 0.0);
    for (int e = 1; e <= 3; ++e) EXPECT_EQ(tie.GEQ[static_cast<std::size_t>(e - 1)], 0.0) << e;
    body.Q[0] = 0.5;
    CSTR_QV2_PELAGOR_UPDATE(&tie.slot, 0.0);
    EXPECT_EQ(tie.GEQ[0], 2.5);
    for (int e = 1; e <= 3; ++e)
        for (int j = 4; j <= 6; ++j) EXPECT_EQ(body.g(j, e), 0.0);

    // A second tie, aligned with the global axes at binding, then its body turned about
    // global x; the first keeps its own record.
    ProgramBody level(6, 6);
    wave.b.AMAT = Mat3::Identity();
    Binding aligned(CSTR_QV2_PELAGOR_INIT, 6, 1, 1, "1.5 -2 0.5");
    aligned.body(1, level);
    aligned.system(-1, &wave.instance, wave.q.data(), 6, wave.grad.data());
    const double alpha = 1e-3;
    level.A = core::rot_x(alpha);
    CSTR_QV2_PELAGOR_UPDATE(&aligned.slot, 0.0);
    EXPECT_NEAR(aligned.GEQ[3], alpha, alpha * alpha);
    EXPECT_LT(std::abs(aligned.GEQ[4]), alpha * alpha);
    EXPECT_LT(std::abs(aligned.GEQ[5]), alpha * alpha);
    CSTR_QV2_PELAGOR_UPDATE(&tie.slot, 0.0);
    EXPECT_EQ(tie.GEQ[0], 2.5);
    EXPECT_EQ(pelagor_constraint_state().qv2.records.size(), 2u);
}

// The gradient blocks against one-sided differences of the equations: positions moved
// directly, rotations of either body as A (I + skew(h e_j)); rows beyond the six of the body
// stay zero.
TEST_F(PelagorConstraints, GradientsAgainstDifferences) {
    WaveBodySystem wave(lines, 6);
    wave.q = {0.3, -1.2, 2.0, 0, 0, 0};
    wave.b.AMAT = core::rot_z(0.7) * core::rot_y(-0.4);
    ProgramBody body(12, 6);
    body.A = core::rot_x(0.9) * core::rot_z(-0.3);
    body.Q = {4, 5, 6, 0, 0, 0, 1, 1, 1, 0, 0, 0};
    Binding tie(CSTR_QV2_PELAGOR_INIT, 6, 1, 1, "0.8 -1.1 2.4");
    tie.body(1, body);
    tie.system(-1, &wave.instance, wave.q.data(), 6, wave.grad.data());
    // Both bodies turned on after binding, so that the orientation equations are not at zero.
    body.A = body.A * core::rot_y(0.2);
    wave.b.AMAT = wave.b.AMAT * core::rot_x(-0.15);
    CSTR_QV2_PELAGOR_UPDATE(&tie.slot, 0.0);
    const std::vector<double> g0 = tie.GEQ, body_grad = body.grad, wave_grad = wave.grad;
    const double h = 1e-6;
    auto check = [&](const std::vector<double>& grad, int ndof, int row, const char* who) {
        const std::vector<double> geq = tie.GEQ;
        for (int e = 1; e <= 6; ++e) {
            const double fd = (geq[static_cast<std::size_t>(e - 1)] - g0[static_cast<std::size_t>(e - 1)]) / h;
            const double an = grad[static_cast<std::size_t>((row - 1) + (e - 1) * ndof)];
            EXPECT_NEAR(an, fd, 1e-6 * std::max(1.0, std::abs(an)) + 2e-6) << who << " row " << row << " eq " << e;
        }
    };
    for (int row = 1; row <= 6; ++row) {
        const Mat3 A = body.A;
        const double q = body.Q[static_cast<std::size_t>(row - 1)];
        if (row <= 3)
            body.Q[static_cast<std::size_t>(row - 1)] += h;
        else
            body.A = A * (Mat3::Identity() + skew(h * Vec3::Unit(row - 4)));
        CSTR_QV2_PELAGOR_UPDATE(&tie.slot, 0.0);
        check(body_grad, 12, row, "body");
        body.A = A;
        body.Q[static_cast<std::size_t>(row - 1)] = q;

        const Mat3 W = wave.b.AMAT;
        const double qw = wave.q[static_cast<std::size_t>(row - 1)];
        if (row <= 3)
            wave.q[static_cast<std::size_t>(row - 1)] += h;
        else
            wave.b.AMAT = W * (Mat3::Identity() + skew(h * Vec3::Unit(row - 4)));
        CSTR_QV2_PELAGOR_UPDATE(&tie.slot, 0.0);
        check(wave_grad, 6, row, "wave body");
        wave.b.AMAT = W;
        wave.q[static_cast<std::size_t>(row - 1)] = qw;
    }
    for (int row = 7; row <= 12; ++row)
        for (int e = 1; e <= 6; ++e) EXPECT_EQ(body.g(row, e), 0.0);
}

// State 3 moved by 2 sin(2 pi 0.5 t + 90 deg): q(3) - 2 at t = 0 and q(3) + 2 at t = 1 s; the
// other states held at zero, one unit gradient each. Amplitude 0 holds all; neq 1 only the
// first; a second constraint keeps its own record; a body participant is ignored.
TEST_F(PelagorConstraints, ForcedDisplacement) {
    std::array<double, 8> q = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    std::vector<double> grad(8 * 6, -1.0), grad1(8, -1.0);
    ProgramBody ignored(6, 6);
    void* instance = nullptr;
    Binding forced(CSTR_PELAGOR_FORCED_DISP_INIT, 6, 1, 1, "3 2 0.5 90");
    forced.body(1, ignored);
    forced.system(-1, &instance, q.data(), 8, grad.data());
    Binding first(CSTR_PELAGOR_FORCED_DISP_INIT, 1, 0, 1, "1 0.5 2 0");
    first.system(-1, &instance, q.data(), 8, grad1.data());
    for (double t : {0.0, 1.0}) {
        CSTR_PELAGOR_FORCED_DISP_UPDATE(&forced.slot, t);
        for (int e = 1; e <= 6; ++e) {
            const double expected = e == 3 ? q[2] - 2.0 * std::cos(PI * t) : q[static_cast<std::size_t>(e - 1)];
            EXPECT_NEAR(forced.GEQ[static_cast<std::size_t>(e - 1)], expected, 1e-12) << e;
            for (int row = 1; row <= 8; ++row)
                EXPECT_EQ(grad[static_cast<std::size_t>((row - 1) + (e - 1) * 8)], row == e ? 1.0 : 0.0);
        }
    }
    EXPECT_EQ(ignored.grad, std::vector<double>(36, 0.0));
    CSTR_PELAGOR_FORCED_DISP_UPDATE(&first.slot, 0.125);
    EXPECT_NEAR(first.GEQ[0], q[0] - 0.5 * std::sin(2 * PI * 2 * 0.125), 1e-15);
    EXPECT_EQ(grad1, (std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0}));
    CSTR_PELAGOR_FORCED_DISP_UPDATE(&forced.slot, 0.0);  // its own record still
    EXPECT_NEAR(forced.GEQ[2], q[2] - 2.0, 1e-12);
    Binding still(CSTR_PELAGOR_FORCED_DISP_INIT, 6, 0, 1, "2 0 1 0");
    still.system(-1, &instance, q.data(), 8, grad.data());
    CSTR_PELAGOR_FORCED_DISP_UPDATE(&still.slot, 0.3);
    for (int e = 1; e <= 6; ++e) EXPECT_EQ(still.GEQ[static_cast<std::size_t>(e - 1)], q[static_cast<std::size_t>(e - 1)]);
    EXPECT_EQ(pelagor_constraint_state().forced.records.size(), 3u);
}

// What binding refuses, each with its message; a participant announced by the counts and never
// bound, at the first update.
TEST_F(PelagorConstraints, Refusals) {
    WaveBodySystem wave(lines, 6);
    std::array<double, 6> q{};
    std::vector<double> grad(36, 0.0);
    void* other = &q;  // an external system of another library
    const struct {
        const char* what;
        std::function<void()> bind;
        const char* message;
    } cases[] = {
        {"neq 5", [] { Binding(CSTR_QV2_PELAGOR_INIT, 5, 1, 1, "0 0 0"); },
         "*** ERROR *** cstr_qv2_pelagor: neq 5 given, the constraint has 6 equations"},
        {"two bodies", [] { Binding(CSTR_QV2_PELAGOR_INIT, 6, 2, 1, "0 0 0"); },
         "*** ERROR *** cstr_qv2_pelagor: one body and one wave body are tied (nbodies 2, nesys 1 given)"},
        {"text", [] { Binding(CSTR_QV2_PELAGOR_INIT, 6, 1, 1, "0 x 0"); },
         "*** ERROR *** cstr_qv2_pelagor: user text '0 x 0': cannot read 'x' as the value asked for"},
        {"short body",
         [] {
             ProgramBody b(3, 6);
             Binding(CSTR_QV2_PELAGOR_INIT, 6, 1, 1, "0 0 0").body(1, b);
         },
         "*** ERROR *** cstr_qv2_pelagor: the body has 3 coordinates, six are needed"},
        {"not a wave body",
         [&] {
             ProgramBody b(6, 6);
             Binding tie(CSTR_QV2_PELAGOR_INIT, 6, 1, 1, "0 0 0");
             tie.body(1, b);
             tie.system(-1, &other, q.data(), 6, grad.data());
         },
         "*** ERROR *** cstr_qv2_pelagor: the external system is not a wave body of this library"},
        {"announced, never bound",
         [] {
             Binding tie(CSTR_QV2_PELAGOR_INIT, 6, 1, 1, "0 0 0");
             CSTR_QV2_PELAGOR_UPDATE(&tie.slot, 0.0);
         },
         "*** ERROR *** cstr_qv2_pelagor: the body or the wave body was never bound"},
        {"k beyond neq", [] { Binding(CSTR_PELAGOR_FORCED_DISP_INIT, 2, 0, 1, "3 1 1 0"); },
         "*** ERROR *** cstr_pelagor_forced_disp: the moved state 3 is not among the 2 held ones"},
        {"k text", [] { Binding(CSTR_PELAGOR_FORCED_DISP_INIT, 2, 0, 1, "1.5 1 1 0"); },
         "*** ERROR *** cstr_pelagor_forced_disp: user text '1.5 1 1 0': cannot read '1.5' as the value asked for"},
        {"neq beyond the states",
         [&] { Binding(CSTR_PELAGOR_FORCED_DISP_INIT, 7, 0, 1, "1 1 1 0").system(-1, &other, q.data(), 6, grad.data()); },
         "*** ERROR *** cstr_pelagor_forced_disp: neq 7 exceeds the system's 6 states"},
        {"no system", [] { Binding(CSTR_PELAGOR_FORCED_DISP_INIT, 1, 0, 0, "1 1 1 0"); },
         "*** ERROR *** cstr_pelagor_forced_disp: an external system is moved (nesys 0 given)"},
        {"system announced, never bound",
         [] {
             Binding forced(CSTR_PELAGOR_FORCED_DISP_INIT, 1, 0, 1, "1 1 1 0");
             CSTR_PELAGOR_FORCED_DISP_UPDATE(&forced.slot, 0.0);
         },
         "*** ERROR *** cstr_pelagor_forced_disp: no external system was bound"},
    };
    for (const auto& c : cases) {
        reset_pelagor_constraint_state();
        expect_refused(c.bind, c.message, c.what);
    }
}
