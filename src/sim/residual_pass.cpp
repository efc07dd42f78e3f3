#include "sim/residual_pass.hpp"

#include "aero/aero.hpp"
#include "aero_output/aero_output.hpp"
#include "body/newmark.hpp"
#include "constraint/constraint.hpp"
#include "constraint/structure.hpp"
#include "core/global_vars.hpp"
#include "extsys/dll_control.hpp"
#include "extsys/esys.hpp"
#include "hydro/hydro.hpp"
#include "wind/wind.hpp"

namespace ardvane::core {

namespace {
CoreLinks g_links;
}

CoreLinks& core_links() { return g_links; }
void reset_core_links() { g_links = CoreLinks{}; }

void RESIDUAL(const int& k) {
    const bool first = (k == 0);
    auto& ss = structure_state();
    structure_type& s = ss.structure;
    auto& esyss = extsys::esys_state().ESYSS;
    const double time = global_vars().GLOBAL_TIME;

    // 1. Every load source of this pass adds into cleared load arrays.
    for (auto& b : s.BODY) {
        b.QEXTALL.setZero();
        for (auto& el : b.ELEM) el.ELOAD.setZero();
    }

    // 2. Velocities and accelerations of the trial positions (Newmark).
    if (ss.FULL_STRUCTURE_ACTIVE) {
        for (auto& b : s.BODY) body::BODY_NEWMARK_RATES(b);
        for (auto& e : esyss) {
            const body::newmark_type& en = *e.NEWMARK;
            e.QALLDOT2 = en.acc_factor * (e.QALL - e.PREDQ);
            e.QALLDOT = e.PREDQDOT + en.vel_factor * e.QALLDOT2;
        }
    }

    // 3.-4. Frames, matrices and effective matrices of the trial state.
    // A frozen structure keeps its orientations: no step is under way to advance them from.
    for (auto& b : s.BODY) {
        if (ss.FULL_STRUCTURE_ACTIVE) {
            body::BODY_UPDATE(b);
        } else {
            body::BODY_UPDATE_T(b, false, true);
        }
    }
    for (auto& e : esyss) extsys::ESYS_UPDATE(e, time);

    // 5.-7. Pitch sensors, applied forces, distributed loads.
    for (auto& p : constraint::constraint_module_state().PITCHSENSORS)
        constraint::PITCHSENSOR_UPDATE(p, first);
    loadlink::FORCE_CLASS_UPDATE_ALL(time);
    for (auto& d : s.DST) loadlink::DISTLOAD_UPDATE(d);

    // 8. Aerodynamic rotors.
    auto& aero = aero::aero_state();
    if (aero.ROTORS_GL) {
        auto& rotors = aero.ROTORS_GL->ROTOR;
        const bool section_accelerations = aero_output::aero_output_state().section_accelerations;
        for (std::size_t i = 0; i < rotors.size(); ++i) {
            auto& rl = g_links.ROTORSLINK[i];
            auto& input = aero.AEINPS_GL->AEINP[i];
            for (int bl = 0; bl < input.NBLADES; ++bl)
                loadlink::GENLINK_UPDATE_INPUT(rl.BLADELINKS[bl], section_accelerations);
            loadlink::HUBLINK_UPDATE_INPUT(rl.HUB, first);
            aero::GET_AEROLOAD(rotors[i], input, first, true);
            for (int bl = 0; bl < input.NBLADES; ++bl)
                loadlink::GENLINK_UPDATE_DISTFORCE(rl.BLADELINKS[bl]);
        }
    }

    // 9. Aerodynamic drag elements.
    auto& hs = hydro::hydro_state();
    if (hs.AERODRAG_OBJECT) {
        const auto& elm = hs.AERODRAG_OBJECT->ELM;
        for (std::size_t i = 0; i < elm.size(); ++i)
            if (elm[i].update_states) loadlink::GENLINK_UPDATE_INPUT(g_links.drag_links[i], false);
    }
    hydro::GET_AERODRAGLOAD(first);
    if (hs.AERODRAG_OBJECT)
        for (auto& l : g_links.drag_links) loadlink::GENLINK_UPDATE_DISTFORCE(l);

    // 10. Turbulence export.
    wind::EXPORT_WINDFIELD(first);

    // 11. Hydrodynamic elements (they read no accelerations).
    if (hs.HYDRO_OBJECT) {
        const auto& elm = hs.HYDRO_OBJECT->ELM;
        for (std::size_t i = 0; i < elm.size(); ++i)
            if (elm[i].update_states) loadlink::GENLINK_UPDATE_INPUT(g_links.hydro_links[i], false);
    }
    hydro::GET_HYDROLOAD(first);
    if (hs.HYDRO_OBJECT)
        for (auto& l : g_links.hydro_links) {
            loadlink::GENLINK_UPDATE_DISTFORCE(l);
            loadlink::GENLINK_UPDATE_CFORCE(l);
        }

    // 12. Soil elements (they read no accelerations).
    if (hs.SOIL_OBJECT)
        for (auto& l : g_links.soil_links) loadlink::GENLINK_UPDATE_INPUT(l, false);
    hydro::GET_SOILLOAD();
    if (hs.SOIL_OBJECT)
        for (auto& l : g_links.soil_links) loadlink::GENLINK_UPDATE_DISTFORCE(l);

    // 13.-15. Controllers, constraints, and the residual of the whole structure.
    extsys::CALL_DLL_ALL(first);
    for (auto& c : s.CSTR) constraint::CONSTRAINT_UPDATE_T(c, time);
    STRUCTURE_RESIDUAL(s);
}

}  // namespace ardvane::core
