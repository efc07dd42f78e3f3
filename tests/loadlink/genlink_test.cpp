// Load links and distributed loads: consistent nodal loads and cantilevers against beam theory,
// placement of load points along a main body, motion handed to the points, concentrated loads.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "link_fixture.hpp"

using namespace link_test;
using ardvane::StopRun;
using loadlink::genlink_type;
using loadlink::seclink_type;

namespace {

// Builds a link over the given bodies (one main body) from the load points.
void create(genlink_type& link, std::vector<seclink_type>& pts, loadlink::baselink_type& base,
            const std::vector<body_type*>& bodies) {
    int nelem = 0;
    for (auto* b : bodies) nelem += b->NELEM;
    loadlink::GENLINK_CREATE_LINK(link, pts, base, bodies, nelem + 1);
}

// Sets the distributed force of every point from q(z) (global x = section x here).
template <class F>
void set_fdist(std::vector<seclink_type>& pts, F q, const Vec3& dir) {
    for (auto& p : pts) p.FDIST = q(p.ZSEC) * dir;
}

}  // namespace

// One element of length L with a load in x along it. Consistent nodal loads of a beam:
// uniform q: forces qL/2, qL/2, moments +qL^2/12, -qL^2/12; linear 0 -> q: forces 3qL/20,
// 7qL/20, moments qL^2/30, -qL^2/20. The frame takes the total force and its moment about the
// origin, int z q(z) dz.
TEST_F(LinkTest, UniformAndLinearLoadsGiveConsistentNodalLoads) {
    const double L = 2.0, q = 300.0;
    struct Case {
        double q1, q2;          // load at z = 0 and z = L
        double F1, F2, M1, M2;  // nodal forces along x, moments about y
        double Mframe;          // moment about the frame origin, about y
    } cases[] = {
        {q, q, q * L / 2, q * L / 2, q * L * L / 12, -q * L * L / 12, q * L * L / 2},
        {0, q, 3 * q * L / 20, 7 * q * L / 20, q * L * L / 30, -q * L * L / 20, q * L * L / 3},
    };
    for (const Case& c : cases) {
        bodies.clear();
        body_test::reset_all();
        body_type& b = make_beam(bodies, 1, L, shear_stiff());
        auto pts = points_at({0.0, L});
        pts[0].FDIST = Vec3(c.q1, 0, 0);
        pts[1].FDIST = Vec3(c.q2, 0, 0);
        genlink_type link;
        loadlink::baselink_type base;
        create(link, pts, base, {&b});
        ASSERT_EQ(link.NDLF, 1);
        ASSERT_EQ(link.NDLL, 1);
        clear_loads(bodies);
        loadlink::GENLINK_UPDATE_INPUT(link);
        loadlink::GENLINK_UPDATE_DISTFORCE(link);

        const Vec12& g = b.ELEM[0].ELOAD;
        const double tol = 1e-7 * q * L * L;
        EXPECT_NEAR(g(0), c.F1, tol);
        EXPECT_NEAR(g(6), c.F2, tol);
        EXPECT_NEAR(g(4), c.M1, tol);
        EXPECT_NEAR(g(10), c.M2, tol);
        for (int i : {1, 2, 3, 5, 7, 8, 9, 11}) EXPECT_NEAR(g(i), 0.0, tol) << i;
        // Node 2 is elastic: its loads reach QEXTALL; node 1 is the frame's own node.
        EXPECT_NEAR((b.QEXTALL.segment<6>(6) - g.tail<6>()).norm(), 0.0, 1e-12 * q * L);
        EXPECT_NEAR(b.QEXTALL(0), (c.q1 + c.q2) * L / 2, tol);
        EXPECT_NEAR(b.QEXTALL(4), c.Mframe, tol);
    }
}

// A quadratic load function (three samples) on one element along z, q(z) = q z^2 / L^2 along
// x: the frame takes the force q L / 3 and the moment about y q L^2 / 4, and the nodal forces
// sum to the total.
TEST_F(LinkTest, QuadraticLoadFunctionIntegratesExactly) {
    const double L = 2.0, q = 90.0;
    body_type& b = make_beam(bodies, 1, L);
    auto f = std::make_shared<loadlink::distload_function_type>();
    f->NSAMPLE = 3;
    f->DEGREE = 2;
    loadlink::DISTLOADFUNCTION_CREATE(*f);
    f->ZA << 0.0, 0.5 * L, L;
    loadlink::distload_link_type d;
    d.B = &b;
    d.E = &b.ELEM[0];
    d.F = f;
    d.ZE_START = 0.0;
    d.ZE_END = L;
    loadlink::DISTLOADLINK_INITIALISE(d);
    MatX pcm = MatX::Zero(6, 3);
    for (int j = 0; j < 3; ++j) pcm(0, j) = q * f->ZA(j) * f->ZA(j) / (L * L);
    loadlink::DISTLOADFUNCTION_UPDATE(*f, pcm);
    clear_loads(bodies);
    loadlink::DISTLOAD_UPDATE(d);
    EXPECT_NEAR(b.QEXTALL(0), q * L / 3, 1e-12 * q * L);
    EXPECT_NEAR(b.QEXTALL(4), q * L * L / 4, 1e-12 * q * L * L);
    const Vec12& g = b.ELEM[0].ELOAD;
    EXPECT_NEAR(g(0) + g(6), q * L / 3, 1e-12 * q * L);
}

// Cantilevers (frame held, so the elastic block is clamped at node 1) under loads handed over
// by load points that do not sit on the nodes. Timoshenko beam, load q(z) across:
//  uniform q:         tip deflection q L^4/(8 E I) + q L^2/(2 k G A), root shear q L,
//                     root moment q L^2 / 2;
//  linear 0 -> q:     tip deflection 11 q L^4/(120 E I) + q L^2/(3 k G A), root shear q L/2,
//                     root moment q L^2 / 3.
TEST_F(LinkTest, CantileverUnderDistributedLoadsMatchesBeamTheory) {
    const Section s;
    const double L = 3.0, q = 200.0;
    const double EI = s.E * s.I, kGA = s.k * s.G * s.A;
    struct Case {
        bool linear;
        double delta, shear, moment;
    } cases[] = {
        {false, q * std::pow(L, 4) / (8 * EI) + q * L * L / (2 * kGA), q * L, q * L * L / 2},
        {true, 11 * q * std::pow(L, 4) / (120 * EI) + q * L * L / (3 * kGA), q * L / 2,
         q * L * L / 3},
    };
    for (const Case& c : cases) {
        bodies.clear();
        body_test::reset_all();
        body_test::set_newmark(0.27, 0.51, 0.02);
        body_type& b = make_beam(bodies, 4, L, s);
        body_test::start_up(b);
        // Load points between and on nodes (elements end at 0.75, 1.5, 2.25).
        auto pts = points_at({0.0, 0.4, 0.75, 1.2, 1.9, 2.6, 3.0});
        set_fdist(pts, [&](double z) { return c.linear ? q * z / L : q; }, Vec3::UnitX());
        genlink_type link;
        loadlink::baselink_type base;
        create(link, pts, base, {&b});
        clear_loads(bodies);
        loadlink::GENLINK_UPDATE_INPUT(link);
        loadlink::GENLINK_UPDATE_DISTFORCE(link);

        b.Q() = b.KQQ.ldlt().solve(b.QEXTQ());
        const double tip = b.QALL(6 + 6 * 3);  // x displacement of node 5
        EXPECT_NEAR(tip, c.delta, 1e-8 * c.delta);
        Vec3 f, m;
        body::BODY_GET_NODE_FORCES(b, b.ELEM[0], 1, 1, f);
        body::BODY_GET_NODE_MOMENTS(b, b.ELEM[0], 1, 1, m);
        EXPECT_NEAR(std::abs(f.x()), c.shear, 1e-7 * c.shear);
        EXPECT_NEAR(std::abs(m.y()), c.moment, 1e-7 * c.moment);
        EXPECT_NEAR(b.QEXTALL(0), c.shear, 1e-9 * c.shear);
    }
}

// The frame moment is taken at the deflected Gauss points: a tip displacement d along x under
// a uniform load q along y adds q d L / 2 about z (the displacement shape integrates to L/2);
// a pure moment load leaves the frame force alone.
TEST_F(LinkTest, FrameMomentFollowsDeflectionAndPureMomentsAdd) {
    const double L = 2.0, q = 50.0, d = 0.01, mq = 7.0;
    body_type& b = make_beam(bodies, 1, L);
    auto pts = points_at({0.0, L});
    set_fdist(pts, [&](double) { return q; }, Vec3::UnitY());
    genlink_type link;
    loadlink::baselink_type base;
    create(link, pts, base, {&b});
    clear_loads(bodies);
    loadlink::GENLINK_UPDATE_DISTFORCE(link);
    const double mz0 = b.QEXTALL(5);
    EXPECT_NEAR(mz0, 0.0, 1e-12);
    EXPECT_NEAR(b.QEXTALL(3), -q * L * L / 2, 1e-9);

    b.QALL(6) = d;
    clear_loads(bodies);
    loadlink::GENLINK_UPDATE_DISTFORCE(link);
    EXPECT_NEAR(b.QEXTALL(5), q * d * L / 2, 1e-9 * q * d * L);

    for (auto& p : pts) {
        p.FDIST.setZero();
        p.MDIST = Vec3(0, 0, mq);
    }
    clear_loads(bodies);
    loadlink::GENLINK_UPDATE_DISTFORCE(link);
    EXPECT_EQ(b.QEXTALL.head<3>(), Vec3::Zero());
    EXPECT_NEAR(b.QEXTALL(5), mq * L, 1e-12 * mq * L);
}

// A uniform global load q along x on a main body of two bodies, 1.5 m each along z, whose
// second body has turned by 0.3 rad about x: each body's frame takes the force q L_b and,
// in its own axes, the moment about its own origin, A^T (L_b^2/2 (A e_z) x q e_x).
TEST_F(LinkTest, EachBodyOfAMainBodyTakesItsShareInItsOwnAxes) {
    const double Lb = 1.5, q = 80.0;
    body_type& b1 = make_beam(bodies, 2, Lb, Section(), "b1");
    body_type& b2 = make_beam(bodies, 2, Lb, Section(), "b2");
    b2.QALL(2) = Lb;
    auto pts = points_at({0.0, 0.5, 1.5, 2.2, 3.0});
    genlink_type link;
    loadlink::baselink_type base;
    create(link, pts, base, {&b1, &b2});
    b2.EULER = Vec4(std::cos(0.15), std::sin(0.15), 0.0, 0.0);
    b2.AMAT = core::CAMAT(b2.EULER);
    clear_loads(bodies);
    loadlink::GENLINK_UPDATE_INPUT(link);
    const Vec3 load = q * Vec3::UnitX();  // global, whichever body carries the point
    for (auto& p : pts) p.FDIST = p.TSEC_T * load;
    loadlink::GENLINK_UPDATE_DISTFORCE(link);
    for (const body_type* b : {&b1, &b2}) {
        SCOPED_TRACE(b->NAME);
        const Mat3& A = b->AMAT;
        const Vec3 moment = A.transpose() * (0.5 * Lb * Lb * (A * Vec3::UnitZ()).cross(load));
        EXPECT_LT((b->QEXTALL.head<3>() - Lb * load).norm(), 1e-9 * q * Lb);
        EXPECT_LT((b->QEXTALL.segment<3>(3) - moment).norm(), 1e-9 * q * Lb * Lb);
    }
}

namespace {

// The link hands each element the loads of its stretches folded once at creation; they must be
// the loads of the stretches applied one by one with their fitted functions (DISTLOAD_UPDATE):
// two bodies, the second turned, both deflected, points off the centre line with forces and
// moments that vary along the main body, and a stretch across the bodies' joint.
void check_folded_transfer(std::deque<body_type>& bodies, bool moments) {
    const double Lb = 1.5;
    body_type& b1 = make_beam(bodies, 2, Lb, Section(), "b1");
    body_type& b2 = make_beam(bodies, 2, Lb, Section(), "b2");
    b2.QALL(2) = Lb;
    auto pts = points_at({0.0, 0.4, 1.1, 1.9, 2.6, 3.0});
    if (moments)
        for (std::size_t i = 0; i < pts.size(); ++i) pts[i].R0 += Vec3(0.05 * i, -0.03, 0.0);
    genlink_type link;
    loadlink::baselink_type base;
    create(link, pts, base, {&b1, &b2});
    b2.EULER = Vec4(std::cos(0.15), std::sin(0.15), 0.1, 0.0).normalized();
    b2.AMAT = core::CAMAT(b2.EULER);
    for (int i = 6; i < b1.NDOF; ++i) b1.QALL(i) = 0.002 * std::sin(1.0 + i);
    for (int i = 6; i < b2.NDOF; ++i) b2.QALL(i) = 0.003 * std::cos(2.0 + i);
    loadlink::GENLINK_UPDATE_INPUT(link);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        pts[i].FDIST = Vec3(40.0 + 7.0 * i, -25.0 + 3.0 * i * i, 9.0 - i);
        if (moments) pts[i].MDIST = Vec3(2.0 - 0.5 * i, 1.5 * i, -3.0);
    }
    clear_loads(bodies);
    loadlink::GENLINK_UPDATE_DISTFORCE(link);
    std::vector<VecX> folded;
    for (const body_type& b : bodies) {
        folded.push_back(b.QEXTALL);
        for (const auto& e : b.ELEM) folded.push_back(e.ELOAD);
    }

    clear_loads(bodies);
    for (int j = 0; j < link.NDLF; ++j) {
        MatX pcm(6, 2);
        for (int c = 0; c < 2; ++c) {
            const loadlink::linksection_type& A = link.ASEC[j + c];
            const seclink_type& s = *A.SECL;
            pcm.col(c).head<3>() = s.TSEC * s.FDIST;
            pcm.col(c).tail<3>() = s.TSEC * (s.MDIST + A.RA.cross(s.FDIST));
        }
        loadlink::DISTLOADFUNCTION_UPDATE(*link.DLF[j], pcm);
    }
    for (auto& d : link.DLL) loadlink::DISTLOAD_UPDATE(d);
    std::size_t k = 0;
    for (const body_type& b : bodies) {
        SCOPED_TRACE(b.NAME);
        EXPECT_LT((folded[k++] - b.QEXTALL).norm(), 1e-12 * b.QEXTALL.norm());
        for (const auto& e : b.ELEM) {
            EXPECT_GT(e.ELOAD.norm(), 1.0);
            EXPECT_LT((folded[k++] - e.ELOAD).norm(), 1e-12 * e.ELOAD.norm());
        }
    }
}

}  // namespace

TEST_F(LinkTest, FoldedTransferEqualsTheStretchesOneByOne) {
    for (const bool moments : {true, false}) {
        SCOPED_TRACE(moments ? "offsets and moments" : "forces on the centre line");
        bodies.clear();
        body_test::reset_all();
        check_folded_transfer(bodies, moments);
    }
}

// Placement of load points on a main body of two bodies (2 + 1 elements of length 1).
TEST_F(LinkTest, LoadPointsArePlacedOnElements) {
    body_type& b1 = make_beam(bodies, 2, 2.0, Section(), "b1");
    body_type& b2 = make_beam(bodies, 1, 1.0, Section(), "b2");
    struct Case {
        std::vector<double> zsec;
        int ndll;
        std::vector<int> body;     // 1 or 2 per point
        std::vector<int> elem;     // element of that body
        std::vector<double> z;     // coordinate on the element
    } cases[] = {
        // One point: stretched to the end of the main body, no functions, no pieces.
        {{5.0}, 0, {2}, {1}, {1.0}},
        // Points on the ends only: one piece per element.
        {{0.0, 3.0}, 3, {1, 2}, {1, 1}, {0.0, 1.0}},
        // Stretched: ZSEC 0 .. 1.5 over a length of 3.
        {{0.0, 0.35, 1.5}, 4, {1, 1, 2}, {1, 1, 1}, {0.0, 0.7, 1.0}},
        // Within 1e-4 of node 2 (normalised): merged onto it; 0.99 stays on element 1.
        {{0.0, 0.99, 1.0002, 3.0}, 4, {1, 1, 1, 2}, {1, 1, 2, 1}, {0.0, 0.99, 0.0, 1.0}},
        // A point on the node shared by the bodies lies on the second body's element.
        {{0.0, 2.0, 3.0}, 3, {1, 2, 2}, {1, 1, 1}, {0.0, 0.0, 1.0}},
    };
    for (const Case& c : cases) {
        auto pts = points_at(c.zsec);
        genlink_type link;
        loadlink::baselink_type base;
        create(link, pts, base, {&b1, &b2});
        ASSERT_EQ(link.NASEC, static_cast<int>(c.zsec.size()));
        EXPECT_EQ(link.NDLF, link.NASEC - 1);
        EXPECT_EQ(link.NDLL, c.ndll);
        for (int i = 0; i < link.NASEC; ++i) {
            const auto& a = link.ASEC[i];
            body_type* want = c.body[i] == 1 ? &b1 : &b2;
            EXPECT_EQ(a.BODY, want) << i;
            EXPECT_EQ(a.ELEM, &want->ELEM[c.elem[i] - 1]) << i;
            EXPECT_NEAR(a.Z, c.z[i], 1e-12) << i;
            if (c.zsec.back() == 3.0) {
                EXPECT_NEAR(a.RA_E.norm(), 0.0, 1e-3) << i;
            }
        }
        // The pieces cover the main body from the first to the last load point, each piece
        // maps its element coordinate onto the curve coordinate continuously.
        double covered = 0.0;
        for (const auto& d : link.DLL) {
            EXPECT_GE(d.ZE_END, d.ZE_START);
            covered += d.ZE_END - d.ZE_START;
        }
        if (link.NDLL > 0) {
            EXPECT_NEAR(covered, 3.0, 1e-3);
        }
    }
}

// Inputs a link cannot place are refused when it is created.
TEST_F(LinkTest, InvalidLoadPointsAreRefused) {
    body_type& b = make_beam(bodies, 2, 2.0);
    const std::vector<std::vector<double>> bad = {
        {0.0, 1.0, 1.0},   // equal positions: the load function could not be fitted
        {0.0},             // last position 0
        {-0.5, 1.0},       // before the main body
        {0.0, 1.5, 1.0},   // not ascending
    };
    for (const auto& z : bad) {
        auto pts = points_at(z);
        genlink_type link;
        loadlink::baselink_type base;
        EXPECT_THROW(create(link, pts, base, {&b}), StopRun);
    }
    auto pts = points_at({0.0, 2.0});
    genlink_type link;
    loadlink::baselink_type base;
    EXPECT_THROW(loadlink::GENLINK_CREATE_LINK(link, pts, base, {&b}, 4), StopRun);

    // A function whose samples coincide is not fitted silently.
    loadlink::distload_function_type f;
    loadlink::DISTLOADFUNCTION_CREATE(f);
    f.ZA << 1.0, 1.0;
    EXPECT_THROW(loadlink::DISTLOADFUNCTION_UPDATE(f, MatX::Ones(6, 2)), StopRun);
}

// A body away from its frame origin is warned about, not refused.
TEST_F(LinkTest, FirstNodeAwayFromOriginIsWarned) {
    body_type& b = bodies.emplace_back();
    body_test::fill_beam(b, 1, 1.0, Vec3::UnitZ(), Section(), "offset");
    b.ELEM[0].POS1 = Vec3(0.1, 0, 0);
    b.GRAVITY = 0.0;
    body::BODY_INITIALISE(b);
    auto pts = points_at({0.0, 1.0});
    genlink_type link;
    loadlink::baselink_type base;
    create(link, pts, base, {&b});
    EXPECT_TRUE(has("*** WARNING *** First node of body offset is not located in body origin."));
}

// A rigidly rotating body at constant angular velocity hands an offset load point
// POS = r0 + A p, VEL = v0 + A (w x p), ACC = a0 + A (w x (w x p)), OMEGA = A w and the section
// frame A TSEC0; the base frame is the body's. The distributed moment gains RA x F.
TEST_F(LinkTest, InputUpdateOfARotatingBody) {
    body_type& b = make_beam(bodies, 2, 2.0);
    auto pts = points_at({0.0, 1.3, 2.0});
    const Vec3 off(0.2, -0.1, 0.0);
    pts[1].R0 += off;
    pts[1].TSEC0 = core::rot_z(0.3);
    pts[1].TSEC0_T = pts[1].TSEC0.transpose();
    genlink_type link;
    loadlink::baselink_type base;
    create(link, pts, base, {&b});

    b.EULER = core::EAA2EP(Vec4(Vec3(1, 2, 3).normalized().x(), Vec3(1, 2, 3).normalized().y(),
                                Vec3(1, 2, 3).normalized().z(), 0.7));
    b.AMAT = core::CAMAT(b.EULER);
    const Vec3 r0(1, 2, 3), v0(0.5, 0, -1), a0(0, 0.2, 0), w(0.3, -0.4, 0.5);
    b.QALL.head<3>() = r0;
    b.QALLDOT.head<3>() = v0;
    b.QALLDOT2.head<3>() = a0;
    b.QALLDOT.segment<3>(3) = w;
    loadlink::GENLINK_UPDATE_INPUT(link);

    const Mat3& A = b.AMAT;
    const Vec3 p = Vec3(0, 0, 1.3) + off;
    const seclink_type& s = pts[1];
    EXPECT_NEAR((s.POS - (r0 + A * p)).norm(), 0.0, 1e-12);
    EXPECT_NEAR((s.VEL - (v0 + A * w.cross(p))).norm(), 0.0, 1e-12);
    EXPECT_NEAR((s.ACC - (a0 + A * w.cross(w.cross(p)))).norm(), 0.0, 1e-12);
    EXPECT_NEAR((s.OMEGA - A * w).norm(), 0.0, 1e-12);
    EXPECT_NEAR(s.OMEGADOT.norm(), 0.0, 1e-12);
    EXPECT_NEAR((s.TSEC - A * pts[1].TSEC0).norm(), 0.0, 1e-12);
    EXPECT_NEAR((s.TSEC_T - s.TSEC.transpose()).norm(), 0.0, 0.0);
    EXPECT_NEAR((base.BASE_AMAT - A).norm(), 0.0, 0.0);
    EXPECT_NEAR((base.BASE_AMAT_T - A.transpose()).norm(), 0.0, 0.0);

    // Without accelerations the motion follows the new state and ACC, OMEGADOT stay as they were.
    const Vec3 acc = s.ACC, omd = s.OMEGADOT, w2(-0.2, 0.1, 0.6);
    b.QALLDOT.segment<3>(3) = w2;
    b.QALLDOT2.segment<3>(3) = Vec3(1, 1, 1);
    loadlink::GENLINK_UPDATE_INPUT(link, false);
    EXPECT_NEAR((s.VEL - (v0 + A * w2.cross(p))).norm(), 0.0, 1e-12);
    EXPECT_NEAR((s.OMEGA - A * w2).norm(), 0.0, 1e-12);
    EXPECT_EQ(s.ACC, acc);
    EXPECT_EQ(s.OMEGADOT, omd);
    b.QALLDOT.segment<3>(3) = w;
    b.QALLDOT2.segment<3>(3).setZero();
    loadlink::GENLINK_UPDATE_INPUT(link);

    // Offset in section axes: RA = TSEC0^T off; the moment about the centre line gains RA x F.
    EXPECT_NEAR((link.ASEC[1].RA - pts[1].TSEC0_T * off).norm(), 0.0, 1e-12);
    pts[1].FDIST = Vec3(0, 10, 0);
    pts[1].MDIST = Vec3(0, 0, 1);
    loadlink::GENLINK_UPDATE_DISTFORCE(link);
    const Vec3 M = s.TSEC * (pts[1].MDIST + link.ASEC[1].RA.cross(pts[1].FDIST));
    EXPECT_NEAR((link.ASEC[1].MOMENT - M).norm(), 0.0, 1e-12);
    EXPECT_NEAR((link.ASEC[1].FORCE - s.TSEC * pts[1].FDIST).norm(), 0.0, 1e-12);
}

// An offset load point on a deflecting body whose frame moves and turns: the velocity and the
// acceleration handed to the point are the time derivatives of its position (central
// differences along the motion), Coriolis term of the elastic velocity in the turning frame
// included, and its section frame turns at the angular velocity handed to it. The body's coordinates move as q0 + tau qd + tau^2/2 qdd (frame origin and elastic
// coordinates) while the frame turns by the rotation vector tau w + tau^2/2 w' in its own axes.
TEST_F(LinkTest, PointMotionIsTheDerivativeOfItsPosition) {
    body_type& b = make_beam(bodies, 2, 2.0);
    auto pts = points_at({0.0, 1.3, 2.0});
    pts[1].R0 += Vec3(0.2, -0.1, 0.0);
    genlink_type link;
    loadlink::baselink_type base;
    create(link, pts, base, {&b});
    const int n = b.NDOF;
    VecX qd(n), qdd(n);
    for (int i = 0; i < n; ++i) {
        qd(i) = 0.3 * std::sin(1.0 + i);
        qdd(i) = 0.5 * std::cos(2.0 + 0.7 * i);
    }
    const VecX q0 = VecX::LinSpaced(n, 1e-3, -2e-3);
    const Vec4 e0 = core::EAA2EP(Vec4(0.6, 0.0, 0.8, 0.4));
    const auto move_to = [&](double tau) {
        b.QALL = q0 + tau * qd + 0.5 * tau * tau * qdd;
        b.QALLDOT = qd + tau * qdd;
        b.QALLDOT2 = qdd;
        const Vec3 psi = tau * Vec3(qd.segment<3>(3)) + 0.5 * tau * tau * Vec3(qdd.segment<3>(3));
        const double phi = psi.norm();
        Vec4 turn(1.0, 0.0, 0.0, 0.0);
        if (phi > 0.0) turn << std::cos(0.5 * phi), std::sin(0.5 * phi) * psi / phi;
        b.EULER = core::SUMROTREL(e0, turn);
        b.AMAT = core::CAMAT(b.EULER);
        loadlink::GENLINK_UPDATE_INPUT(link);
        return pts[1];
    };
    const double h = 1e-4;
    const seclink_type p = move_to(h), m = move_to(-h), s = move_to(0.0);
    const Vec3 vel = (p.POS - m.POS) / (2 * h), acc = (p.POS - 2.0 * s.POS + m.POS) / (h * h);
    EXPECT_GT(s.VEL.norm(), 0.1);
    EXPECT_NEAR((s.VEL - vel).norm(), 0.0, 1e-7);
    EXPECT_NEAR((s.ACC - acc).norm(), 0.0, 1e-5);
    EXPECT_GT((s.ACC - b.QALLDOT2.head<3>()).norm(), 0.1);
    // The section frame turns at the angular velocity handed over: the axial vector of
    // dTSEC/dt TSEC^T (TSEC is the frame turned by the linearised elastic rotation, orthogonal
    // to the order of the small elastic rotations squared).
    const Mat3 W = (p.TSEC - m.TSEC) / (2 * h) * s.TSEC_T;
    const Vec3 turn(0.5 * (W(2, 1) - W(1, 2)), 0.5 * (W(0, 2) - W(2, 0)), 0.5 * (W(1, 0) - W(0, 1)));
    EXPECT_GT((s.OMEGA - b.AMAT * b.QALLDOT.segment<3>(3)).norm(), 0.1);  // the node turns too
    EXPECT_NEAR((s.OMEGA - turn).norm(), 0.0, 2e-3);
}

// Concentrated loads go to the nearer node of the element (mid-element: node 1); a pure moment
// is applied even without a force; a force of 1e-8 or less is dropped. The loads are given in
// the point's section axes (turned by S0 from the body's) on a body turned by A: the node
// takes S0 F and S0 M in body axes, the frame the force A S0 F in global axes.
TEST_F(LinkTest, ConcentratedLoadsGoToTheNearerNode) {
    body_type& b = make_beam(bodies, 2, 2.0);
    const Mat3 S0 = core::rot_x(0.5) * core::rot_z(-0.2);
    b.EULER = core::AMAT2EULER(core::rot_z(0.3) * core::rot_y(0.4));
    b.AMAT = core::CAMAT(b.EULER);
    struct Case {
        double z;
        Vec3 F, M;
        int node;  // body node expected to carry the load
    } cases[] = {
        {1.5, Vec3(10, 0, 0), Vec3::Zero(), 2},   // mid element 2 -> its node 1 = body node 2
        {1.51, Vec3(10, 0, 0), Vec3::Zero(), 3},  // just beyond -> body node 3
        {1.7, Vec3::Zero(), Vec3(0, 0, 4), 3},    // pure moment
        {1.7, Vec3(1e-9, 0, 0), Vec3::Zero(), 0}, // negligible force: nothing
    };
    for (const Case& c : cases) {
        auto pts = points_at({0.0, c.z, 2.0});
        pts[1].FCONC = c.F;
        pts[1].MCONC = c.M;
        pts[1].TSEC0 = S0;
        pts[1].TSEC0_T = S0.transpose();
        genlink_type link;
        loadlink::baselink_type base;
        create(link, pts, base, {&b});
        loadlink::GENLINK_UPDATE_INPUT(link);
        clear_loads(bodies);
        loadlink::GENLINK_UPDATE_CFORCE(link);
        if (c.node == 0) {
            EXPECT_EQ(b.QEXTALL.norm(), 0.0);
            continue;
        }
        const int off = 6 * c.node - 6;
        EXPECT_NEAR((b.QEXTALL.segment<3>(off) - S0 * c.F).norm(), 0.0, 1e-12) << c.z;
        EXPECT_NEAR((b.QEXTALL.segment<3>(off + 3) - S0 * c.M).norm(), 0.0, 1e-12) << c.z;
        EXPECT_NEAR((b.QEXTALL.head<3>() - b.AMAT * S0 * c.F).norm(), 0.0, 1e-12);
    }
}
