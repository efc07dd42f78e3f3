// The `hydro` block and the entry points through which the run drives the hydrodynamic
// model: initialisation and the loads of every residual evaluation.
#include <string>

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"
#include "hydro/hydro.hpp"

namespace ardvane::hydro {

void HYDROLOAD_INPUT(core::masterfile_type*& mf) {
    auto& object = hydro_state().HYDRO_OBJECT;
    if (!object) object = std::make_unique<hydro_type>();
    hydro_type& hydro = *object;
    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "hydro");
        const std::string& key = w.word[1];
        if (key == "end") break;
        if (key.empty()) continue;
        if (key != "begin") {
            core::error_in_command_line(*mf);
            continue;
        }
        const std::string& sub = w.word[2];
        if (sub == "water_properties") {
            WATERPROPS_INPUT(mf, hydro.WATER);
        } else if (sub == "hydro_element") {
            HYDROELEMENT_INPUT(mf, HYDROELEMENT_ADD(hydro.ELM));
        } else {
            core::msg("Error in command line ", mf->line_number, " Masterfile name: ", mf->filename);
            // Its lines are not commands of this block; its end does not close the block.
            core::skip_block(mf, sub);
        }
    }
    core::message("Hydrodynamic commands read with succes");
}

void HYDROLOAD_INIT(double time_stop) {
    core::message("Initialization of hydro loads");
    auto& object = hydro_state().HYDRO_OBJECT;
    if (!object) return;
    WATER_INIT(object->WATER, time_stop);
    for (auto& elem : object->ELM) HYDROELEMENT_INIT(elem);
}

void GET_HYDROLOAD(bool first_iteration) {
    const auto& object = hydro_state().HYDRO_OBJECT;
    if (!object) return;
    if (first_iteration) WATER_SETNEWTIME(object->WATER, core::global_vars().GLOBAL_TIME);
    for (auto& elem : object->ELM) HYDROELEMENT_GETLOAD(elem, object->WATER, first_iteration);
}

}  // namespace ardvane::hydro
