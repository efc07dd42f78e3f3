// Whole runs inside the test process, to reach what a run keeps in memory: the multipliers
// of a clamp, and a bearing's prescribed angle set through its handle as a controller does.
// Models: tests/models/constraint_validation.
#include <gtest/gtest.h>

#include <filesystem>

#include "aero/aero.hpp"
#include "beam/mbe_timoshenko.hpp"
#include "body/body.hpp"
#include "body/body_output.hpp"
#include "body/newmark.hpp"
#include "constraint/constraint.hpp"
#include "constraint/structure.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/handles.hpp"
#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "core/stop.hpp"
#include "extsys/esys.hpp"
#include "hydro/hydro.hpp"
#include "loadlink/force.hpp"
#include "sim/animation.hpp"
#include "sim/residual_pass.hpp"
#include "sim/run_phases.hpp"
#include "sim/simulation_input.hpp"
#include "sim/solver.hpp"
#include "sim/time_loop.hpp"
#include "superelement/superelement.hpp"
#include "support/run_states.hpp"
#include "topology/mbdy_actions.hpp"
#include "topology/mbdy_sensors.hpp"
#include "topology/section_properties.hpp"
#include "topology/topologi_typesnvars.hpp"

using namespace ardvane;
using ardvane::testing::CapturedMessages;
using ardvane::testing::InDir;
using ardvane::testing::ScratchDir;
using ardvane::testing::reset_run_states;

namespace {

// Reads and initialises the model `name` of the validation folder in a scratch copy; the
// caller runs it.
struct InProcessRun {
    ScratchDir dir;
    CapturedMessages messages;
    explicit InProcessRun(const std::string& name) {
        reset_run_states();
        for (const auto& f : std::filesystem::directory_iterator(ARDVANE_TEST_MODELS "/constraint_validation"))
            std::filesystem::copy_file(f.path(), dir.dir() / f.path().filename());
        InDir in(dir.dir());
        core::READINPUT(name);
        core::INITIALIZE();
    }
    void simulate() {
        InDir in(dir.dir());
        try {
            core::SIMULATE();
        } catch (const StopRun& stop) {
            ADD_FAILURE() << stop.message << "\n" << messages.lines.back();
        }
    }
};

// Multipliers of the first constraint, a fix0 clamp: the force, and the moment turned from
// the frame's body axes into global axes. False when the first constraint is no clamp.
bool clamp_reactions(Vec3& force, Vec3& moment) {
    const auto& s = core::structure_state().structure;
    if (s.NCSTR < 1 || s.CSTR[0].type != 3) return false;
    const constraint::constraint_type& clamp = s.CSTR[0];
    force = Vec3(clamp.LAMBDA[0], clamp.LAMBDA[1], clamp.LAMBDA[2]);
    moment = clamp.B[0]->AMAT * Vec3(clamp.LAMBDA[3], clamp.LAMBDA[4], clamp.LAMBDA[5]);
    return true;
}

}  // namespace

// The clamp of a 6 m cantilever along x carries its weight W = 5 kg/m x 6 m x g: the fix0
// multipliers are the force (0, 0, W) and the moment of the weight about the clamp,
// (0, -W L/2, 0) in global axes (the frame's rows take body axes).
TEST(ConstraintRun, ClampMultipliersAreTheReactions) {
    InProcessRun run("cantilever_1.vrc");
    run.simulate();
    Vec3 force, moment;
    ASSERT_TRUE(clamp_reactions(force, moment));
    const double W = 5.0 * 6.0 * 9.81, L = 6.0;
    EXPECT_LT((force - Vec3(0, 0, W)).norm(), 1e-3 * W);
    EXPECT_LT((moment - Vec3(0, -W * L / 2, 0)).norm(), 2e-3 * W * L / 2);
}

// The same cantilever with a 20 kg mass on its tip node, held 0.5 m further along the beam
// and 0.3 m to the side (+y): the clamp carries W + m g, and the mass adds its moment
// r x (0, 0, m g) with r = (6.5, 0.3, 0) to the weight's.
TEST(ConstraintRun, ClampCarriesTheMomentOfAnOffsetMass) {
    InProcessRun run("cantilever_mass.vrc");
    run.simulate();
    Vec3 force, moment;
    ASSERT_TRUE(clamp_reactions(force, moment));
    const double g = 9.81, W = 5.0 * 6.0 * g, L = 6.0, mg = 20.0 * g;
    const Vec3 expected_moment(0.3 * mg, -(W * L / 2 + 6.5 * mg), 0.0);
    EXPECT_LT((force - Vec3(0, 0, W + mg)).norm(), 1e-3 * (W + mg));
    EXPECT_LT((moment - expected_moment).norm(), 2e-3 * expected_moment.norm());
}

// A bearing2 turned by its handle (as a controller's `angle` action does) to 0.1 rad before
// the first step: its pitch sensor reads 0.1 rad once the run has moved the shaft there.
TEST(ConstraintRun, PrescribedAngleReachesThePitchSensor) {
    const double alpha = 0.1;
    InProcessRun run("bearing2_angle.vrc");
    core::handle_type* h = core::HANDLE_GET_BY_NAME("pitch");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->unit_name, "NON-DIM");
    EXPECT_EQ(*h->var, 0.0);
    *h->var = alpha;
    run.simulate();
    const constraint::pitchsensor_type* ps = constraint::PITCHSENSOR_GET_FROM_NAME("pitch");
    ASSERT_NE(ps, nullptr);
    EXPECT_NEAR(ps->ANGLE, alpha, 1e-6);
    EXPECT_NEAR(ps->SPEED, 0.0, 1e-4);
}
