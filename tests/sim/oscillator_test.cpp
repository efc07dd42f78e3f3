#include <gtest/gtest.h>

#include <cmath>

#include "sim/time_loop.hpp"
#include "structure_fixture.hpp"

using namespace ardvane;
using ardvane::testing::CoreFixture;

// A cantilever of one Timoshenko element, its frame held by a constraint: a linear system
// of six elastic coordinates, M q'' + K q = 0. Started in one of its modes it stays in that
// mode and moves as a single oscillator of frequency w, which the Newmark scheme integrates
// with its known discrete behaviour:
//  - beta 1/4, gamma 1/2: amplitude and energy are kept, and the discrete angular frequency is
//    W = (2/dt) arctan(w dt/2);
//  - beta 0.27, gamma 0.51: the amplitude decays by the spectral radius of the scheme's
//    amplification matrix every step.
namespace {

class OscillatorTest : public CoreFixture {
protected:
    body::body_type* beam = nullptr;

    void build(double beta, double gamma, double dt) {
        set_newmark(beta, gamma, dt);
        body::body_type& b = beam_body("cantilever", 2.0);
        beam = &b;

        // The frame is held: its six coordinates keep their initial values (zero).
        auto& c = hand_constraint(3, {&b}, 6);
        c.G[0].V.topRows(6).setIdentity();
        c.FIX.assign(6, 0.0);

        auto& set = core::simulation_settings();
        set.convergence_limits = {1e-9, 1e-14, 1e-12};
        core::STRUCTURE_INITIALISE_GLOBALS(s());
        core::SOLVER_INITIALISE();
        body::BODY_UPDATE_T(b, false, true);
    }

    // The beam built for the time step w dt = 1 of its lowest mode (w, shape): the body
    // forms its effective elastic block once, with the time step of its first update.
    std::pair<double, VecX> build_for_lowest_mode(double beta, double gamma) {
        build(beta, gamma, 1.0);
        Eigen::GeneralizedSelfAdjointEigenSolver<MatX> es(beam->KQQ, beam->MQQ);
        const double w = std::sqrt(es.eigenvalues()(0));
        const VecX shape = es.eigenvectors().col(0);
        reset_all();
        core::message_state().capture = &lines;
        build(beta, gamma, 1.0 / w);
        return {w, shape};
    }

    double energy() { return core::STRUCTURE_EKIN(s()) + core::STRUCTURE_EPOT(s()); }
};

// Spectral radius of the Newmark amplification matrix of the undamped oscillator
// a = -w^2 u, in units where dt = 1 (w becomes w dt): the columns are the images of the
// states (u, v, a) = e_j after one step.
double newmark_spectral_radius(double beta, double gamma, double wdt) {
    Eigen::Matrix3d A;
    for (int j = 0; j < 3; ++j) {
        Eigen::Vector3d x = Eigen::Vector3d::Zero();
        x(j) = 1.0;
        const double u = x(0), v = x(1), a = x(2);
        const double u1 = (u + v + (0.5 - beta) * a) / (1.0 + beta * wdt * wdt);
        const double a1 = -wdt * wdt * u1;
        const double v1 = v + (1.0 - gamma) * a + gamma * a1;
        A.col(j) << u1, v1, a1;
    }
    return A.eigenvalues().cwiseAbs().maxCoeff();
}

}  // namespace

TEST_F(OscillatorTest, TrapezoidalRuleKeepsEnergyWithTheDiscretePeriod) {
    const auto [w, shape] = build_for_lowest_mode(0.25, 0.5);
    const double dt = 1.0 / w;  // w dt = 1: a clear period elongation
    const double amp = 1e-7;
    beam->QALL.tail(6) = amp * shape / shape.cwiseAbs().maxCoeff();
    beam->QALLDOT2.tail(6) = -w * w * beam->QALL.tail(6);  // consistent start
    const int peak = [&] { int i; shape.cwiseAbs().maxCoeff(&i); return i; }();
    const double q0 = beam->QALL(6 + peak);
    const double e0 = energy();

    const double W = 2.0 / dt * std::atan(w * dt / 2.0);
    const double T = 2.0 * M_PI / W;
    auto& set = core::simulation_settings();
    set.time_stop = 3.0 * T;
    core::SIMULATE();

    // The state at the end is cos(W t) times the start (cos(w t) would differ by far), the
    // energy is kept and the held frame has not moved.
    const double t = core::global_vars().GLOBAL_TIME;
    EXPECT_NEAR(beam->QALL(6 + peak), std::cos(W * t) * q0, 1e-6 * amp);
    EXPECT_NEAR(energy(), e0, 1e-9 * e0);
    EXPECT_LT(beam->QALL.head(6).norm(), 1e-12 * amp);
}

TEST_F(OscillatorTest, DefaultParametersDampAsTheirSpectralRadius) {
    const auto [w, shape] = build_for_lowest_mode(0.27, 0.51);
    const double dt = 1.0 / w;
    const double amp = 1e-7;
    beam->QALL.tail(6) = amp * shape / shape.cwiseAbs().maxCoeff();
    beam->QALLDOT2.tail(6) = -w * w * beam->QALL.tail(6);
    const double e0 = energy();
    const int steps = 200;
    core::simulation_settings().time_stop = (steps - 0.5) * dt;
    core::SIMULATE();
    const double rho = newmark_spectral_radius(0.27, 0.51, 1.0);
    ASSERT_LT(rho, 1.0);
    // Energy goes with the square of the amplitude.
    EXPECT_NEAR(energy() / e0, std::pow(rho, 2 * steps), 0.01 * std::pow(rho, 2 * steps)) << rho;
}
