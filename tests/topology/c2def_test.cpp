// Centre-line geometry: polyline length, spline positions and twist, and the section frame.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/global_vars.hpp"
#include "topology/c2def.hpp"

using namespace ardvane;
using namespace ardvane::topology;

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// Takes each row as x, y, z and a twist in degrees, and stores the twist in radians. NSEC and
// complete are set by hand because no command reader runs here.
c2def_input_type line_of(std::initializer_list<std::array<double, 4>> rows) {
    c2def_input_type c;
    for (const auto& r : rows) c.SEC.push_back({r[0], r[1], r[2], r[3] * kDeg, true});
    c.NSEC = static_cast<int>(c.SEC.size());
    c.complete = true;
    return c;
}

// Compares by the length of the difference vector, so one tolerance covers all three components
// together.
void expect_near(const Vec3& a, const Vec3& b, double tol = 1e-12) {
    EXPECT_LT((a - b).norm(), tol) << a.transpose() << " vs " << b.transpose();
}

}  // namespace

TEST(CentreLine, PolylineLengthIsTheSumOfTheSegments) {
    auto c = line_of({{0, 0, 0, 0}, {3, 4, 0, 0}, {3, 4, 12, 0}});
    // The segments are 3-4-5 and a straight 12, which gives 5 + 12 = 17. A single row has no
    // segment and gives 0.
    EXPECT_DOUBLE_EQ(GET_MBDY_TOTAL_LENGTH(c), 17.0);
    EXPECT_FALSE(c.AKIMA_DONE);  // the length alone builds no splines
    EXPECT_EQ(GET_MBDY_TOTAL_LENGTH(line_of({{1, 2, 3, 0}})), 0.0);
}

TEST(CentreLine, TwoRowLineIsStraightWithLinearTwist) {
    auto c = line_of({{0, 0, 0, 0}, {0, 0, 10, 10}});
    // The range goes past both ends on purpose: the line must continue linearly, so s = -0.1 gives
    // z = -1 and a twist of -1 degree.
    for (double s : {-0.1, 0.0, 0.25, 0.6, 1.0, 1.1}) {
        Vec3 p;
        double tw = 0.0;
        Mat3 A;
        GET_BODY_POS(c, s, p);
        GET_BODY_TWIST(c, s, tw);
        expect_near(p, Vec3(0, 0, 10 * s));
        EXPECT_NEAR(tw, 10 * s * kDeg, 1e-14) << s;
        GET_BODY_POSNORIENTATION(c, s, p, A);
        const double t = 10 * s * kDeg;
        Mat3 expected;
        expected << std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1;
        EXPECT_LT((A - expected).norm(), 1e-12) << s;
    }
    EXPECT_TRUE(c.AKIMA_DONE);
}

TEST(CentreLine, CurvePassesThroughEveryRowAtItsChordPosition) {
    // Three rows with unequal segments (4 and 12): the middle row sits at s = 0.25.
    auto c3 = line_of({{0, 0, 0, 0}, {0, 0, 4, 20}, {0, 7.2, 13.6, -10}});
    // Five rows on a bent line.
    auto c5 = line_of({{0, 0, 0, 0}, {1, 0, 2, 5}, {1, 1, 4, 10}, {2, 1, 6, 0}, {2, 2, 9, -5}});
    for (auto* c : {&c3, &c5}) {
        const double L = GET_MBDY_TOTAL_LENGTH(*c);
        double d = 0.0;
        for (int k = 0; k < c->NSEC; ++k) {
            // The chord length is added before the row is evaluated, so row 0 is tested at s = 0
            // and the last row at d / L = 1.
            if (k > 0)
                d += (Vec3(c->SEC[k].X, c->SEC[k].Y, c->SEC[k].Z) - Vec3(c->SEC[k - 1].X, c->SEC[k - 1].Y, c->SEC[k - 1].Z)).norm();
            Vec3 p;
            double tw = 0.0;
            GET_BODY_POS(*c, d / L, p);
            GET_BODY_TWIST(*c, d / L, tw);
            expect_near(p, Vec3(c->SEC[k].X, c->SEC[k].Y, c->SEC[k].Z), 1e-12);
            EXPECT_NEAR(tw, c->SEC[k].TWIST, 1e-12);
        }
    }
    Vec3 p;
    // Checks the chord rule with a fixed number, independent of the loop's running sum: 4 / (4 +
    // 12) = 0.25.
    GET_BODY_POS(c3, 0.25, p);
    expect_near(p, Vec3(0, 0, 4));
}

TEST(CentreLine, FrameRule) {
    struct Case {
        Vec3 dir;
        double twist_deg;
        Vec3 ex, ey, ez;
    } cases[] = {
        {{0, 0, 1}, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 5}, 90, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {{2, 0, 0}, 0, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {{0, 0, -1}, 0, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{1e-4, 1, 0}, 0, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  // snapped to +y
        {{0, -1, 1e-4}, 0, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{0, 1, 1}, 0, {1, 0, 0}, {0, std::sqrt(0.5), -std::sqrt(0.5)}, {0, std::sqrt(0.5), std::sqrt(0.5)}},
    };
    for (const Case& c : cases) {
        Mat3 A;
        // The direction need not have unit length: (0, 0, 5) still gives ez = (0, 0, 1). In the
        // two snapped cases the 1e-4 tilt must vanish completely, since it is far larger than the
        // 1e-12 tolerance.
        GET_ORIENTATION_THETAZ(c.dir, c.twist_deg * kDeg, A);
        expect_near(A.col(0), c.ex);
        expect_near(A.col(1), c.ey);
        expect_near(A.col(2), c.ez);
        // A determinant of +1 rules out a mirrored frame.
        EXPECT_NEAR(A.determinant(), 1.0, 1e-12);
    }
    // A positive twist turns the section x axis towards its y axis about the tangent.
    Mat3 A0, A1;
    // Neither along an axis nor of unit length, so no snapping or special direction hides an error
    // in the general rule.
    const Vec3 t(0.3, -0.5, 0.8);
    GET_ORIENTATION_THETAZ(t, 0.0, A0);
    GET_ORIENTATION_THETAZ(t, 0.2, A1);
    expect_near(A1.col(0), std::cos(0.2) * A0.col(0) + std::sin(0.2) * A0.col(1));
    EXPECT_LT((A1.transpose() * A1 - Mat3::Identity()).norm(), 1e-12);
    EXPECT_NEAR(A0.col(1).x(), 0.0, 1e-15);  // y axis normal to the main-body x axis
    // Two opposite directions are normal to both the tangent and x; the frame takes the one whose
    // y component is not negative.
    EXPECT_GE(A0.col(1).y(), 0.0);
}
