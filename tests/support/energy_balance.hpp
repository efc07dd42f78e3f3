#pragma once
// Energy balance of a whole run inside the test process: a model is read and initialised, then
// advanced one time step at a time as the time loop does, and after every step the kinetic
// and strain energy of every body are recorded together with the work done on it since the
// start by the constraint forces, by the applied loads and by its structural damping.
//
// The work over a step is the mean of the generalised forces at its two ends times the
// increment of the coordinates (the rotation coordinates' increment is the rotation vector of
// the step in body axes, their generalised forces are moments in body axes). With a
// conservative model and no numerical damping E = kinetic + strain energy then follows
// E(0) + work of the constraints + applied work - damping work step by step.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include "constraint/structure.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "sim/residual_pass.hpp"
#include "sim/run_phases.hpp"
#include "sim/simulation_input.hpp"
#include "sim/solver.hpp"
#include "sim/time_loop.hpp"
#include "support/run_states.hpp"

namespace ardvane::testing {

// Kinetic energy 1/2 v^T M v of a body in its own coordinates (frame velocity in global axes,
// angular velocity and elastic rates in body axes), with the mass of its latest update.
inline double body_kinetic_energy(const body::body_type& b) {
    const int nr = b.NR, nq = b.NQ;
    const auto v = b.QALLDOT.head(nr);
    double e = v.dot(b.MRR.topLeftCorner(nr, nr).selfadjointView<Eigen::Upper>() * v);
    if (nq > 0) {
        const auto qd = b.QALLDOT.segment(nr, nq);
        e += 2.0 * qd.dot(b.MQR * v) + qd.dot(b.MQQ * qd);
    }
    return 0.5 * e;
}

inline double body_strain_energy(const body::body_type& b) {
    if (b.NQ <= 0) return 0.0;
    const auto q = b.QALL.segment(b.NR, b.NQ);
    return 0.5 * q.dot(b.KQQ * q);
}

struct BodyEnergy {
    double kinetic = 0.0;
    double strain = 0.0;
    double constraint_work = 0.0;  // done on the body by its constraint forces since the start
    double applied_work = 0.0;     // done on it by the applied loads (QEXTALL)
    double damping_work = 0.0;     // taken out by its structural damping
    double total() const { return kinetic + strain; }
    // What the energy would be without any numerical loss or gain.
    double balance() const { return constraint_work + applied_work - damping_work; }
};

struct EnergySample {
    double time = 0.0;
    std::vector<BodyEnergy> body;
    double total() const {
        double s = 0.0;
        for (const auto& b : body) s += b.total();
        return s;
    }
    double balance() const {
        double s = 0.0;
        for (const auto& b : body) s += b.balance();
        return s;
    }
};

// A model of tests/models/<folder> read from a scratch copy, advanced step by step.
class EnergyRun {
public:
    // `edits` are text replacements made in the copy of `vrc` (each text must be found).
    EnergyRun(const std::string& folder, const std::string& vrc,
              const std::vector<std::pair<std::string, std::string>>& edits = {})
        : in_(copy(folder)) {
        if (!edits.empty()) {
            std::string text;
            {
                std::ifstream in(vrc);
                std::stringstream ss;
                ss << in.rdbuf();
                text = ss.str();
            }
            for (const auto& [from, to] : edits) {
                const auto at = text.find(from);
                if (at == std::string::npos) throw std::runtime_error("no \"" + from + "\" in " + vrc);
                text.replace(at, from.size(), to);
            }
            std::ofstream(vrc) << text;
        }
        reset_run_states();
        core::reset_message_state();
        core::READINPUT(vrc);
        core::INITIALIZE();
        auto& s = core::structure_state().structure;
        last_.time = 0.0;
        last_.body.resize(s.BODY.size());
        forces_.resize(s.BODY.size());
        for (std::size_t i = 0; i < s.BODY.size(); ++i) {
            const auto& b = s.BODY[i];
            last_.body[i].kinetic = body_kinetic_energy(b);
            last_.body[i].strain = body_strain_energy(b);
            forces_[i] = Forces{b.QALL, VecX::Zero(b.NDOF), VecX::Zero(b.NDOF), VecX::Zero(b.NDOF)};
        }
        first_ = last_;
    }
    ~EnergyRun() {
        core::run_shutdown();
        core::reset_message_state();
    }
    EnergyRun(const EnergyRun&) = delete;
    EnergyRun& operator=(const EnergyRun&) = delete;

    double deltat() const { return body::newmark_state().NEWMARK.deltat; }
    core::structure_type& structure() { return core::structure_state().structure; }
    const EnergySample& first() const { return first_; }

    // One time step as the time loop takes it; the energies after it. A step that does not
    // converge fails the test.
    const EnergySample& step() {
        auto& gv = core::global_vars();
        const auto& set = core::simulation_settings();
        auto& s = structure();
        ++n_;
        gv.GLOBAL_TIME = n_ * deltat();
        core::PREDICTORSTEP();
        bool converged = false;
        for (int k = 0; k < set.max_iterations; ++k) {
            core::RESIDUAL(k);
            double q = 0, g = 0, d = 0;
            core::CHECK_CONVERGENCE(converged, q, g, d);
            if (converged) break;
            core::SOLVER_SOLVE(s);
            core::STRUCTURE_INCREMENT(s, set.solver_relax);
        }
        EXPECT_TRUE(converged) << "no convergence at t = " << gv.GLOBAL_TIME;
        core::SOLVER_PROJECT_RATES(s, gv.GLOBAL_TIME);
        last_.time = gv.GLOBAL_TIME;
        for (std::size_t i = 0; i < s.BODY.size(); ++i) {
            const auto& b = s.BODY[i];
            BodyEnergy& e = last_.body[i];
            Forces& f = forces_[i];
            const VecX dq = b.QALL - f.q;
            VecX damping = VecX::Zero(b.NDOF);
            if (b.NQ > 0) damping.segment(b.NR, b.NQ) = b.CQQ * b.QDOT();
            e.constraint_work -= 0.5 * (f.constraint + b.GRES).dot(dq);
            e.applied_work += 0.5 * (f.applied + b.QEXTALL).dot(dq);
            e.damping_work += 0.5 * (f.damping + damping).dot(dq);
            f = Forces{b.QALL, b.GRES, b.QEXTALL, damping};
            e.kinetic = body_kinetic_energy(b);
            e.strain = body_strain_energy(b);
        }
        return last_;
    }

private:
    struct Forces {
        VecX q, constraint, applied, damping;
    };
    std::filesystem::path copy(const std::string& folder) {
        for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(ARDVANE_TEST_MODELS) / folder))
            if (f.is_regular_file()) std::filesystem::copy_file(f.path(), dir_.dir() / f.path().filename());
        return dir_.dir();
    }

    ScratchDir dir_;  // before in_: the run works in it
    InDir in_;
    int n_ = 0;
    EnergySample first_, last_;
    std::vector<Forces> forces_;
};

}  // namespace ardvane::testing
