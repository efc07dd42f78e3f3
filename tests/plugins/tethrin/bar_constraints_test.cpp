// The bar constraints of the mooring library: every gradient block against finite
// differences, hand values of each kind's equations, separate records, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "core/rotations.hpp"
#include "plugin_test_support.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/tethrin/bar_constraints.hpp"

using namespace ardvane;
using namespace ardvane::tethrin;
using plugin_test::CapturedConsole;
using plugin_test::InDir;
using plugin_test::ScratchDir;

namespace {

using init_fn = void (*)(const plugins::cstr_init_args&);
using update_fn = void (*)(void*, double);

// The program's side of one library constraint: its equation array and slot, and per
// participant the arrays it hands over (bodies first, then external systems).
struct Constraint {
    struct Body {
        VecX Q;
        Mat3 A;
        int node;
        VecX grad;
    };
    struct Esys {
        VecX state;
        int node;
        VecX grad;
        void* instance = nullptr;  // the instance area: the system's record
    };
    init_fn init;
    update_fn update;
    int neq;
    std::string text;
    VecX GEQ;
    void* slot = nullptr;
    double scratch = 0.0;
    std::deque<Body> bodies;
    std::deque<Esys> systems;

    Constraint(init_fn i, update_fn u, int n, const std::string& user)
        : init(i), update(u), neq(n), text(user + std::string(256 - user.size(), ' ')), GEQ(VecX::Zero(n)) {}

    Body& body(int ndof, int node, const Mat3& A = Mat3::Identity()) {
        Body& b = bodies.emplace_back(Body{VecX::Zero(ndof), A, node, VecX::Constant(ndof * neq, 9.0)});
        for (int i = 0; i < ndof; ++i) b.Q(i) = 0.3 * std::sin(1.0 + 1.7 * i) + (i % 6 < 3 ? 2.0 : 0.0);
        return b;
    }
    Esys& bar(int nodes, int node) {
        Esys& e = systems.emplace_back(Esys{VecX::Zero(3 * nodes), node, VecX::Constant(3 * nodes * neq, 9.0)});
        for (int i = 0; i < 3 * nodes; ++i) e.state(i) = 10.0 * std::cos(0.7 * i + systems.size());
        return e;
    }
    // The init calls of the program: the header, the bodies, the systems.
    void bind() {
        int index = 0;
        double a3 = neq, a4 = static_cast<double>(bodies.size()), a5 = static_cast<double>(systems.size());
        init({&slot, index, &a3, &a4, &a5, GEQ.data(), &scratch, text.data(), 256});
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            Body& b = bodies[i];
            double ndof = static_cast<double>(b.Q.size()), node = b.node;
            init({&slot, static_cast<int>(i + 1), &ndof, b.Q.data(), b.A.data(), &node, b.grad.data(), text.data(), 256});
        }
        for (std::size_t j = 0; j < systems.size(); ++j) {
            Esys& e = systems[j];
            double ndof = static_cast<double>(e.state.size()), node = e.node;
            init({&e.instance, -static_cast<int>(j + 1), &ndof, e.state.data(), &node, e.grad.data(), &scratch,
                  text.data(), 256});
        }
    }
    const VecX& at(double t) {
        update(&slot, t);
        return GEQ;
    }
};

class BarConstraints : public ::testing::Test {
protected:
    ScratchDir dir;
    InDir in{dir.dir()};
    void SetUp() override { reset_bar_constraint_state(); }
};

Mat3 general_rotation() { return core::rot_z(0.4) * core::rot_y(-0.7) * core::rot_x(1.1); }

// Every block of `c` against central differences of GEQ at time t: every coordinate of every
// participant perturbed (a body's rotation coordinates 4 to 6 together with its matrix, A to
// A (I + skew(d))). Entries whose difference is exactly zero must be exactly zero.
void check_gradients(Constraint& c, double t, const std::string& label) {
    const double h = 1e-6;
    auto compare = [&](const VecX& grad, int ndof, int r, const VecX& fd, const std::string& what) {
        for (int e = 0; e < c.neq; ++e) {
            const double g = grad(r + e * ndof);
            if (fd(e) == 0.0) {
                EXPECT_EQ(g, 0.0) << label << " " << what << " row " << r + 1 << " equation " << e + 1;
            } else {
                EXPECT_NEAR(g, fd(e), 1e-6 * std::max(1.0, std::fabs(fd(e))))
                    << label << " " << what << " row " << r + 1 << " equation " << e + 1;
            }
        }
    };
    for (std::size_t i = 0; i < c.bodies.size(); ++i) {
        Constraint::Body& b = c.bodies[i];
        const int ndof = static_cast<int>(b.Q.size());
        for (int r = 0; r < ndof; ++r) {
            const double q = b.Q(r);
            const Mat3 A = b.A;
            auto shift = [&](double d) {
                b.Q(r) = q + d;
                if (r >= 3 && r < 6) b.A = A * (Mat3::Identity() + core::ASYM(d * Vec3::Unit(r - 3)));
            };
            shift(h);
            const VecX plus = c.at(t);
            shift(-h);
            const VecX fd = (plus - c.at(t)) / (2.0 * h);
            b.Q(r) = q;
            b.A = A;
            c.at(t);  // the blocks at the unperturbed state
            compare(b.grad, ndof, r, fd, "body " + std::to_string(i + 1));
        }
    }
    for (std::size_t j = 0; j < c.systems.size(); ++j) {
        Constraint::Esys& e = c.systems[j];
        const int ndof = static_cast<int>(e.state.size());
        for (int r = 0; r < ndof; ++r) {
            const double q = e.state(r);
            e.state(r) = q + h;
            const VecX plus = c.at(t);
            e.state(r) = q - h;
            const VecX fd = (plus - c.at(t)) / (2.0 * h);
            e.state(r) = q;
            c.at(t);
            compare(e.grad, ndof, r, fd, "system " + std::to_string(j + 1));
        }
    }
}

}  // namespace

// The gradient blocks of the nine kinds (and the bars-to-body kinds on a body's first node)
// after a first update at 0 and updates at later times with the participants moved.
TEST_F(BarConstraints, GradientsEqualDifferences) {
    {
        std::ofstream("pos.dat") << "1 2 3\n4 5 6\n";
        std::ofstream("body.dat") << "1 2 3 0.1 0.2 0.3\n";
    }
    struct Kind {
        const char* label;
        init_fn init;
        update_fn update;
        int neq;
        const char* text;
        std::vector<std::pair<int, int>> bodies;  // ndof, node
        std::vector<std::pair<int, int>> bars;    // nodes, node
    };
    const std::vector<Kind> kinds = {
        {"fixedtoglobal", CSTRBARFIXEDTOGLOBAL_INIT, CSTRBARFIXEDTOGLOBAL_UPDATE, 3, "", {}, {{4, 3}}},
        {"initposition", CSTRBARINITPOSITION_INIT, CSTRBARINITPOSITION_UPDATE, 3, "10 20 30 10", {}, {{4, 2}}},
        {"linpos", CSTRBARLINPOS_INIT, CSTRBARLINPOS_UPDATE, 3, "0.5 0 1 0.3", {}, {{4, 4}}},
        {"posfromfile", CSTRBARPOSFROMFILE_INIT, CSTRBARPOSFROMFILE_UPDATE, 3, "2 pos.dat", {}, {{4, 1}}},
        {"bodyposfromfile", CSTRBODYPOSFROMFILE_INIT, CSTRBODYPOSFROMFILE_UPDATE, 6, "1.5 body.dat", {{18, 2}}, {}},
        {"fixedtobar", CSTRBARFIXEDTOBAR_INIT, CSTRBARFIXEDTOBAR_UPDATE, 3, "", {}, {{4, 2}, {3, 3}}},
        {"fixedtobody", CSTRBARSFIXEDTOBODY_INIT, CSTRBARSFIXEDTOBODY_UPDATE, 6, "10", {{18, 3}}, {{4, 1}, {5, 5}}},
        {"fixedtobody node 1", CSTRBARSFIXEDTOBODY_INIT, CSTRBARSFIXEDTOBODY_UPDATE, 3, "10", {{18, 1}}, {{4, 2}}},
        {"relative", CSTRBARSFIXEDTOBODYRELATIVE_INIT, CSTRBARSFIXEDTOBODYRELATIVE_UPDATE, 6, "0.5 -0.2 1 10",
         {{18, 3}}, {{4, 1}, {5, 5}}},
        {"forced", CSTRBARSFIXEDTOBODYFORCED_INIT, CSTRBARSFIXEDTOBODYFORCED_UPDATE, 12, "3 0.2 0.5 90", {{18, 2}},
         {{4, 1}, {5, 5}}},
        {"forced node 1", CSTRBARSFIXEDTOBODYFORCED_INIT, CSTRBARSFIXEDTOBODYFORCED_UPDATE, 9, "1 0.2 0.5 0",
         {{12, 1}}, {{4, 4}}},
    };
    for (const Kind& k : kinds) {
        Constraint c(k.init, k.update, k.neq, k.text);
        for (auto [ndof, node] : k.bodies) c.body(ndof, node, general_rotation());
        for (auto [nodes, node] : k.bars) c.bar(nodes, node);
        c.bind();
        c.at(0.0);
        // Move everything a little, as the iterations of the next steps would.
        for (auto& b : c.bodies) {
            b.Q.array() += 0.05;
            b.A = b.A * core::rot_z(0.02);
        }
        for (auto& e : c.systems) e.state.array() -= 0.1;
        c.at(0.1);
        c.at(5.0);
        check_gradients(c, 5.0, k.label);
    }
}

// Hand values of the single-node kinds.
TEST_F(BarConstraints, FixedTargetHarmonicAndFileDrivenNodes) {
    Constraint fixed(CSTRBARFIXEDTOGLOBAL_INIT, CSTRBARFIXEDTOGLOBAL_UPDATE, 3, "");
    fixed.bar(3, 2);
    fixed.bind();
    EXPECT_EQ(fixed.at(0.0), VecX::Zero(3));
    fixed.systems[0].state.segment<3>(3) += Vec3(1, 2, 3);
    EXPECT_EQ(fixed.at(0.01), Vec3(-1, -2, -3));

    // Target (100, 0, 0) from (80, 0, 0) within T = 10: w(5) = 1 - 3/4 + 2/8 = 0.5.
    Constraint ramp(CSTRBARINITPOSITION_INIT, CSTRBARINITPOSITION_UPDATE, 3, "100 0 0 10");
    ramp.bar(2, 2).state.segment<3>(3) = Vec3(80, 0, 0);
    ramp.bind();
    EXPECT_EQ(ramp.at(0.0), VecX::Zero(3));
    EXPECT_NEAR(ramp.at(5.0)(0), -20.0 + 0.5 * 20.0, 1e-12);
    EXPECT_EQ(ramp.at(10.0), Vec3(-20, 0, 0));
    Constraint late(CSTRBARINITPOSITION_INIT, CSTRBARINITPOSITION_UPDATE, 3, "1 2 3 10");
    late.bar(2, 1).state.head<3>() = Vec3(4, 4, 4);
    late.bind();
    EXPECT_EQ(late.at(12.0), Vec3(3, 2, 1));  // past the ramp at its first update: no ramp

    Constraint still(CSTRBARLINPOS_INIT, CSTRBARLINPOS_UPDATE, 3, "1 2 3 0");
    still.bar(2, 2);
    still.bind();
    still.at(0.0);
    still.systems[0].state(4) += 0.25;
    EXPECT_EQ(still.at(3.0), Vec3(0, 0.25, 0));
    Constraint wave(CSTRBARLINPOS_INIT, CSTRBARLINPOS_UPDATE, 3, "1 2 3 0.5");
    wave.bar(2, 2);
    wave.bind();
    wave.at(0.0);
    EXPECT_NEAR(wave.at(3.0)(2), -3.0 * std::sin(1.5), 1e-12);

    // Two records (the first with a number too many); updates at 0, 0, 0.1, 0.2, 0.3 use them
    // at 0 and 0.1; scale 0 holds the node where it was bound.
    std::ofstream("p.dat") << "1 2 3 99\n4 5 6\n";
    Constraint file(CSTRBARPOSFROMFILE_INIT, CSTRBARPOSFROMFILE_UPDATE, 3, "2 p.dat");
    file.bar(2, 1);
    file.bind();
    const double times[] = {0.0, 0.0, 0.1, 0.2, 0.3};
    const Vec3 expected[] = {{-2, -4, -6}, {-2, -4, -6}, {-8, -10, -12}, {-8, -10, -12}, {-8, -10, -12}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(file.at(times[i]), expected[i]) << times[i];
    Constraint held(CSTRBARPOSFROMFILE_INIT, CSTRBARPOSFROMFILE_UPDATE, 3, "0 p.dat");
    held.bar(2, 1);
    held.bind();
    held.at(0.0);
    EXPECT_EQ(held.at(0.1), VecX::Zero(3));

    // The body kind takes six numbers per record, for the body frame's six coordinates.
    std::ofstream("b.dat") << "1 2 3\n4 5 6\n7 8 9 10 11 12\n13 14\n";
    Constraint body(CSTRBODYPOSFROMFILE_INIT, CSTRBODYPOSFROMFILE_UPDATE, 6, "1 b.dat");
    body.body(12, 1);
    body.bind();
    body.at(0.0);
    Vec6 first;
    first << -1, -2, -3, -4, -5, -6;
    EXPECT_EQ(body.GEQ, first);
    body.at(0.1);
    EXPECT_EQ(body.GEQ(5), -12.0);
    body.at(0.2);  // the last record, cut short by the end of the file, counts as the end
    EXPECT_EQ(body.GEQ(5), -12.0);
}

// The bars-to-body kinds: each bar node is drawn from its offset at binding (factor 1 at t = 0,
// 0.5 at t = 5 and 0 from t = 10 on for T = 10) onto the body node; T < 0 keeps the offsets,
// T = 0 attaches at once; the relative kind with D = 0 is the plain one; the forced kind holds
// the body frame except coordinate k, q0(3) - 0.2 sin(pi t + pi / 2).
TEST_F(BarConstraints, BarsAttachedToABody) {
    auto setup = [](Constraint& c) {
        c.body(18, 3, general_rotation()).Q.segment<3>(15).setZero();  // the node not turned
        c.bar(4, 1);
        c.bar(5, 5);
        c.bind();
    };
    // The body node's global position, and the bar nodes.
    auto node_at = [](const Constraint& c) {
        const Constraint::Body& b = c.bodies[0];
        return Vec3(b.Q.head<3>() + b.A * b.Q.segment<3>(12));
    };
    auto bar_at = [](const Constraint& c, int j) {
        const Constraint::Esys& e = c.systems[static_cast<std::size_t>(j)];
        return Vec3(e.state.segment<3>(3 * e.node - 3));
    };
    for (const char* T : {"10", "-1"}) {
        Constraint c(CSTRBARSFIXEDTOBODY_INIT, CSTRBARSFIXEDTOBODY_UPDATE, 6, T);
        setup(c);
        const Vec3 node = node_at(c);
        const Vec3 r1 = bar_at(c, 0) - node, r2 = bar_at(c, 1) - node;
        EXPECT_NEAR(c.at(0.0).norm(), 0.0, 1e-12) << T;
        const double factor[] = {1.0, std::string(T) == "10" ? 0.5 : 1.0, std::string(T) == "10" ? 0.0 : 1.0};
        const double times[] = {0.0, 5.0, 12.0};
        for (int i = 0; i < 3; ++i) {
            // Where each bar node is required: node + factor r0, so GEQ = required - X.
            const VecX g = c.at(times[i]);
            const Vec3 e1 = node + factor[i] * r1 - bar_at(c, 0), e2 = node + factor[i] * r2 - bar_at(c, 1);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(g(k), e1(k), 1e-12) << T << " t " << times[i];
                EXPECT_NEAR(g(3 + k), e2(k), 1e-12) << T << " t " << times[i];
            }
        }
    }
    Constraint at_once(CSTRBARSFIXEDTOBODY_INIT, CSTRBARSFIXEDTOBODY_UPDATE, 6, "0");
    setup(at_once);
    const VecX g = at_once.at(0.0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(g(k), node_at(at_once)(k) - bar_at(at_once, 0)(k), 1e-12);

    Constraint plain(CSTRBARSFIXEDTOBODY_INIT, CSTRBARSFIXEDTOBODY_UPDATE, 6, "10");
    Constraint relative(CSTRBARSFIXEDTOBODYRELATIVE_INIT, CSTRBARSFIXEDTOBODYRELATIVE_UPDATE, 6, "0 0 0 10");
    setup(plain);
    setup(relative);
    for (double t : {0.0, 3.0, 11.0}) {
        EXPECT_EQ(plain.at(t), relative.at(t)) << t;
        EXPECT_EQ(plain.bodies[0].grad, relative.bodies[0].grad) << t;
    }
    // D moves the attachment point: at t >= T the bar node is required at node + A D.
    Constraint offset(CSTRBARSFIXEDTOBODYRELATIVE_INIT, CSTRBARSFIXEDTOBODYRELATIVE_UPDATE, 6, "1 2 3 10");
    setup(offset);
    EXPECT_NEAR(offset.at(0.0).norm(), 0.0, 1e-12);
    const Vec3 D_global = general_rotation() * Vec3(1, 2, 3);
    const VecX late = offset.at(20.0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(late(k), node_at(offset)(k) + D_global(k) - bar_at(offset, 0)(k), 1e-12);

    Constraint forced(CSTRBARSFIXEDTOBODYFORCED_INIT, CSTRBARSFIXEDTOBODYFORCED_UPDATE, 12, "3 0.2 0.5 90");
    forced.body(18, 2, general_rotation()).Q.segment<3>(9).setZero();
    forced.bar(4, 1);
    forced.bar(5, 5);
    forced.bind();
    const Vec6 q0 = forced.bodies[0].Q.head<6>();
    VecX f = forced.at(0.0);
    EXPECT_EQ(f.head<6>(), Vec6::Zero());                    // the bars stay where they are
    EXPECT_NEAR(f(6 + 2), 0.2, 1e-12);                        // q(3) is required at q0(3) - 0.2
    forced.bodies[0].Q(2) = q0(2) + 0.2;
    f = forced.at(1.0);
    EXPECT_NEAR(f(6 + 2), 0.0, 1e-12);  // and at q0(3) + 0.2 at t = 1
    EXPECT_EQ(f(6), 0.0);
    EXPECT_NEAR(f(0), 0.0, 1e-12);
    EXPECT_NEAR(f(2), 0.2, 1e-12);  // the bars are held rigidly on the moving body
    EXPECT_NEAR(f(5), 0.2, 1e-12);

    // Both participants one node of one bar: GEQ = 0, +1 in the first block, -1 in the second.
    Constraint same(CSTRBARFIXEDTOBAR_INIT, CSTRBARFIXEDTOBAR_UPDATE, 3, "");
    same.bar(3, 2);
    same.bar(3, 2).state = same.systems[0].state;
    same.bind();
    EXPECT_EQ(same.at(0.0), VecX::Zero(3));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(same.systems[0].grad(3 + k + 9 * k), 1.0);
        EXPECT_EQ(same.systems[1].grad(3 + k + 9 * k), -1.0);
    }
}

// Two constraints of one kind keep their own records; a bar constraint told of a body or a
// second bar says so and goes on.
TEST_F(BarConstraints, RecordsPerConstraintAndIgnoredParticipants) {
    Constraint a(CSTRBARLINPOS_INIT, CSTRBARLINPOS_UPDATE, 3, "1 0 0 1");
    a.bar(2, 1);
    a.bind();
    Constraint b(CSTRBARLINPOS_INIT, CSTRBARLINPOS_UPDATE, 3, "0 0 2 1");
    b.bar(2, 2);
    b.bind();
    EXPECT_NE(a.slot, b.slot);
    a.at(0.0);
    b.at(0.0);
    EXPECT_NEAR(a.at(1.0)(0), -std::sin(1.0), 1e-15);
    EXPECT_NEAR(b.at(1.0)(2), -2.0 * std::sin(1.0), 1e-15);
    EXPECT_EQ(a.systems[0].grad(0), 1.0);
    EXPECT_EQ(b.systems[0].grad(3), 1.0);

    CapturedConsole console;
    Constraint fixed(CSTRBARFIXEDTOGLOBAL_INIT, CSTRBARFIXEDTOGLOBAL_UPDATE, 3, "");
    fixed.body(12, 1);
    fixed.bar(2, 1);
    fixed.bar(2, 2);
    fixed.bind();
    EXPECT_EQ(console.lines, (std::vector<std::string>{
                                 "ERROR from constraint \"CSTRBarFixedToGlobal\" - no bodies allowed!",
                                 "ERROR from constraint \"CSTRBarFixedToGlobal\" - only one bar allowed!"}));
    EXPECT_EQ(fixed.bodies[0].grad, VecX::Constant(36, 9.0));    // untouched
    EXPECT_EQ(fixed.systems[1].grad, VecX::Constant(18, 9.0));
    EXPECT_EQ(fixed.at(0.0), VecX::Zero(3));
    EXPECT_EQ(fixed.systems[0].grad(0), -1.0);
}

// What cannot be a constraint is refused, at binding or at the first update, with the kind
// and the fault.
TEST_F(BarConstraints, Refusals) {
    std::ofstream("bad.dat") << "1 2 3\n4 x 6\n";
    struct Case {
        const char* label;
        init_fn init;
        update_fn update;
        int neq;
        const char* text;
        std::vector<std::pair<int, int>> bodies, bars;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"neq", CSTRBARFIXEDTOGLOBAL_INIT, CSTRBARFIXEDTOGLOBAL_UPDATE, 6, "", {}, {{2, 1}},
         "*** ERROR *** cstrbarfixedtoglobal: neq 6 given, the constraint has 3 equations"},
        {"forced neq", CSTRBARSFIXEDTOBODYFORCED_INIT, CSTRBARSFIXEDTOBODYFORCED_UPDATE, 6, "3 0 1 0", {{12, 2}},
         {{2, 1}}, "*** ERROR *** cstrbarsfixedtobodyforced: neq 6 given, the constraint has 9 equations"},
        {"bar node", CSTRBARLINPOS_INIT, CSTRBARLINPOS_UPDATE, 3, "0 0 0 1", {}, {{4, 5}},
         "*** ERROR *** cstrbarlinpos: bar node 5 is not a node of its external system (nodes 1 to 4)"},
        {"bar node 0", CSTRBARFIXEDTOBAR_INIT, CSTRBARFIXEDTOBAR_UPDATE, 3, "", {}, {{4, 1}, {4, 0}},
         "*** ERROR *** cstrbarfixedtobar: bar node 0 is not a node of its external system (nodes 1 to 4)"},
        {"body node", CSTRBARSFIXEDTOBODY_INIT, CSTRBARSFIXEDTOBODY_UPDATE, 3, "1", {{12, 3}}, {{2, 1}},
         "*** ERROR *** cstrbarsfixedtobody: body node 3 is not a node of a body of 12 coordinates"},
        {"no body", CSTRBARSFIXEDTOBODY_INIT, CSTRBARSFIXEDTOBODY_UPDATE, 3, "1", {}, {{2, 1}},
         "*** ERROR *** cstrbarsfixedtobody: the body (bound before the bars) was never bound: check nbodies, nesys "
         "and the node lines"},
        {"forced k", CSTRBARSFIXEDTOBODYFORCED_INIT, CSTRBARSFIXEDTOBODYFORCED_UPDATE, 9, "7 0 1 0", {{12, 2}},
         {{2, 1}}, "*** ERROR *** cstrbarsfixedtobodyforced: forced coordinate 7: the body frame's coordinates are 1 to 6"},
        {"forced text", CSTRBARSFIXEDTOBODYFORCED_INIT, CSTRBARSFIXEDTOBODYFORCED_UPDATE, 9, "3.5 0 1 0", {{12, 2}},
         {{2, 1}}, "*** ERROR *** cstrbarsfixedtobodyforced: user text '3.5 0 1 0': cannot read '3.5' as the value asked for"},
        {"forced no bars", CSTRBARSFIXEDTOBODYFORCED_INIT, CSTRBARSFIXEDTOBODYFORCED_UPDATE, 6, "3 0 1 0", {{12, 2}},
         {}, "*** ERROR *** cstrbarsfixedtobodyforced: nesys 0: no bar to attach"},
        {"forced no body", CSTRBARSFIXEDTOBODYFORCED_INIT, CSTRBARSFIXEDTOBODYFORCED_UPDATE, 9, "3 0 1 0", {}, {{2, 1}},
         "*** ERROR *** cstrbarsfixedtobodyforced: the body was never bound: check nbodies, nesys and the node lines"},
        {"no bar", CSTRBARINITPOSITION_INIT, CSTRBARINITPOSITION_UPDATE, 3, "1 2 3 4", {}, {},
         "*** ERROR *** cstrbarinitposition: the bar was never bound: check nbodies, nesys and the node lines"},
        {"short text", CSTRBARINITPOSITION_INIT, CSTRBARINITPOSITION_UPDATE, 3, "1 2 3", {}, {{2, 1}},
         "*** ERROR *** cstrbarinitposition: user text '1 2 3': a value is missing"},
        {"missing file", CSTRBARPOSFROMFILE_INIT, CSTRBARPOSFROMFILE_UPDATE, 3, "1 none.dat", {}, {{2, 1}},
         "*** ERROR *** cstrbarposfromfile: the position file none.dat cannot be opened"},
        {"bad file", CSTRBARPOSFROMFILE_INIT, CSTRBARPOSFROMFILE_UPDATE, 3, "1 bad.dat", {}, {{2, 1}},
         "*** ERROR *** cstrbarposfromfile: position file bad.dat, line 2: cannot read 'x' as the value asked for"},
        {"body file", CSTRBODYPOSFROMFILE_INIT, CSTRBODYPOSFROMFILE_UPDATE, 6, "1 none.dat", {{12, 1}}, {},
         "*** ERROR *** cstrbodyposfromfile: the position file none.dat cannot be opened"},
    };
    for (const Case& k : cases) {
        Constraint c(k.init, k.update, k.neq, k.text);
        for (auto [ndof, node] : k.bodies) c.body(ndof, node);
        for (auto [nodes, node] : k.bars) c.bar(nodes, node);
        try {
            c.bind();
            c.at(0.0);
            ADD_FAILURE() << k.label << " accepted";
        } catch (const plugins::plugin_error& e) {
            EXPECT_EQ(std::string(e.what()), k.message) << k.label;
        }
    }
}
