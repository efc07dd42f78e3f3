/*
 * Puts the process-wide state of the simulation modules back to its start through one reset call
 * per state, so that models can be run one after another in the same test process. EnergyRun calls
 * it before READINPUT and INITIALIZE, which then fill the states for the new model.
 */
#pragma once
// Every module state a whole run fills, back to its start: for tests that read, initialise
// and simulate a model inside the test process.
#include "aero/aero.hpp"
#include "beam/mbe_timoshenko.hpp"
#include "body/body.hpp"
#include "body/body_output.hpp"
#include "body/newmark.hpp"
#include "constraint/constraint.hpp"
#include "constraint/structure.hpp"
#include "core/global_vars.hpp"
#include "core/handles.hpp"
#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "eigen/modalsys.hpp"
#include "extsys/dll_control.hpp"
#include "extsys/esys.hpp"
#include "hydro/hydro.hpp"
#include "loadlink/force.hpp"
#include "sim/animation.hpp"
#include "sim/residual_pass.hpp"
#include "sim/simulation_input.hpp"
#include "sim/solver.hpp"
#include "superelement/superelement.hpp"
#include "topology/mbdy_actions.hpp"
#include "topology/mbdy_sensors.hpp"
#include "topology/section_properties.hpp"
#include "topology/topologi_typesnvars.hpp"
#include "wind/tower_shadow.hpp"
#include "wind/turb_export.hpp"
#include "wind/vexa.hpp"
#include "wind/wind_output.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::testing {

// Call this before a model is read, not between reading and stepping, since the structure and
// settings just read would be lost. The message state is not reset here: EnergyRun follows this
// call with core::reset_message_state.
inline void reset_run_states() {
    aero::reset_aero_state();
    core::reset_animation_state();
    body::reset_body_output_state();
    body::reset_body_state();
    constraint::reset_constraint_module_state();
    core::reset_core_links();
    eigen::reset_modal_state();
    topology::reset_damping_sampling_state();
    extsys::reset_dll_state();
    extsys::reset_esys_state();
    loadlink::reset_force_state();
    core::reset_global_vars();
    core::reset_handle_state();
    hydro::reset_hydro_state();
    topology::reset_mbdy_action_state();
    topology::reset_mbdy_sensor_state();
    beam::reset_mbe_state();
    body::reset_newmark_state();
    core::reset_output_driver_state();
    core::reset_output_lists();
    // EnergyRun::step takes max_iterations and solver_relax from these settings, so a value left
    // by an earlier model could change how the next one iterates.
    core::reset_simulation_settings();
    core::reset_solver_state();
    core::reset_structure_state();
    superelement::reset_superelement_state();
    topology::reset_topology_state();
    wind::reset_wind_output_state();
    wind::reset_wind_state();
    wind::reset_tower_shadow_state();
    wind::reset_vexa_state();
    wind::reset_turb_export_state();
}

}  // namespace ardvane::testing
