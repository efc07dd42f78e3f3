#include "numlib/optimiser.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/messages.hpp"
#include "numlib/lapack.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::numlib {

namespace {

constexpr double FD_STEP = 1.0e-8;  // forward-difference step, the same for every variable

// Settings of the trust-region solver.
struct TrustRegionSettings {
    double eps_radius = 1.0e-5;     // stop when the trust region is smaller
    double eps_residual = 1.0e-5;   // stop when ||F|| is smaller
    double eps_gradient = 1.0e-5;   // stop when the projected gradient J^T F is smaller
    double eps_step = 1.0e-5;       // stop when the accepted step is shorter
    double eps_reduction = 1.0e-5;  // stop when an accepted step reduces ||F|| by less
    int maxit = 0;                  // iteration limit
    int maxit_trial = 100;          // trial steps per iteration
    double radius = 100.0;          // initial trust-region size
};

// Stop codes of the solver (all mean a normal end).
enum TrustRegionStop {
    STOP_ITERATIONS = -1,
    STOP_RADIUS = -2,
    STOP_RESIDUAL = -3,
    STOP_GRADIENT = -4,
    STOP_STEP = -5,
    STOP_REDUCTION = -6,
};

double norm2(const std::vector<double>& v) {
    double s = 0.0;
    for (double e : v) s += e * e;
    return std::sqrt(s);
}

bool all_finite(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double e) { return std::isfinite(e); });
}

// Residual vector (g(1..meq), f) of the problem at x; fobj := f.
class LeastSquaresProblem {
public:
    LeastSquaresProblem(const DnconfProblem& fcn, int m, int meq, int n)
        : fcn_(fcn), m_(m), meq_(meq), n_(n), active_(n, 1), g_(std::max(m, 1)) {}

    int residuals() const { return meq_ + 1; }

    void residual(const double* x, std::vector<double>& r, double& fobj) {
        double f = 0.0;
        fcn_(m_, meq_, n_, x, active_.data(), f, g_.data());
        r.assign(g_.begin(), g_.begin() + meq_);
        r.push_back(f);
        fobj = f;
    }

    void jacobian(const double* x, double* fjac, double& fobj) {
        dnconf_jacobian(fcn_, m_, meq_, n_, x, active_.data(), fjac, fobj);
    }

private:
    const DnconfProblem& fcn_;
    int m_, meq_, n_;
    std::vector<int> active_;
    std::vector<double> g_;
};

// Minimiser of ||F + J s|| over the free variables within ||s|| <= radius, as a damped
// Gauss-Newton (Levenberg-Marquardt) step: (Jf^T Jf + lambda I) s = -Jf^T F with the smallest
// lambda >= 0 whose step fits the trust region. `free_vars` lists the free columns of J.
std::vector<double> trust_region_step(const std::vector<double>& jac, int nres,
                                      const std::vector<int>& free_vars,
                                      const std::vector<double>& grad, double radius,
                                      int max_trials) {
    const int nf = static_cast<int>(free_vars.size());
    std::vector<double> h(static_cast<std::size_t>(nf) * nf), gf(nf), s(nf), chol(h.size());
    for (int a = 0; a < nf; ++a) {
        gf[a] = grad[free_vars[a]];
        for (int b = 0; b < nf; ++b) {
            const double* ca = jac.data() + static_cast<long>(free_vars[a]) * nres;
            const double* cb = jac.data() + static_cast<long>(free_vars[b]) * nres;
            double sum = 0.0;
            for (int r = 0; r < nres; ++r) sum += ca[r] * cb[r];
            h[a + static_cast<long>(b) * nf] = sum;
        }
    }
    // Step for a damping lambda; false when the damped matrix is not positive definite.
    auto solve = [&](double lambda) {
        chol = h;
        for (int a = 0; a < nf; ++a) chol[a + static_cast<long>(a) * nf] += lambda;
        for (int a = 0; a < nf; ++a) s[a] = -gf[a];
        int info = 0, one = 1;
        dpotrf_("U", &nf, chol.data(), &nf, &info, 1);
        if (info != 0) return false;
        dpotrs_("U", &nf, &one, chol.data(), &nf, s.data(), &nf, &info, 1);
        return info == 0 && all_finite(s);
    };
    if (!(solve(0.0) && norm2(s) <= radius)) {
        // ||s(lambda)|| <= ||g|| / lambda: at lambda_hi the step fits the region.
        double lo = 0.0, hi = norm2(gf) / radius;
        if (!solve(hi)) return std::vector<double>(nf, 0.0);
        std::vector<double> fitting = s;
        for (int trial = 0; trial < max_trials; ++trial) {
            const double mid = lo > 0.0 ? std::sqrt(lo * hi) : 0.5 * hi;
            if (solve(mid) && norm2(s) <= radius) {
                hi = mid;
                fitting = s;
                if (norm2(s) >= 0.9 * radius) break;
            } else {
                lo = mid;
            }
        }
        s = fitting;
    }
    return s;
}

// Projected trust-region Gauss-Newton method for min ||F(x)||^2 within [lb, ub]. x holds the
// start (inside the bounds) and receives the last accepted point; fobj the objective there.
int bounded_least_squares(LeastSquaresProblem& prob, int n, std::vector<double>& x,
                          const double* lb, const double* ub, const TrustRegionSettings& set,
                          double& fobj, bool& finite) {
    const int nres = prob.residuals();
    std::vector<double> f, f_trial, jac(static_cast<std::size_t>(nres) * n), grad(n), x_trial(n),
        p(n), jp(nres);
    double dummy = 0.0;
    prob.residual(x.data(), f, fobj);
    finite = all_finite(f);
    if (!finite) return 0;
    prob.jacobian(x.data(), jac.data(), dummy);
    double radius = set.radius;
    for (int iter = 0;; ++iter) {
        const double fnorm = norm2(f);
        if (fnorm < set.eps_residual) return STOP_RESIDUAL;
        // Gradient J^T F and the free variables (those not held at a bound by it).
        std::vector<int> free_vars;
        double pgnorm = 0.0;
        for (int j = 0; j < n; ++j) {
            double gj = 0.0;
            for (int r = 0; r < nres; ++r) gj += jac[r + static_cast<long>(j) * nres] * f[r];
            grad[j] = gj;
            const bool held = (x[j] <= lb[j] && gj > 0.0) || (x[j] >= ub[j] && gj < 0.0);
            if (!held) {
                free_vars.push_back(j);
                pgnorm += gj * gj;
            }
        }
        if (std::sqrt(pgnorm) < set.eps_gradient) return STOP_GRADIENT;
        if (iter >= set.maxit) return STOP_ITERATIONS;

        bool accepted = false;
        for (int trial = 0; trial < set.maxit_trial && !accepted; ++trial) {
            const std::vector<double> s =
                trust_region_step(jac, nres, free_vars, grad, radius, set.maxit_trial);
            // The step projected onto the bounds; held variables stay.
            x_trial = x;
            std::fill(p.begin(), p.end(), 0.0);
            for (std::size_t a = 0; a < free_vars.size(); ++a) {
                const int j = free_vars[a];
                x_trial[j] = std::clamp(x[j] + s[a], lb[j], ub[j]);
                p[j] = x_trial[j] - x[j];
            }
            const double pnorm = norm2(p);
            if (pnorm < set.eps_step) return STOP_STEP;
            // Predicted and actual reduction of ||F||^2 / 2.
            for (int r = 0; r < nres; ++r) {
                double sum = f[r];
                for (int j = 0; j < n; ++j) sum += jac[r + static_cast<long>(j) * nres] * p[j];
                jp[r] = sum;
            }
            const double pred = 0.5 * (fnorm * fnorm - std::pow(norm2(jp), 2));
            double ftrial_obj = 0.0;
            prob.residual(x_trial.data(), f_trial, ftrial_obj);
            const double fnew = all_finite(f_trial) ? norm2(f_trial) : HUGE_VAL;
            const double ared = 0.5 * (fnorm * fnorm - fnew * fnew);
            const double rho = pred > 0.0 ? ared / pred : -1.0;
            if (rho < 0.25) {
                radius = 0.25 * pnorm;
            } else if (rho > 0.75 && pnorm >= 0.9 * radius) {
                radius = 2.0 * radius;
            }
            if (rho > 1.0e-4) {
                accepted = true;
                x = x_trial;
                f = f_trial;
                fobj = ftrial_obj;
                prob.jacobian(x.data(), jac.data(), dummy);
                if (fnorm - fnew < set.eps_reduction) return STOP_REDUCTION;
            } else if (radius < set.eps_radius) {
                return STOP_RADIUS;
            }
        }
        if (!accepted) return STOP_RADIUS;
    }
}

}  // namespace

void dnconf_jacobian(const DnconfProblem& fcn, int m, int meq, int n, const double* x,
                     const int* active, double* fjac, double& fobj) {
    const int nres = meq + 1;
    std::vector<double> g0(std::max(m, 1)), g(std::max(m, 1)), xp(x, x + n);
    double f0 = 0.0, f = 0.0;
    fcn(m, meq, n, x, active, f0, g0.data());
    fobj = f0;
    for (int j = 0; j < n; ++j) {
        double* col = fjac + static_cast<long>(j) * nres;
        std::copy(g0.begin(), g0.begin() + meq, col);
        col[meq] = f0;
    }
    for (int j = 0; j < n; ++j) {
        xp[j] = x[j] + FD_STEP;
        fcn(m, meq, n, xp.data(), active, f, g.data());
        xp[j] = x[j];
        double* col = fjac + static_cast<long>(j) * nres;
        for (int r = 0; r < meq; ++r) col[r] = (g[r] - g0[r]) / FD_STEP;
        col[meq] = (f - f0) / FD_STEP;
        fobj = f;
    }
}

void DNCONF(const DnconfProblem& fcn, int m, int meq, int n, const double* XGUESS, int /*ibtype*/,
            const double* XLB, const double* XUB, const double* /*XSCALE*/, int /*iprint*/,
            int maxit, double* x, double& fobj) {
    NumlibState& st = numlib_state();
    if (meq != m) {
        core::stdout_line("Sorry, DNCONF can presently only solve with equality constraints");
        st.NUMLIB_STATUS = 1;
        return;
    }
    std::copy(XGUESS, XGUESS + std::max(n, 0), x);
    bool valid = n >= 1 && meq >= 0 && maxit >= 0;
    for (int j = 0; valid && j < n; ++j) valid = XLB[j] <= XUB[j];
    if (!valid) {
        core::stdout_line("Error in DTNLSPBC_INIT");
        st.NUMLIB_STATUS = 2;
        return;
    }
    TrustRegionSettings set;
    set.maxit = maxit;
    // The solver works inside the bounds: a start outside them is moved onto them.
    std::vector<double> xw(n);
    for (int j = 0; j < n; ++j) xw[j] = std::clamp(XGUESS[j], XLB[j], XUB[j]);
    LeastSquaresProblem prob(fcn, m, meq, n);
    bool finite = true;
    double f = 0.0;
    bounded_least_squares(prob, n, xw, XLB, XUB, set, f, finite);
    std::copy(xw.begin(), xw.end(), x);
    if (!finite) {
        core::stdout_line("Error in DTNLSPBC_SOLVE");
        st.NUMLIB_STATUS = 3;
        return;
    }
    fobj = f;
}

}  // namespace ardvane::numlib
