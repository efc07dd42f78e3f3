/*
 * Gives each test an empty simulation core and the parts to fill it. The solver and its neighbours
 * keep their data in module-level state, so the fixture resets that state before and after each
 * test. Helpers then append bodies and constraints to the one shared structure and return
 * references for the test to adjust. Bodies come first, because a hand-made constraint takes its
 * matrix sizes from them; globals and solver are initialised by the test itself once the structure
 * is complete.
 */
#pragma once
// A clean core for structure, solver and time-loop tests: every module state reset, and
// helpers that build bodies and hand-made constraints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aero/aero.hpp"
#include "beam/mbe_timoshenko.hpp"
#include "beam/section.hpp"
#include "body/body.hpp"
#include "body/newmark.hpp"
#include "constraint/constraint.hpp"
#include "constraint/structure.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "extsys/esys.hpp"
#include "hydro/hydro.hpp"
#include "loadlink/loadlink.hpp"
#include "sim/residual_pass.hpp"
#include "sim/simulation_input.hpp"
#include "sim/solver.hpp"
#include "superelement/superelement.hpp"

namespace ardvane::testing {

class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        reset_all();
        // Matters when a test calls TearDown and SetUp again midway to start over: the fixture
        // object, and so its captured text, is then still the same.
        lines.clear();
        // The message state holds a pointer to this member, so no message may be issued through it
        // after the fixture is destroyed.
        core::message_state().capture = &lines;
        // Beta 1/4 and gamma 1/2 are the constant average acceleration rule; the step is 0.1. Set
        // after the reset, which covers the Newmark state too.
        set_newmark(0.25, 0.5, 0.1);
    }
    void TearDown() override { reset_all(); }

    static void reset_all() {
        core::reset_message_state();
        core::reset_structure_state();
        core::reset_solver_state();
        core::reset_core_links();
        core::reset_global_vars();
        core::reset_simulation_settings();
        body::reset_body_state();
        body::reset_newmark_state();
        constraint::reset_constraint_module_state();
        extsys::reset_esys_state();
        aero::reset_aero_state();
        hydro::reset_hydro_state();
        loadlink::reset_force_state();
        superelement::reset_superelement_state();
    }

    core::structure_type& s() { return core::structure_state().structure; }

    void set_newmark(double beta, double gamma, double dt) {
        auto& nm = body::newmark_state().NEWMARK;
        nm.beta = beta;
        nm.gamma = gamma;
        nm.deltat = dt;
        body::NEWMARK_INITIALISE(nm);
    }

    // A body without elements (six reference coordinates), without weight; with a mass, a
    // concentrated mass with the inertia `inertia` sits at its frame origin.
    body::body_type& rigid_body(const std::string& name, double mass = 0.0,
                                const Mat3& inertia = Mat3::Identity()) {
        body::body_type& b = core::INC_BODY_ARRAY(s());
        b.NAME = name;
        b.NELEM = 0;
        b.GRAVITY = 0.0;
        // With the default mass of zero no entry is added and `inertia` is ignored.
        if (mass > 0.0) {
            body::INC_BODY_CONC_MASS_ARRAY(b.CONC_MASS, b.NCONC_MASS);
            b.CONC_MASS.back().NODE = 1;
            b.CONC_MASS.back().MASS = mass;
            b.CONC_MASS.back().INERTIA = inertia;
        }
        // Comes last, so that the element count and masses are in place when the body is
        // initialised.
        body::BODY_INITIALISE(b);
        return b;
    }

    // A body of one straight steel-like Timoshenko element of length L along its z axis,
    // without weight or damping.
    body::body_type& beam_body(const std::string& name, double L) {
        body::body_type& b = core::INC_BODY_ARRAY(s());
        b.NAME = name;
        b.NELEM = 1;
        b.GRAVITY = 0.0;
        b.DAMPING_CODE = "ray";
        b.ELEM.resize(1);
        beam::beam_element_type& e = b.ELEM[0];
        // Section entries not assigned below stay zero.
        e.SECTION.fill(0.0);
        e.SECTION[beam::sec::M] = 50.0;
        e.SECTION[beam::sec::RI_X] = 0.2;
        e.SECTION[beam::sec::RI_Y] = 0.2;
        e.SECTION[beam::sec::EMOD] = 2.1e11;
        e.SECTION[beam::sec::GMOD] = 8.0e10;
        e.SECTION[beam::sec::IX] = 1.0e-5;
        e.SECTION[beam::sec::IY] = 1.0e-5;
        e.SECTION[beam::sec::IZ] = 2.0e-5;
        e.SECTION[beam::sec::KX] = 0.5;
        e.SECTION[beam::sec::KY] = 0.5;
        e.SECTION[beam::sec::AREA] = 6.4e-3;
        e.LENGTH = L;
        e.POS1 = Vec3::Zero();
        // Must agree with LENGTH: for L = 2 the chord is (0, 0, 2).
        e.CHORD = Vec3(0, 0, L);
        e.AXES = Mat3::Identity();
        body::BODY_INITIALISE(b);
        return b;
    }

    // A constraint among `bodies` with `neq` equations, zero gradients and values.
    constraint::constraint_type& hand_constraint(int type, std::vector<body::body_type*> bodies,
                                                 int neq) {
        constraint::constraint_type& c = core::INC_CONSTRAINT_ARRAY(s());
        c.type = type;
        c.neq = neq;
        c.nbodies = static_cast<int>(bodies.size());
        c.B = bodies;
        c.NODE.assign(bodies.size(), 1);
        c.G.resize(bodies.size());
        c.WRK.resize(bodies.size());
        // One block per position, not per distinct body: {&b, &b, &c} with neq = 2 and
        // six-coordinate bodies gives three 6 x 2 blocks, two of them for b. NDOF must already be
        // set; neq = 0 gives blocks without columns.
        for (std::size_t j = 0; j < bodies.size(); ++j) {
            c.G[j].V = MatX::Zero(bodies[j]->NDOF, neq);
            c.WRK[j].V = MatX::Zero(bodies[j]->NDOF, neq);
        }
        c.GEQ = VecX::Zero(neq);
        return c;
    }

    // Number of message lines that begin with `head`.
    int count_lines(const std::string& head) const {
        int n = 0;
        // Searching backwards from position 0 can match only at the start of the line; an empty
        // `head` counts every line.
        for (const auto& l : lines)
            if (l.rfind(head, 0) == 0) ++n;
        return n;
    }
    bool has_line(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }

    std::vector<std::string> lines;
};

}  // namespace ardvane::testing
