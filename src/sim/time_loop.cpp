/*
 * Advances the model from time 0 to time_stop and then shuts the external systems down. SIMULATE
 * owns the order of work in a step, and the other functions act on shared state: the predictor
 * writes a first QALL, and after each residual pass the norms of TOTRES, GEQ and INC decide
 * between leaving the step and another correction. Once a superelement is built, a step shrinks to
 * one residual pass, the output and the superelement loads.
 */
#include "sim/time_loop.hpp"

#include <cmath>
#include <string>

#include "aero/aero.hpp"
#include "body/newmark.hpp"
#include "constraint/structure.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "core/stop.hpp"
#include "eigen/modalsys.hpp"
#include "extsys/dll_control.hpp"
#include "extsys/esys.hpp"
#include "loadlink/loadlink.hpp"
#include "platform/clock.hpp"
#include "sim/residual_pass.hpp"
#include "sim/simulation_input.hpp"
#include "sim/solver.hpp"
#include "superelement/superelement.hpp"
#include "topology/topologi_typesnvars.hpp"

namespace ardvane::core {

double residual_norm(double sum_of_squares) {
    // A NaN fails the comparison and is returned unchanged, so the finiteness test in SIMULATE
    // still sees it. The result jumps at the threshold: 9.0e9 gives about 94868, while 1.0e10
    // gives 1.0e10.
    return sum_of_squares < 1.0e10 ? std::sqrt(sum_of_squares) : sum_of_squares;
}

residual_norms residual_norms_now() {
    const structure_type& s = structure_state().structure;
    double q2 = 0.0, d2 = 0.0, g2 = 0.0;
    for (const auto& b : s.BODY) {
        q2 += b.TOTRES.head(b.NDOF).squaredNorm();
        d2 += b.INC.head(b.NDOF).squaredNorm();
    }
    for (const auto& e : extsys::esys_state().ESYSS) {
        q2 += e.TOTRES.squaredNorm();
        d2 += e.INC.squaredNorm();
    }
    for (const auto& c : s.CSTR)
        if (c.neq > 0) g2 += c.GEQ.head(c.neq).squaredNorm();
    return {residual_norm(q2), residual_norm(d2), residual_norm(g2)};
}

// Among equal entries the first one wins, and a NaN is never picked because it fails the
// comparison. External systems count in the norms but are not searched, so a body can be named
// although a system contributes more.
void GET_MAX_RESIDUAL_BODY_CONSTRAINT(int& body_q, int& cstr_g, int& body_d) {
    const structure_type& s = structure_state().structure;
    double maxq = 0.0, maxd = 0.0, maxg = 0.0;
    for (int i = 0; i < static_cast<int>(s.BODY.size()); ++i) {
        const auto& b = s.BODY[i];
        for (int p = 0; p < b.NDOF; ++p) {
            const double q = b.TOTRES(p) * b.TOTRES(p);
            if (q > maxq) {
                maxq = q;
                body_q = i + 1;
            }
            const double d = b.INC(p) * b.INC(p);
            if (d > maxd) {
                maxd = d;
                body_d = i + 1;
            }
        }
    }
    for (int c = 0; c < static_cast<int>(s.CSTR.size()); ++c) {
        const auto& cs = s.CSTR[c];
        for (int e = 0; e < cs.neq; ++e) {
            const double g = cs.GEQ(e) * cs.GEQ(e);
            if (g > maxg) {
                maxg = g;
                cstr_g = c + 1;
            }
        }
    }
}

void CHECK_CONVERGENCE(bool& converged, double& resq, double& resg, double& resd) {
    const auto& lim = simulation_settings().convergence_limits;
    const residual_norms n = residual_norms_now();
    resq = n.resq;
    resg = n.resg;
    resd = n.resd;
    // The limits are stored as force, increment, constraint, while the arguments run force,
    // constraint, increment. A NaN norm fails its comparison, so it cannot count as converged.
    converged = resq < lim[0] && resg < lim[2] && resd < lim[1];
}

void PREDICTORSTEP() {
    structure_type& s = structure_state().structure;
    const double c1 = body::newmark_state().NEWMARK.acc_factor;
    STRUCTURE_UPDATE_PREDICTOR(s);
    for (auto& b : s.BODY) {
        b.TDOTOLD = b.TDOT();
        b.EULEROLD = b.EULER;
        // Starts the iterations from the acceleration the body already has. With PREDQ = 1,
        // QALLDOT2 = 2 and c1 = 400 the first iterate is 1.005.
        b.QALL = b.PREDQ + b.QALLDOT2 / c1;
    }
    for (auto& e : extsys::esys_state().ESYSS) {
        extsys::ESYS_UPDATE_PREDICTOR(e);
        e.QALL = e.PREDQ + e.QALLDOT2 / c1;
    }
}

namespace {

// Numbers (1-based, 0: none yet) of the body with the largest squared force residual and
// increment entry and of the constraint with the largest squared equation value. They keep
// their values from one report to the next.
struct MaxResidualNumbers {
    int body_q = 0;
    int body_d = 0;
    int cstr_g = 0;
};

// Name of body `number`, or a plain word when no body has been found yet.
std::string body_name(const structure_type& s, int number) {
    if (number < 1 || number > static_cast<int>(s.BODY.size())) return "(none)";
    return s.BODY[number - 1].NAME;
}

void non_convergence_report(const structure_type& s, const residual_norms& n,
                            MaxResidualNumbers& m) {
    const auto& lim = simulation_settings().convergence_limits;
    GET_MAX_RESIDUAL_BODY_CONSTRAINT(m.body_q, m.cstr_g, m.body_d);
    message("Solver seems not to converge:");
    msg("Residual limit regarding force,     :", lim[0]);
    msg("Residual limit regarding DOF,       :", lim[1]);
    msg("Residual limit regarding constraint,:", lim[2]);
    msg("Force residual,      resq=", n.resq, " Max resq in body: ", body_name(s, m.body_q));
    msg("DOF residual,        resd=", n.resd, " Max resd in body: ", body_name(s, m.body_d));
    msg("Constraing residual, resg=", n.resg, " Max resg in cstr: ", m.cstr_g);
}

// Used when the structure is frozen: velocities and accelerations go to zero, while QALL and EULER
// keep the values they had at the build.
void zero_rates(structure_type& s) {
    for (auto& b : s.BODY) {
        b.QALLDOT.setZero();
        b.QALLDOT2.setZero();
        b.EULERDOT.setZero();
        b.EULERDOT2.setZero();
    }
    for (auto& e : extsys::esys_state().ESYSS) {
        e.QALLDOT.setZero();
        e.QALLDOT2.setZero();
    }
}

}  // namespace

void SIMULATE() {
    auto& gv = global_vars();
    auto& ss = structure_state();
    structure_type& s = ss.structure;
    const SimulationSettings& set = simulation_settings();
    const body::newmark_type& nm = body::newmark_state().NEWMARK;
    auto& esyss = extsys::esys_state().ESYSS;
    const double dt = nm.deltat;

    const double clock_start = platform::seconds_since_midnight();
    gv.GLOBAL_TIME = 0.0;
    auto& aero = aero::aero_state();
    if (aero.ROTORS_GL) {
        auto& links = core_links().ROTORSLINK;
        for (std::size_t i = 0; i < aero.ROTORS_GL->ROTOR.size(); ++i)
            loadlink::HUBLINK_UPDATE_INPUT(links[i].HUB, true);
    }
    message("Starting simulation");

    MaxResidualNumbers maxnum;
    int n = 0;
    // The time is tested before it advances, so the last step lands on or beyond time_stop: a stop
    // time of 1.0 with dt = 0.4 gives steps at 0.4, 0.8 and 1.2.
    while (set.time_stop > gv.GLOBAL_TIME) {
        ++n;
        gv.GLOBAL_TIME = n * dt;
        int k = 0;
        bool evaluated = false;  // no increment since the last residual pass

        if (ss.FULL_STRUCTURE_ACTIVE) PREDICTORSTEP();

        for (;;) {
            // k counts the corrections made. With max_iterations = 3, passes run at k = 0, 1 and
            // 2, and a failure at 2 still applies a third correction; the loop then ends here
            // without evaluating that last state.
            if (k >= set.max_iterations) break;
            RESIDUAL(k);
            evaluated = true;
            // A frozen structure has nothing to solve for: one pass supplies its loads, and k
            // stays 0.
            if (!ss.FULL_STRUCTURE_ACTIVE) break;
            bool converged = false;
            residual_norms norms;
            CHECK_CONVERGENCE(converged, norms.resq, norms.resg, norms.resd);
            if (converged) break;
            // A state that is no longer finite never converges again: stop at once, also
            // when the run is asked to continue without convergence.
            if (!std::isfinite(norms.resq) || !std::isfinite(norms.resd) || !std::isfinite(norms.resg)) {
                msg("*** ERROR *** The solution is not finite at time step ", n, " (time ", gv.GLOBAL_TIME,
                    "): resq=", norms.resq, " resd=", norms.resd, " resg=", norms.resg, " - stopping");
                END_OUTPUT();
                throw StopRun{1, ""};
            }
            // This is the last permitted pass. Reporting before the solve keeps the named bodies
            // consistent with the norms just computed.
            if (k >= set.max_iterations - 1) non_convergence_report(s, norms, maxnum);
            ++k;
            SOLVER_SOLVE(s);
            STRUCTURE_INCREMENT(s, set.solver_relax);
            // The correction moved the state, so the stored residuals no longer belong to it;
            // SOLVER_PROJECT_RATES is told so through this flag.
            evaluated = false;
        }

        msg("Global time = ", gv.GLOBAL_TIME, " Iter = ", k);
        if (k >= set.max_iterations) {
            if (set.continue_on_no_convergence) {
                msg("Maximum iterations exceeded at time step: ", n, "  ! Continuing");
            } else {
                message("Maximum iterations exceeded ! Stopping");
                msg("Time step : ", n);
                END_OUTPUT();
                throw StopRun{1, ""};
            }
        }

        if (ss.FULL_STRUCTURE_ACTIVE) SOLVER_PROJECT_RATES(s, gv.GLOBAL_TIME, evaluated);
        DO_OUTPUT();

        auto& topo = topology::topology_state();
        if (topo.STRUCTURE_INPUT && topo.STRUCTURE_INPUT->SYS_EIGEN &&
            gv.GLOBAL_TIME >= topo.STRUCTURE_INPUT->SYS_EIGEN_TIME) {
            auto& req = *topo.STRUCTURE_INPUT;
            // Cleared before the analysis, so the request is served once, at the first step at or
            // after SYS_EIGEN_TIME.
            req.SYS_EIGEN = false;
            eigen::MODALSYS_DO_STRUCTURE(req.SYS_EIGEN_FILE, req.SYS_EIGEN_DAMPED,
                                         req.SYS_EIGEN_NMODES);
        }

        // A superelement's build writes the loads of its own step: the update follows from
        // the next step on.
        for (auto& se : superelement::superelement_state().SUPERELEMENTS) {
            const bool built_before = se.initialised;
            superelement::SUPERELEMENT_INITIALISE(se, gv.GLOBAL_TIME);
            if (!se.initialised) continue;
            // The first build ends the dynamic solution of the whole model; superelements built in
            // later steps find the flag already cleared.
            if (ss.FULL_STRUCTURE_ACTIVE) {
                ss.FULL_STRUCTURE_ACTIVE = false;
                zero_rates(s);
            } else if (built_before) {
                superelement::SUPERELEMENT_UPDATE(se);
            }
        }
    }

    extsys::CALL_DLL_CLOSE_ALL();
    for (auto& e : esyss) extsys::ESYS_EXIT(e);
    // Both readings restart at midnight, so a plain difference would be negative for a run from
    // 86000 to 400.
    const double elapsed =
        platform::elapsed_wall_seconds(clock_start, platform::seconds_since_midnight());
    msg("Elapsed time : ", static_cast<float>(elapsed));
}

}  // namespace ardvane::core
