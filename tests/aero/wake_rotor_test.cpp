// The upstream rotor of the wake meandering model: the rigid rotor of
// tests/induction/rigid_rotor.hpp placed by the wake set-up at its operating point and evaluated
// quasi-steadily, against blade-element momentum theory solved on its own.
#include <gtest/gtest.h>

#include <cmath>

#include "aero/aero.hpp"
#include "aero/wake_rotor.hpp"
#include "induction/bem_momentum.hpp"
#include "induction/rigid_rotor.hpp"

using namespace ardvane;
using namespace ardvane::testing::bem_momentum;
using ardvane::testing::RigidRotor;

namespace {

// The rigid rotor with its sections along the blade axis (section axes = blade axes), as the
// rotor initialisation leaves them in centre-line coordinates.
struct Upstream {
    RigidRotor r;
    explicit Upstream(const Operating& o) : r(o.B, radii(), float(o.chord), float(o.cl), o.R) {
        r.wind(o.V);
        r.input.TIPLOSS_METHOD = o.tiploss ? 1 : 0;
        r.init();
        for (auto& blade : r.rotor.BLADE)
            for (std::size_t k = 0; k < blade.SEC.size(); ++k) {
                blade.SEC[k].POS = Vec3(0, 0, radii()[k]);
                blade.SEC[k].S = radii()[k];
            }
        ardvane::core::global_vars().GLOBAL_DELTAT = 0.05;
    }
};

}  // namespace

TEST(WakeRotor, QuasiSteadyInductionIsMomentumTheory) {
    for (const Operating& o : {Operating{}, Operating{2, 1.2, 1.0, 20.0, 10.0, 3.0, true}}) {
        SCOPED_TRACE(o.tiploss ? "tip loss" : "no tip loss");
        Upstream u(o);
        const Vec3 hub(3, -200, -40);
        wind::upstream_rotor_type out;
        aero::WAKE_QUASI_ROTOR(u.r.rotor, u.r.input, hub, o.omega, 0.0, o.V, 0.0, out);

        // Two blades at azimuth 0 and pi: the tips' mean distance from their centroid.
        EXPECT_NEAR(out.R, o.R, 1e-12);
        ASSERT_EQ(out.A.size(), 8u);
        ASSERT_EQ(out.RADIUS_ND.size(), 8u);
        ASSERT_EQ(out.S_REL.size(), 8u);
        double mean = 0.0;
        for (int j = 0; j < 8; ++j) {
            const double r = radii()[static_cast<std::size_t>(j)];
            EXPECT_NEAR(out.RADIUS_ND[static_cast<std::size_t>(j)], r / o.R, 1e-12);
            EXPECT_NEAR(out.S_REL[static_cast<std::size_t>(j)], r / o.R, 1e-12);
            mean += u.r.bem().point(0, j).A / 8.0;
            if (o.tiploss && j == 7) continue;  // held at CT 4 where Prandtl's factor vanishes
            const Solution want = momentum(o, r);
            EXPECT_NEAR(out.A[static_cast<std::size_t>(j)], want.a, 1e-6) << j;
            EXPECT_NEAR(out.CT[static_cast<std::size_t>(j)], want.CT, 1e-5) << j;
        }
        // The sections carry -a V along the wind, so their mean is the mean factor.
        EXPECT_NEAR(out.a_mean, mean, 1e-6);
    }
}

// The blades stand on a hub of radius h: the centre lines (blade length R) start h out along
// the blade axes, so that the rotor's radius is R + h and the momentum grid's stations lie at
// h + r from the axis.
TEST(WakeRotor, RigidRotorAtItsOperatingPoint) {
    struct Case {
        int B;
        std::vector<double> azimuths;  // of the blades, by blade number
        double h;                      // hub radius
    };
    const double pi = 3.141592653589793;
    for (const Case& c : {Case{2, {0.0, pi}, 0.0}, Case{3, {0.0, -2 * pi / 3, 2 * pi / 3}, 0.0},
                          Case{3, {0.0, -2 * pi / 3, 2 * pi / 3}, 1.5}}) {
        SCOPED_TRACE(::testing::Message() << c.B << " blades, hub radius " << c.h);
        Operating o;
        o.B = c.B;
        Upstream u(o);
        const Vec3 hub(3, -200, -40);
        const double omega = 1.5, pitch = 0.1;
        wind::upstream_rotor_type out;
        aero::WAKE_QUASI_ROTOR(u.r.rotor, u.r.input, hub, omega, pitch, o.V, c.h, out);
        const auto& rotor = u.r.rotor;
        EXPECT_EQ(rotor.HUB.HUBPOS, hub);
        EXPECT_TRUE(rotor.HUB.ROT.isIdentity());
        EXPECT_NEAR(out.R, o.R + c.h, 1e-12);
        for (int j = 0; j < 8; ++j)
            EXPECT_NEAR(out.RADIUS_ND[static_cast<std::size_t>(j)] * out.R, c.h + radii()[static_cast<std::size_t>(j)],
                        1e-12);
        for (int b = 0; b < c.B; ++b) {
            const auto& blade = rotor.BLADE[static_cast<std::size_t>(b)];
            // Blade axis z turned about global y by -azimuth: the tip at (-sin psi, 0, cos psi) (R + h).
            const double psi = c.azimuths[static_cast<std::size_t>(b)];
            const Vec3 tip = blade.SECLINKS.back().POS - hub;
            EXPECT_NEAR(tip(0), -std::sin(psi) * std::cos(pitch) * (o.R + c.h), 1e-12) << b;
            EXPECT_NEAR(tip(2), std::cos(psi) * (o.R + c.h), 1e-12) << b;
            for (const auto& l : blade.SECLINKS) {
                // Rigid rotation about global y.
                const Vec3 d = l.POS - hub;
                EXPECT_LT((l.VEL - Vec3(omega * d(2), 0, -omega * d(0))).norm(), 1e-12);
                EXPECT_LT((l.TSEC * l.TSEC_T - Mat3::Identity()).norm(), 1e-12);
            }
        }
        // Blade 1 stands at azimuth 0: its sections' chord axis is turned by the pitch about
        // the blade axis, global z.
        const Mat3& T = rotor.BLADE[0].SECLINKS[0].TSEC;
        EXPECT_NEAR(T(0, 0), std::cos(pitch), 1e-12);
        EXPECT_NEAR(T(1, 0), -std::sin(pitch), 1e-12);
        EXPECT_NEAR(T(2, 2), 1.0, 1e-12);
    }
}

TEST(WakeRotor, NoAeroBlockNoUpstreamRotor) {
    aero::reset_aero_state();
    wind::upstream_rotor_type out;
    EXPECT_FALSE(aero::WAKE_UPSTREAM_ROTOR(Vec3::Zero(), 1.0, 0.0, 10.0, 1.5, out));
}
