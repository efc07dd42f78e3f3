// Clamped cantilevers against Timoshenko beam theory: static tip deflection under self-weight
// and under a tip force, and the first two bending frequencies of the free response.
#include <cmath>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

// The steel tube of tests/models/validation_cantilever (outer diameter 0.3 m, wall 0.01 m).
struct Tube {
    double D, t, E = 2.1e11, nu = 0.3, rho = 7850.0;
    double d() const { return D - 2.0 * t; }
    double A() const { return M_PI / 4.0 * (D * D - d() * d()); }
    double I() const { return M_PI / 64.0 * (std::pow(D, 4) - std::pow(d(), 4)); }
    double G() const { return E / (2.0 * (1.0 + nu)); }
    double k() const { return 2.0 * (1.0 + nu) / (4.0 + 3.0 * nu); }  // thin circular tube
    double m() const { return rho * A(); }
};

// Tip deflection of a Timoshenko cantilever of length L under a uniform load q:
//   w = q L^4 / (8 E I) + q L^2 / (2 k G A)
double uniform_load_tip(const Tube& s, double L, double q) {
    return q * std::pow(L, 4) / (8.0 * s.E * s.I()) + q * L * L / (2.0 * s.k() * s.G() * s.A());
}

}  // namespace

// Self-weight of a 5 m tube, m = 71.52 kg/m, q = m g = 701.6 N/m with g = 9.81 m/s^2:
// bending share 2.7220 mm, shear share 0.0225 mm, w = 2.7445 mm. The beam lies along global x
// and gravity pulls along +z, so the tip ends at (5, 0, w) up to the shortening of order w^2/L.
TEST(Cantilever, SelfWeightTipDeflection) {
    const Tube tube{0.3, 0.01};
    const double L = 5.0, g = 9.81;
    const double w = uniform_load_tip(tube, L, tube.m() * g);
    ASSERT_NEAR(w, 2.7445e-3, 1e-6);  // the formula's own value, written out above

    for (const char* model : {"selfweight", "selfweight_bodies"}) {
        SCOPED_TRACE(model);
        ModelRun run("validation_cantilever");
        const ResultFile r = run.run_and_read(std::string(model) + ".vrc", std::string("res/") + model);
        ASSERT_EQ(r.rows.size(), 250u);  // 0.5 s in steps of 0.002 s
        const auto x = r.series("pos-x"), y = r.series("pos-y"), z = r.series("pos-z");
        EXPECT_NEAR(z.back(), w, 0.005 * w);
        EXPECT_NEAR(x.back(), L, 1e-5);
        EXPECT_NEAR(y.back(), 0.0, 1e-9);
        // settled: the last tenth of the run moves by less than 0.01 % of the deflection
        EXPECT_NEAR(z[225], z.back(), 1e-4 * w);
    }
}

// A force P = 10 kN at the free end of the same tube, without gravity:
// w = P L^3 / (3 E I) + P L / (k G A) = 20.6919 mm + 0.1281 mm = 20.8199 mm.
TEST(Cantilever, TipForceDeflection) {
    const Tube tube{0.3, 0.01};
    const double L = 5.0, P = 1.0e4;
    const double w = P * std::pow(L, 3) / (3.0 * tube.E * tube.I()) + P * L / (tube.k() * tube.G() * tube.A());
    ASSERT_NEAR(w, 20.8199e-3, 1e-7);

    for (const char* model : {"tipforce", "tipforce_bodies"}) {
        SCOPED_TRACE(model);
        ModelRun run("validation_cantilever");
        const ResultFile r = run.run_and_read(std::string(model) + ".vrc", std::string("res/") + model);
        ASSERT_EQ(r.rows.size(), 250u);
        const auto z = r.series("pos-z"), y = r.series("pos-y");
        EXPECT_NEAR(z.back(), w, 0.005 * w);
        EXPECT_NEAR(y.back(), 0.0, 1e-9);
        EXPECT_NEAR(z[225], z.back(), 1e-4 * w);
    }
}

// The same tube and force with the section given as a fully populated 6x6 stiffness matrix
// (strain order gamma_x, gamma_y, eps_z, kappa_x, kappa_y, kappa_z): diag(k G A, k G A, E A,
// E I, E I, G K) gives the tip deflection of the isotropic element above. A bend-twist
// coupling K56 = c = 0.5 sqrt(E I G K) then leaves the section forces of statics, shear P and
// moment P (L - z) about main-body y (the force pulls along main-body -x) and no torque, and
// the section flexibility gives kappa_y = G K M / D and kappa_z = -c M / D, D = E I G K - c^2:
//   w = P L / (k G A) + P L^3 G K / (3 D) = 27.7172 mm,
//   tip rotations theta_y = -P L^2 G K / (2 D) = -0.47422 deg, theta_z = c P L^2 / (2 D) = 0.27035 deg.
TEST(Cantilever, FullyPopulatedSectionWithBendTwistCoupling) {
    const Tube tube{0.3, 0.01};
    const double L = 5.0, P = 1.0e4;
    const double EI = tube.E * tube.I(), GK = tube.G() * 2.0 * tube.I(), kGA = tube.k() * tube.G() * tube.A();
    const double c = 0.5 * std::sqrt(EI * GK), D = EI * GK - c * c;
    const double deg = 180.0 / M_PI;
    struct Case {
        const char* subset;
        double w, theta_y, theta_z;  // [m], [deg], [deg]
    };
    const Case cases[] = {
        {"set 1 1;", P * L / kGA + P * L * L * L / (3.0 * EI), -P * L * L / (2.0 * EI) * deg, 0.0},
        {"set 1 2;", P * L / kGA + P * L * L * L * GK / (3.0 * D), -P * L * L * GK / (2.0 * D) * deg,
         c * P * L * L / (2.0 * D) * deg},
    };
    ASSERT_NEAR(cases[1].w, 27.7172e-3, 1e-7);
    ASSERT_NEAR(cases[1].theta_z, 0.27035, 1e-5);
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.subset);
        ModelRun run("validation_cantilever");
        run.replace("tipforce_fpm.vrc", "set 1 1;", cs.subset);
        const ResultFile r = run.run_and_read("tipforce_fpm.vrc", "res/tipforce_fpm");
        ASSERT_EQ(r.rows.size(), 250u);
        const auto z = r.series("pos-z"), y = r.series("pos-y");
        EXPECT_NEAR(z.back(), cs.w, 1e-4 * cs.w);
        EXPECT_NEAR(y.back(), 0.0, 1e-9);
        EXPECT_NEAR(r.series("proj_ang tx").back(), 0.0, 1e-9);
        EXPECT_NEAR(r.series("proj_ang ty").back(), cs.theta_y, 1e-4 * std::abs(cs.theta_y));
        EXPECT_NEAR(r.series("proj_ang tz").back(), cs.theta_z, 1e-4 * std::abs(cs.theta_y));
        EXPECT_NEAR(z[225], z.back(), 1e-5 * cs.w);
    }
}

// A slender tube of 10 m (outer diameter 0.1 m, wall 5 mm: EI = 3.5450e5 N m^2, m = 11.714
// kg/m), released undeformed under a weak gravity, swings about its static line. Euler-
// Bernoulli frequencies of a clamped-free beam, f_n = (beta_n L)^2 / (2 pi L^2) sqrt(EI/m)
// with beta_1 L = 1.875104 and beta_2 L = 4.694091: f1 = 0.97348 Hz, f2 = 6.1007 Hz. Shear and
// rotary inertia lower them by less than 0.1 % at this slenderness (L / r = 297), and the
// trapezoidal rule (beta 1/4, gamma 1/2) lengthens the period of the second mode by
// (omega dt)^2 / 12 = 0.05 %.
TEST(Cantilever, FirstTwoBendingFrequenciesOfTheFreeResponse) {
    const Tube tube{0.1, 0.005};
    const double L = 10.0;
    const double c = std::sqrt(tube.E * tube.I() / tube.m()) / (2.0 * M_PI * L * L);
    const double f1 = std::pow(1.875104, 2) * c, f2 = std::pow(4.694091, 2) * c;
    ASSERT_NEAR(f1, 0.97348, 1e-5);
    ASSERT_NEAR(f2, 6.1007, 1e-4);

    for (const char* model : {"free_response", "free_response_bodies"}) {
        SCOPED_TRACE(model);
        ModelRun run("validation_cantilever");
        const ResultFile r = run.run_and_read(std::string(model) + ".vrc", std::string("res/") + model);
        ASSERT_EQ(r.rows.size(), 1500u);
        const auto modes = main_oscillations(components(r.series("pos-z"), 0.002), 0.002);
        ASSERT_GE(modes.size(), 2u);
        EXPECT_NEAR(modes[0].frequency, f1, 0.01 * f1) << describe(modes);
        EXPECT_NEAR(modes[1].frequency, f2, 0.01 * f2) << describe(modes);
        EXPECT_LT(std::abs(modes[0].decay), 1e-3);  // no damping in the model or the scheme
    }
}

// The same tube with Rayleigh damping C = alpha M + beta K (alpha = 0.02 1/s, beta = 5e-4 s):
// each mode decays as exp(-(alpha + beta omega_n^2) t / 2), -0.019353 1/s in the first mode
// and -0.37733 1/s in the second (omega_n = 2 pi f_n of the undamped beam above).
TEST(Cantilever, RayleighDampingOfTheFirstTwoModes) {
    const Tube tube{0.1, 0.005};
    const double L = 10.0, alpha = 0.02, beta = 5e-4;
    const double c = std::sqrt(tube.E * tube.I() / tube.m()) / L / L;
    const double w1 = std::pow(1.875104, 2) * c, w2 = std::pow(4.694091, 2) * c;
    const double d1 = -(alpha + beta * w1 * w1) / 2.0, d2 = -(alpha + beta * w2 * w2) / 2.0;
    ASSERT_NEAR(d1, -0.019353, 1e-6);
    ASSERT_NEAR(d2, -0.37733, 1e-5);

    ModelRun run("validation_cantilever");
    const ResultFile r = run.run_and_read("free_response_damped.vrc", "res/free_response_damped");
    ASSERT_EQ(r.rows.size(), 1500u);
    const auto modes = main_oscillations(components(r.series("pos-z"), 0.002), 0.002);
    ASSERT_GE(modes.size(), 2u) << describe(modes);
    EXPECT_NEAR(modes[0].frequency * 2.0 * M_PI, w1, 0.01 * w1) << describe(modes);
    EXPECT_NEAR(modes[1].frequency * 2.0 * M_PI, w2, 0.01 * w2) << describe(modes);
    EXPECT_NEAR(modes[0].decay, d1, 0.02 * std::abs(d1)) << describe(modes);
    EXPECT_NEAR(modes[1].decay, d2, 0.02 * std::abs(d2)) << describe(modes);
}
