/*
 * Checks that core::PRE_INIT gives external systems the structure's time step, whether they bring
 * their own Newmark record or share the structure's. All of it works on global state, which is
 * reset before and after.
 */
#include "sim/run_phases.hpp"

#include <gtest/gtest.h>

#include "body/newmark.hpp"
#include "constraint/structure.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "extsys/esys.hpp"
#include "topology/topologi_typesnvars.hpp"

using namespace ardvane;
using ardvane::testing::CapturedMessages;

TEST(RunPhases, ExternalSystemsStepWithTheStructuresTimeStep) {
    CapturedMessages messages;
    core::reset_global_vars();
    core::reset_structure_state();
    topology::reset_topology_state();
    extsys::reset_esys_state();
    body::reset_newmark_state();
    body::newmark_type& structure = body::newmark_state().NEWMARK;
    structure.beta = 0.27;
    structure.deltat = 0.01;

    body::newmark_type own;  // a record of the system's own input: beta 0.25, another time step
    own.beta = 0.25;
    own.gamma = 0.5;
    own.deltat = 0.5;
    auto& systems = extsys::esys_state().ESYSS;
    systems.emplace_back().NEWMARK = &own;
    systems.emplace_back();  // no record of its own

    core::PRE_INIT();

    EXPECT_EQ(systems[0].NEWMARK, &own);
    EXPECT_EQ(own.deltat, 0.01);
    EXPECT_EQ(own.beta, 0.25);
    // The factor follows from the system's own beta and the new step: 1 / (0.25 * 0.01^2) = 40000,
    // where the old step of 0.5 would give 16.
    EXPECT_NEAR(own.acc_factor, 1.0 / (0.25 * 0.01 * 0.01), 1e-6);
    EXPECT_EQ(systems[1].NEWMARK, &structure);
    EXPECT_EQ(core::global_vars().GLOBAL_DELTAT, 0.01);
    EXPECT_EQ(core::structure_state().GPSTRC, &core::structure_state().structure);
    EXPECT_EQ(messages.lines.front(), "Initialization of structure");

    // The list still holds the address of the local `own`, so it is emptied before that record
    // goes out of scope.
    extsys::reset_esys_state();
    core::reset_structure_state();
    body::reset_newmark_state();
}
