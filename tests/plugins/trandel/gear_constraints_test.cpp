// The gear constraints of the drivetrain library: gradients against finite differences of the
// equations, the hand values of each kind, separate records, and the refused bindings.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <string>
#include <vector>

#include "core/rotations.hpp"
#include "gearbox_fixture.hpp"
#include "plugins/trandel/gear_constraints.hpp"

using namespace trandel_test;
using plugins::cstr_init_args;

namespace {

using init_fn = void (*)(const cstr_init_args&);

// A body as the program hands it: coordinates Q (node 1 is the frame; node k >= 2 has its
// position at 6k-5 .. 6k-3 and its rotation vector at 6k-2 .. 6k) and A, by columns.
struct Body {
    std::vector<double> Q;
    Mat3 A = Mat3::Identity();
    explicit Body(int nodes) : Q(static_cast<std::size_t>(6 * nodes), 0.0) {}
    int ndof() const { return static_cast<int>(Q.size()); }
};

// A frame coordinate's small rotation applied to A: A (I + S(h e_i)).
Mat3 turned(const Mat3& A, int i, double h) { return A * (Mat3::Identity() + core::ASYM(h * Vec3::Unit(i))); }

// One constraint with the program's side of it: the slot, the equations and one gradient
// block per participant (filled with 7 before binding, to show what binding clears).
struct Constraint {
    init_fn init;
    int neq;
    std::string text;
    void* slot = nullptr;
    std::vector<double> GEQ;
    std::deque<std::vector<double>> grad;
    double scratch = 0.0;

    Constraint(init_fn f, int n, const std::string& user = "") : init(f), neq(n), text(user), GEQ(3, 0.0) {
        text.resize(256, ' ');
    }
    void header(double neq_given, double nbodies, double nesys) {
        init({&slot, 0, &neq_given, &nbodies, &nesys, GEQ.data(), &scratch, text.data(), 256});
    }
    void header(double nbodies, double nesys) { header(neq, nbodies, nesys); }
    void body(int i, Body& b, double node) {
        double n = b.ndof();
        std::vector<double>& g = grad.emplace_back(static_cast<std::size_t>(b.ndof() * neq), 7.0);
        init({&slot, i, &n, b.Q.data(), b.A.data(), &node, g.data(), text.data(), 256});
    }
    void gear(int j, void* instance, double* state, double node) {
        double n = NTOT;
        void* area = instance;
        std::vector<double>& g = grad.emplace_back(static_cast<std::size_t>(NTOT * neq), 7.0);
        init({&area, -j, &n, state, &node, g.data(), &scratch, text.data(), 256});
    }
    void gear(int j, Gearbox& box, double node) { gear(j, &box.g, box.q, node); }
    double entry(int participant, int row, int equation) const {  // from 0
        const std::vector<double>& g = grad[static_cast<std::size_t>(participant)];
        return g[static_cast<std::size_t>(row) + static_cast<std::size_t>(equation) * g.size() / neq];
    }
};

// A participant's coordinates as the finite differences move them; rows 4-6 turn its frame.
struct Coordinates {
    double* values;
    int ndof;
    Mat3* frame;
};

// Every coordinate of every participant moved by +-h: the block entries equal the central
// differences of the equations (1e-6 relative), and entries without any dependence are
// exactly 0.
template <class Update>
void expect_gradients(Constraint& c, Update update, const std::vector<Coordinates>& participants) {
    const double h = 1e-6;
    update();
    const std::deque<std::vector<double>> blocks = c.grad;
    for (std::size_t k = 0; k < participants.size(); ++k) {
        const Coordinates& p = participants[k];
        for (int r = 0; r < p.ndof; ++r) {
            double plus[3], minus[3];
            for (double sign : {1.0, -1.0}) {
                const Mat3 A0 = *p.frame;
                const double v0 = p.values[r];
                if (r >= 3 && r < 6)
                    *p.frame = turned(A0, r - 3, sign * h);
                else
                    p.values[r] = v0 + sign * h;
                update();
                for (int e = 0; e < c.neq; ++e) (sign > 0 ? plus : minus)[e] = c.GEQ[static_cast<std::size_t>(e)];
                *p.frame = A0;
                p.values[r] = v0;
            }
            for (int e = 0; e < c.neq; ++e) {
                const double fd = (plus[e] - minus[e]) / (2 * h);
                const double g = blocks[k][static_cast<std::size_t>(r + e * p.ndof)];
                if (fd == 0.0)
                    EXPECT_EQ(g, 0.0) << "participant " << k + 1 << " row " << r + 1 << " equation " << e + 1;
                else
                    EXPECT_NEAR(g, fd, 1e-6 * (1.0 + std::abs(fd)))
                        << "participant " << k + 1 << " row " << r + 1 << " equation " << e + 1;
            }
        }
    }
    update();
}

// A rotation matrix about an oblique axis.
Mat3 oblique(double angle, const Vec3& axis) { return Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix(); }

// A body of three nodes placed and turned obliquely, with node rotations of its own.
Body moved_body() {
    Body b(3);
    b.A = oblique(0.7, Vec3(1, -2, 0.5));
    const double q[18] = {1, 2, 3, 0, 0, 0, 0.1, -0.2, 1.0, 0.01, 0.02, -0.03, 0.3, 0.1, 2.0, -0.02, 0.04, 0.05};
    b.Q.assign(q, q + 18);
    return b;
}

// A gearbox turned obliquely, at an oblique point, with gear angles.
void move_gearbox(Gearbox& box) {
    box.g.AMAT = oblique(0.4, Vec3(0.3, 1, -0.2));
    const double q[NTOT] = {0.5, -1, 2, 0, 0, 0, 0.3, -0.2, 0.9};
    std::copy(q, q + NTOT, box.q);
}

class GearConstraintTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_trandel_state();
        reset_gear_constraint_state();
        use_test_host();
    }
    void TearDown() override { plugins::reset_callback_state(); }
};

template <class R>
R& record(Constraint& c) {
    return plugins::CSTR_RECORD<R>(&c.slot);
}

}  // namespace

// Gradient blocks of the three kinds against finite differences, at the binding state and
// after the participants moved, for every gear and body node kind.
TEST_F(GearConstraintTest, GradientsAreTheDerivativesOfTheEquations) {
    struct Case {
        const char* kind;
        int body_node;  // 0: no body (esysesys96)
        int gear_node;
    };
    const Case cases[] = {{"esysesys96", 0, 0},   {"constraint96", 3, 1}, {"constraint96", 3, 2},
                          {"constraint96", 2, 3}, {"constraint96", 3, 0}, {"constraint96", 1, 3},
                          {"constraint94", 3, 0}, {"constraint94", 1, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.kind) + " body node " + std::to_string(k.body_node) + " gear node " +
                     std::to_string(k.gear_node));
        Params p;
        p.angle = "25";
        Gearbox box(p), other(p);
        Body body = moved_body();
        move_gearbox(box);
        const std::string kind = k.kind;
        const bool esys = kind == "esysesys96";
        const int neq = esys ? 2 : kind == "constraint96" ? 1 : 3;
        Constraint c(esys ? ESYSESYS96_INIT : kind == "constraint96" ? CONSTRAINT96_INIT : CONSTRAINT94_INIT, neq,
                     "0.2 1 -0.1");
        std::vector<Coordinates> coords;
        if (esys) {
            c.header(0, 2);
            c.gear(1, box, 0);
            c.gear(2, other, 0);
            coords = {{box.q, NTOT, &box.g.AMAT}, {other.q, NTOT, &other.g.AMAT}};
        } else {
            c.header(1, 1);
            c.body(1, body, k.body_node);
            c.gear(1, box, k.gear_node);
            coords = {{body.Q.data(), body.ndof(), &body.A}, {box.q, NTOT, &box.g.AMAT}};
        }
        auto update = [&] {
            if (esys) ESYSESYS96_UPDATE(record<esysesys96_type>(c));
            if (kind == "constraint96") CONSTRAINT96_UPDATE(record<constraint96_type>(c));
            if (kind == "constraint94") CONSTRAINT94_UPDATE(record<constraint94_type>(c));
        };
        expect_gradients(c, update, coords);
        // Moved on: everything turned and shifted further, the gears turned.
        body.A = oblique(0.3, Vec3(0, 1, 1)) * body.A;
        body.Q[0] += 0.4;
        body.Q[14] -= 0.3;
        body.Q[16] += 0.1;
        box.g.AMAT = oblique(-0.5, Vec3(1, 0, 1)) * box.g.AMAT;
        box.q[2] += 0.2;
        box.q[6] += 1.1;
        box.q[7] -= 0.4;
        box.q[8] += 2.5;
        other.q[6] -= 0.7;
        expect_gradients(c, update, coords);
    }
}

// About the gearbox's y axis the equation is sin(alpha - psi): the body node turned by alpha
// about the axis, the chosen gear by psi. Zero at binding; 1 with the node 90 degrees ahead.
TEST_F(GearConstraintTest, ShaftToGearAngleDifference) {
    struct Case {
        int gear_node;
        double alpha, psi;
    };
    const double quarter = std::numbers::pi / 2;
    for (const Case& k : {Case{1, 0.0, 0.0}, Case{1, quarter + 0.3, 0.3}, Case{2, 0.2, 0.7}, Case{3, -1.0, 0.5},
                          Case{0, 0.6, 0.0}}) {
        SCOPED_TRACE(k.gear_node);
        Params p;
        p.angle = "0";
        Gearbox box(p);
        Body body(2);
        Constraint c(CONSTRAINT96_INIT, 1, "0 1 0");
        c.header(1, 1);
        c.body(1, body, 1);
        c.gear(1, box, k.gear_node);
        body.A = core::rot_y(k.alpha);
        if (k.gear_node != 0) box.q[5 + k.gear_node] = k.psi;
        CONSTRAINT96_UPDATE(record<constraint96_type>(c));
        EXPECT_NEAR(c.GEQ[0], std::sin(k.alpha - k.psi), 1e-14);
    }
}

// A gear angle at binding is not taken into the references: the equation starts at sin(-psi0).
// Gear node 0 holds the node against the frame alone (rows 4-6 of the gearbox block), body
// node 1 enters by the frame alone (rows 4-6 of the body block).
TEST_F(GearConstraintTest, ShaftToGearStartAndBlockRows) {
    Params p;
    p.angle = "0";
    Gearbox box(p), held(p);
    box.q[6] = 0.4;
    Body body(2);
    body.A = oblique(0.2, Vec3(1, 0, 0));  // the axis stays normal to the references
    Constraint c(CONSTRAINT96_INIT, 1, "0, 1, 0"), frame(CONSTRAINT96_INIT, 1, "0 1 0");
    c.header(1, 1);
    c.body(1, body, 1);
    c.gear(1, box, 1);
    CONSTRAINT96_UPDATE(record<constraint96_type>(c));
    EXPECT_NEAR(c.GEQ[0], std::sin(-0.4), 1e-14);

    frame.header(1, 1);
    frame.body(1, body, 1);
    frame.gear(1, held, 0);
    body.A = oblique(0.3, Vec3(0.2, 1, 0.1)) * body.A;
    CONSTRAINT96_UPDATE(record<constraint96_type>(frame));
    double rows = 0.0;
    for (int r = 0; r < 12; ++r) {
        const double g = frame.entry(0, r, 0);
        if (r >= 3 && r < 6) rows += std::abs(g);
        else EXPECT_EQ(g, 0.0) << "body row " << r + 1;
    }
    EXPECT_GT(rows, 0.1);
    rows = 0.0;
    for (int r = 0; r < NTOT; ++r) {
        const double g = frame.entry(1, r, 0);
        if (r >= 3 && r < 6) rows += std::abs(g);
        else EXPECT_EQ(g, 0.0) << "gearbox row " << r + 1;
    }
    EXPECT_GT(rows, 0.1);
}

// The attached node: zero at binding; the gearbox point moved by (1, 0, 0) gives (-1, 0, 0); a
// small turn phi of the gearbox frame about its own z axis gives -G (phi x offset).
TEST_F(GearConstraintTest, NodeToGearboxAttachment) {
    Params p;
    p.angle = "40";
    Gearbox box(p);
    move_gearbox(box);
    Body body = moved_body();
    Constraint c(CONSTRAINT94_INIT, 3);
    c.header(1, 1);
    c.body(1, body, 3);
    c.gear(1, box, 2);
    constraint94_type& r = record<constraint94_type>(c);
    CONSTRAINT94_UPDATE(r);
    for (int e = 0; e < 3; ++e) EXPECT_NEAR(c.GEQ[static_cast<std::size_t>(e)], 0.0, 1e-14);
    const Vec3 x = Vec3(1, 2, 3) + body.A * Vec3(0.3, 0.1, 2.0);
    EXPECT_LT((r.offset - box.g.AMAT.transpose() * (x - Vec3(0.5, -1, 2))).norm(), 1e-14);

    box.q[0] += 1.0;
    CONSTRAINT94_UPDATE(r);
    EXPECT_NEAR(c.GEQ[0], -1.0, 1e-14);
    EXPECT_NEAR(c.GEQ[1], 0.0, 1e-14);
    EXPECT_NEAR(c.GEQ[2], 0.0, 1e-14);
    box.q[0] -= 1.0;

    const double phi = 1e-4;
    const Mat3 G = box.g.AMAT;
    box.g.AMAT = G * core::rot_z(phi);
    CONSTRAINT94_UPDATE(r);
    const Vec3 expected = -G * (phi * Vec3::UnitZ()).cross(r.offset);
    for (int e = 0; e < 3; ++e) EXPECT_NEAR(c.GEQ[static_cast<std::size_t>(e)], expected(e), 1e-7);
}

// Two stages chained: zero when A's sun angle is B's carrier angle and the ring angles agree,
// with exactly four entries set. Counts are rounded half away from zero; each constraint works
// on its own record; a body handed to it is reported and ignored.
TEST_F(GearConstraintTest, StageToStage) {
    Gearbox a, b, c3;
    a.q[8] = 1.25;
    b.q[6] = 1.25;
    a.q[7] = b.q[7] = -0.5;
    c3.q[6] = 4.0;
    Constraint ab(ESYSESYS96_INIT, 2), bc(ESYSESYS96_INIT, 2);
    Body body(1);
    plugin_test::CapturedConsole console;
    ab.header(1.5, 1, 2.4);
    ab.body(1, body, 1);
    ab.gear(1, a, -1.5);
    ab.gear(2, b, 0);
    bc.header(2, 0, 2);
    bc.gear(1, b, 0);
    bc.gear(2, c3, 0);
    EXPECT_EQ(console.lines, std::vector<std::string>{"**ERROR * Constraint ESYSESYS96 called with body variables"});
    esysesys96_type& first = record<esysesys96_type>(ab);
    EXPECT_EQ(first.header.neq, 2);
    EXPECT_EQ(first.A.node, -2);
    EXPECT_NE(&first, &record<esysesys96_type>(bc));

    ESYSESYS96_UPDATE(first);
    ESYSESYS96_UPDATE(record<esysesys96_type>(bc));
    EXPECT_EQ(ab.GEQ[0], 0.0);
    EXPECT_EQ(ab.GEQ[1], 0.0);
    EXPECT_EQ(bc.GEQ[0], b.q[8] - 4.0);
    EXPECT_EQ(bc.GEQ[1], -0.5);
    EXPECT_EQ(std::count(ab.grad[0].begin(), ab.grad[0].end(), 7.0), ab.grad[0].size());  // the body's: untouched
    for (std::size_t k = 1; k <= 2; ++k) {
        int nonzero = 0;
        for (double g : ab.grad[k]) nonzero += g != 0.0;
        EXPECT_EQ(nonzero, 2) << k;
    }
    EXPECT_EQ(ab.entry(1, 8, 0), 1.0);
    EXPECT_EQ(ab.entry(1, 7, 1), 1.0);
    EXPECT_EQ(ab.entry(2, 6, 0), -1.0);
    EXPECT_EQ(ab.entry(2, 7, 1), -1.0);
}

// Refused bindings, each with its message: counts other than the kind's, participants that do
// not fit.
TEST_F(GearConstraintTest, BadBindingsRefused) {
    Gearbox box;
    int foreign = 0;
    struct Case {
        const char* message;
        void (*bind)(Gearbox& box, int* foreign);
    };
    const Case cases[] = {
        {"*** ERROR *** esysesys96: neq 3 given, the constraint has 2 equations",
         [](Gearbox&, int*) { Constraint(ESYSESYS96_INIT, 3).header(0, 2); }},
        {"*** ERROR *** esysesys96: nbodies 0 and nesys 1 given, the constraint joins 2 gearboxes",
         [](Gearbox&, int*) { Constraint(ESYSESYS96_INIT, 2).header(0, 1); }},
        {"*** ERROR *** esysesys96: it joins two gearboxes, not 3",
         [](Gearbox& g, int*) {
             Constraint c(ESYSESYS96_INIT, 2);
             c.header(0, 2);
             c.gear(3, g, 0);
         }},
        {"*** ERROR *** esysesys96: external system 2 is not a gearbox of this library (module trandel of the same "
         "library file)",
         [](Gearbox& g, int* f) {
             Constraint c(ESYSESYS96_INIT, 2);
             c.header(0, 2);
             c.gear(1, g, 0);
             c.gear(2, f, g.q, 0);
         }},
        {"*** ERROR *** constraint96: neq 3 given, the constraint has 1 equations",
         [](Gearbox&, int*) { Constraint(CONSTRAINT96_INIT, 3, "0 1 0").header(1, 1); }},
        {"*** ERROR *** constraint96: nbodies 2 and nesys 1 given, the constraint joins 1 body node and 1 gearbox",
         [](Gearbox&, int*) { Constraint(CONSTRAINT96_INIT, 1, "0 1 0").header(2, 1); }},
        {"*** ERROR *** constraint96: user text '0 1': a value is missing",
         [](Gearbox&, int*) { Constraint(CONSTRAINT96_INIT, 1, "0 1").header(1, 1); }},
        {"*** ERROR *** constraint96: user text 'x 1 0': cannot read 'x' as the value asked for",
         [](Gearbox&, int*) { Constraint(CONSTRAINT96_INIT, 1, "x 1 0").header(1, 1); }},
        {"*** ERROR *** constraint96: the axis '0 0 0' has no length",
         [](Gearbox&, int*) { Constraint(CONSTRAINT96_INIT, 1, "0 0 0").header(1, 1); }},
        {"*** ERROR *** constraint96: the gearbox is bound before the body node",
         [](Gearbox& g, int*) {
             Constraint c(CONSTRAINT96_INIT, 1, "0 1 0");
             c.header(1, 1);
             c.gear(1, g, 1);
         }},
        {"*** ERROR *** constraint96: gear node 4 is none of 0 (frame), 1 (carrier), 2 (ring), 3 (sun)",
         [](Gearbox& g, int*) {
             Constraint c(CONSTRAINT96_INIT, 1, "0 1 0");
             Body b(2);
             c.header(1, 1);
             c.body(1, b, 2);
             c.gear(1, g, 4);
         }},
        {"*** ERROR *** constraint96: body node 3 is not a node of a body of 12 coordinates",
         [](Gearbox&, int*) {
             Constraint c(CONSTRAINT96_INIT, 1, "0 1 0");
             Body b(2);
             c.header(1, 1);
             c.body(1, b, 3);
         }},
        {"*** ERROR *** constraint94: body node 0 is not a node of a body of 12 coordinates",
         [](Gearbox&, int*) {
             Constraint c(CONSTRAINT94_INIT, 3);
             Body b(2);
             c.header(1, 1);
             c.body(1, b, 0);
         }},
        {"*** ERROR *** constraint94: neq 1 given, the constraint has 3 equations",
         [](Gearbox&, int*) { Constraint(CONSTRAINT94_INIT, 1).header(1, 1); }},
        {"*** ERROR *** constraint94: external system 1 is not a gearbox of this library (module trandel of the same "
         "library file)",
         [](Gearbox& g, int* f) {
             Constraint c(CONSTRAINT94_INIT, 3);
             Body b(2);
             c.header(1, 1);
             c.body(1, b, 2);
             c.gear(1, f, g.q, 0);
         }},
    };
    for (const Case& k : cases) {
        try {
            k.bind(box, &foreign);
            ADD_FAILURE() << "not refused: " << k.message;
        } catch (const plugins::plugin_error& e) {
            EXPECT_EQ(std::string(e.what()), k.message);
        }
    }
}
