#include "numlib/optimiser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/messages.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::numlib {
namespace {

// Runs DNCONF with the standard output captured.
struct Outcome {
    std::vector<double> x;
    double fobj;
    std::vector<std::string> out;
};

Outcome run(const DnconfProblem& fcn, int m, int meq, const std::vector<double>& guess,
        const std::vector<double>& lb, const std::vector<double>& ub, int maxit = 100) {
    const int n = static_cast<int>(guess.size());
    Outcome r{std::vector<double>(n, -99.0), -99.0, {}};
    core::message_state().capture_stdout = &r.out;
    DNCONF(fcn, m, meq, n, guess.data(), 0, lb.data(), ub.data(), nullptr, 0, maxit, r.x.data(),
           r.fobj);
    core::message_state().capture_stdout = nullptr;
    return r;
}

// g = x1 + x2 - 2 = 0 and the objective f = x1 - 2 x2: zero residuals at (4/3, 2/3).
void linear_problem(int, int, int, const double* x, const int*, double& f, double* g) {
    g[0] = x[0] + x[1] - 2.0;
    f = x[0] - 2.0 * x[1];
}

TEST(Dnconf, SolvesALinearProblemInsideAndOnTheBounds) {
    numlib_state().NUMLIB_STATUS = 77;
    Outcome r = run(linear_problem, 1, 1, {0.0, 0.0}, {-10.0, -10.0}, {10.0, 10.0});
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(numlib_status(), 77);  // success leaves the status as it was
    EXPECT_NEAR(r.x[0], 4.0 / 3.0, 1e-6);
    EXPECT_NEAR(r.x[1], 2.0 / 3.0, 1e-6);
    EXPECT_NEAR(r.fobj, 0.0, 1e-6);
    // With x2 <= 0.5 the least-squares minimum lies on the bound: d/dx1 = 0 gives
    // x1 = 1 + x2/2 = 1.25, and the gradient in x2 points out of the box there.
    r = run(linear_problem, 1, 1, {0.0, 0.0}, {-10.0, -10.0}, {10.0, 0.5});
    EXPECT_NEAR(r.x[0], 1.25, 1e-6);
    EXPECT_EQ(r.x[1], 0.5);
    EXPECT_NEAR(r.fobj, 1.25 - 1.0, 1e-6);
}

TEST(Dnconf, SolvesANonlinearProblem) {
    // Unit circle and x1 = x2: (1/sqrt 2, 1/sqrt 2) from a start far off, inside [0, 2]^2.
    const DnconfProblem circle = [](int, int, int, const double* x, const int* active, double& f,
                                    double* g) {
        EXPECT_EQ(active[0], 1);
        g[0] = x[0] * x[0] + x[1] * x[1] - 1.0;
        f = x[0] - x[1];
    };
    const Outcome r = run(circle, 1, 1, {2.0, 0.1}, {0.0, 0.0}, {2.0, 2.0});
    EXPECT_NEAR(r.x[0], std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(r.x[1], std::sqrt(0.5), 1e-5);
}

TEST(Dnconf, FeasibleStartEndsAtOnce) {
    int calls_at_other_points = 0;
    const DnconfProblem fcn = [&](int, int, int, const double* x, const int*, double& f, double* g) {
        if (x[0] != 1.0 || x[1] != 2.0) ++calls_at_other_points;
        g[0] = (x[0] - 1.0) * (x[1] + 3.0);
        g[1] = x[1] - 2.0;
        f = (x[0] - 1.0) * (x[0] - 1.0);
    };
    const Outcome r = run(fcn, 2, 2, {1.0, 2.0}, {0.0, 0.0}, {5.0, 5.0});
    EXPECT_EQ(r.x, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(r.fobj, 0.0);
    EXPECT_LE(calls_at_other_points, 2);  // at most the difference steps of one Jacobian
}

TEST(Dnconf, JacobianOfALinearProblem) {
    // g = A x - b, f = c^T x: the Jacobian is (A; c^T) up to the rounding of the difference.
    const double a[2][3] = {{1.0, -2.0, 0.5}, {3.0, 0.0, -1.0}};
    const double c[3] = {0.25, 4.0, -3.0};
    const DnconfProblem fcn = [&](int, int, int, const double* x, const int*, double& f, double* g) {
        for (int i = 0; i < 2; ++i) g[i] = a[i][0] * x[0] + a[i][1] * x[1] + a[i][2] * x[2] - 1.0;
        f = c[0] * x[0] + c[1] * x[1] + c[2] * x[2];
    };
    const double x[3] = {0.3, -1.2, 2.0};
    const int active[3] = {1, 1, 1};
    std::vector<double> jac(9);
    double fobj = 0.0;
    dnconf_jacobian(fcn, 2, 2, 3, x, active, jac.data(), fobj);
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(jac[3 * j + 0], a[0][j], 1e-6);
        EXPECT_NEAR(jac[3 * j + 1], a[1][j], 1e-6);
        EXPECT_NEAR(jac[3 * j + 2], c[j], 1e-6);
    }
    // fobj: the objective at the last point, x + 1e-8 e_3.
    EXPECT_NEAR(fobj, c[0] * 0.3 + c[1] * -1.2 + c[2] * (2.0 + 1e-8), 1e-15);
}

TEST(Dnconf, RefusedInputsReportWithoutWaiting) {
    // Inequality constraints are not offered: message, status 1, x and fobj untouched.
    Outcome r = run(linear_problem, 3, 2, {0.5, 0.5}, {0.0, 0.0}, {1.0, 1.0});
    EXPECT_EQ(numlib_status(), 1);
    EXPECT_EQ(r.out, std::vector<std::string>{"Sorry, DNCONF can presently only solve with equality constraints"});
    EXPECT_EQ(r.x, (std::vector<double>{-99.0, -99.0}));
    EXPECT_EQ(r.fobj, -99.0);
    // Crossed bounds: the set-up fails, x = XGUESS.
    r = run(linear_problem, 1, 1, {0.5, 0.5}, {0.0, 2.0}, {1.0, 1.0});
    EXPECT_EQ(numlib_status(), 2);
    EXPECT_EQ(r.out, std::vector<std::string>{"Error in DTNLSPBC_INIT"});
    EXPECT_EQ(r.x, (std::vector<double>{0.5, 0.5}));
    // Residuals that are not finite at the start.
    const DnconfProblem nan_problem = [](int, int, int, const double*, const int*, double& f,
                                         double* g) {
        g[0] = std::nan("");
        f = 0.0;
    };
    r = run(nan_problem, 1, 1, {0.5}, {0.0}, {1.0});
    EXPECT_EQ(numlib_status(), 3);
    EXPECT_EQ(r.out, std::vector<std::string>{"Error in DTNLSPBC_SOLVE"});
}

}  // namespace
}  // namespace ardvane::numlib
