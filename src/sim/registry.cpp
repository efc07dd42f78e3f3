#include "sim/registry.hpp"

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "aero/aero.hpp"
#include "aero/aero_actions.hpp"
#include "aero/ext_bladedata.hpp"
#include "aero/wake_rotor.hpp"
#include "aero_output/aero_mr_sensors.hpp"
#include "aero_output/aero_output.hpp"
#include "aero_output/aero_output_at.hpp"
#include "body/body_actions.hpp"
#include "body/body_output.hpp"
#include "body/mainbody_lookup.hpp"
#include "constraint/bearing_io.hpp"
#include "core/general_sensors.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "core/stop.hpp"
#include "eigen/modal.hpp"
#include "extsys/dll_actions.hpp"
#include "extsys/dll_output.hpp"
#include "extsys/esys.hpp"
#include "hydro/hydro_output.hpp"
#include "induction/induction.hpp"
#include "induction/near_wake.hpp"
#include "loadlink/force.hpp"
#include "platform/report.hpp"
#include "results/ardvane_ascii.hpp"
#include "results/ardvane_binary.hpp"
#include "results/gtsdf_writer.hpp"
#include "results/output_at.hpp"
#include "results/vexa_int.hpp"
#include "results/visualization.hpp"
#include "sim/animation.hpp"
#include "sim/post_init.hpp"
#include "sim/simulation_input.hpp"
#include "topology/mainbody.hpp"
#include "topology/topologi_calls.hpp"
#include "topology/mbdy_actions.hpp"
#include "topology/mbdy_sensors.hpp"
#include "wind/wake.hpp"
#include "wind/wake_output.hpp"
#include "wind/wind_actions.hpp"
#include "wind/wind_output.hpp"

namespace ardvane::core {

namespace {
// An external system takes the controller's values from its position to the end.
void esys_action(int k, action_list_type& actions, std::span<const double> values) {
    extsys::ESYS_ACTION_CALC(k, actions, values.data(), static_cast<int>(values.size()));
}
}  // namespace

void register_subsystems() {
    static bool done = false;
    if (done) return;
    done = true;

    // The platform layer reports through the message channel and stops through StopRun.
    platform::report_hooks() = {
        [](std::string_view line) { message(line); },
        [](int code, const std::string& text) { throw StopRun{code, text}; },
    };

    // Main bodies, for the readers of constraints and forces.
    body::mainbody_lookups() = {
        [](const std::string& mbdy) { return topology::GET_MAIN_BODY_INPUT_BY_NAME(mbdy).NNODES; },
        topology::GET_BODYNNODE_BY_MBDY_NAMENNODE,
    };

    // The ext_sys sub-blocks of the structure reader: read, bound and initialised on the spot.
    topology::ext_sys_reader() = extsys::ESYS_READ_BLOCK;
    topology::external_blade_data_reader() = aero::MAINBODY_EXTDLL_INPUT;
    // The structure eigenanalysis at start-up, requested in the structure block.
    topology::structure_eigenanalysis() = eigen::MODAL_DO_STRUCTURE;

    // The induction models of the rotors.
    aero::induction_hooks() = {
        induction::GET_INDUCTION_BEM_INPUT,
        induction::GET_INDUCTION_NEARWAKE_INPUT,
        induction::GET_INDUCTION_VAWT_INPUT,
        induction::GET_INDUCTION_INIT,
        induction::GET_INDUCTION_POST_INIT,
        induction::GET_INDUCTION,
        induction::GET_INDUCTION_BEM_POST_INIT,
        induction::GET_INDUCTION_BEM_QUASI,
    };

    // The upstream rotor of the wake meandering model: the first rotor's blades on a hub of the
    // radius the structure gives them.
    wind::wake_hooks().upstream_rotor = [](const Vec3& hub, double omega, double pitch, double U,
                                           wind::upstream_rotor_type& out) {
        return aero::WAKE_UPSTREAM_ROTOR(hub, omega, pitch, U, FIRST_ROTOR_HUB_RADIUS(), out);
    };

    // The output windows come from the final simulation settings.
    output_hooks().init_output = [] { init_output(simulation_settings().time_stop, global_vars().GLOBAL_DELTAT); };
    // The `buffer` command of an output block sizes its ASCII writer.
    output_hooks().set_ascii_buffer = [](output_type& block, int rows) {
        if (!block.AF) block.AF = std::make_shared<results::ascii_writer_type>();
        block.AF->buffer = rows;
    };

    // Written after every converged step, before the output blocks, in this order.
    register_step_writer([](bool) {
        AnimationState& anim = animation_state();
        if (anim.open && anim.structure) STRUCTURE_ANIMATION_WRITE(*anim.structure);
    });
    register_step_writer(results::visualization_output_step);
    // The external systems' output values, before any sensor reads them.
    register_step_writer([](bool) {
        for (extsys::esys_type& e : extsys::esys_state().ESYSS) extsys::ESYS_OUTPUT(e);
    });

    // The output_at_time tables, after the output blocks.
    register_step_writer_after_blocks(
        [](bool) { results::CALC_OUTPUT_AT(output_lists().OUT, global_vars().GLOBAL_TIME); });
    // Kinds of output_at_time blocks: the reader of the block and the filler of its table.
    results::register_output_at_kind({"aero", aero_output::AERO_OUTPUT_AT, aero_output::AERO_CALC_OUTPUT_AT});  // spanwise tables

    // Sensor owners, in the order in which MAKE_OUTPUT asks them for values. A subsystem not
    // built yet keeps null procedures: its sensor lines are reported and neglected.
    register_sensor_owner({"aero", aero_output::AERO_OUTPUT, aero_output::AERO_CALC_OUTPUT});  // first rotor
    register_sensor_owner({"aero_mr", aero_output::AERO_OUTPUT_MR, aero_output::AERO_CALC_OUTPUT_MR});  // named rotor
    register_sensor_owner({"wind", wind::WIND_OUTPUT, wind::WIND_CALC_OUTPUT});
    register_sensor_owner({"wind_wake", wind::WIND_WAKE_OUTPUT, wind::WIND_WAKE_CALC_OUTPUT});
    register_sensor_owner({"general", GEN_OUTPUT, GEN_CALC_OUTPUT});
    register_sensor_owner({"dll", extsys::CTR_OUTPUT, extsys::CTR_CALC_OUTPUT});  // controller sensors
    register_sensor_owner({"hydro", hydro::HYDRO_OUTPUT, hydro::HYDRO_CALC_OUTPUT});
    register_sensor_owner({"body", body::BODY_OUTPUT_DEF, body::BODY_OUTPUT_CALC});
    register_sensor_owner({"constraint", constraint::CONSTRAINT_OUTPUT_DEF, constraint::CONSTRAINT_OUTPUT_CALC});
    register_sensor_owner({"mbdy", topology::MBDY_OUTPUT_DEF, topology::MBDY_OUTPUT_CALC});
    register_sensor_owner({"force", loadlink::FORCE_CLASS_OUTPUT_DEF, loadlink::FORCE_CLASS_OUTPUT_CALC});
    register_sensor_owner({"esys", extsys::ESYS_OUTPUT_DEF, extsys::ESYS_OUTPUT_CALC});

    // Result writers by data format; the controller formats fill the exchange vector.
    register_format({"ardvane_ascii", results::PUT_ARDVANE_OUTPUT, false});
    register_format({"ardvane_binary", results::PUT_ARDVANEBIN_OUTPUT, false});
    register_format({"vexa_int", results::PUT_VEXAINT_OUTPUT, false});
    register_format({"gtsdf", results::PUT_GTSDF_OUTPUT, false});
    register_format({"gtsdf64", results::PUT_GTSDF_OUTPUT, false});
    register_format({"ardvane_dll", nullptr, true});
    register_format({"type2_dll", nullptr, true});

    // Owners of controller actions.
    register_action_owner({"body", body::BODY_ACTION_INPUT, body::BODY_ACTION_CALL});
    register_action_owner({"mbdy", topology::MBDY_ACTION_INPUT, topology::MBDY_ACTION_CALL});
    register_action_owner({"constraint", constraint::CONSTRAINT_ACTION_DEF, constraint::CONSTRAINT_ACTION_CALC});
    register_action_owner({"ext_sys", extsys::ESYS_ACTION_INPUT, nullptr, esys_action});
    register_action_owner({"esys", extsys::ESYS_ACTION_INPUT, nullptr, esys_action});
    register_action_owner({"aero", aero::AERO_ACTION_INPUT, nullptr, nullptr, aero::AERO_ACTION_CALL});
    register_action_owner({"wind", wind::WIND_ACTION_INPUT, wind::WIND_ACTION_CALC});
    register_action_owner({"general", extsys::GENERAL_ACTION_INPUT, extsys::GENERAL_ACTION_CALL});
}

namespace {
[[maybe_unused]] const bool registered = (register_subsystems(), true);
}  // namespace

}  // namespace ardvane::core
