#include "sim/post_init.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "aero/aero.hpp"
#include "body/newmark.hpp"
#include "constraint/constraint.hpp"
#include "constraint/structure.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "extsys/dll_control.hpp"
#include "extsys/esys.hpp"
#include "hydro/hydro.hpp"
#include "loadlink/loadlink.hpp"
#include "results/visualization.hpp"
#include "sim/animation.hpp"
#include "sim/residual_pass.hpp"
#include "sim/simulation_input.hpp"
#include "sim/solver.hpp"
#include "superelement/superelement.hpp"
#include "topology/mainbody.hpp"
#include "topology/topologi_calls.hpp"
#include "wind/wind.hpp"
#include "wind/wind_output.hpp"

namespace ardvane::core {

namespace {

// The bodies of the main body `name`, in order: a contiguous range of the body array.
std::vector<body::body_type*> main_body_bodies(structure_type& s, const std::string& name,
                                               int& nnodes) {
    topology::mainbody_type& mb = topology::GET_MAIN_BODY_INPUT_BY_NAME(name);
    nnodes = mb.NNODES;
    std::vector<body::body_type*> bodies;
    if (mb.BODY_NR_VEC.empty()) return bodies;
    const int first = mb.BODY_NR_VEC.front();
    const int last = mb.BODY_NR_VEC.back();
    for (int i = first; i <= last; ++i) {
        if (i < 1 || i > s.NBODY)
            throw StopRun{1, cat("*** ERROR *** Main body ", name, " refers to body ", i,
                                      " of ", s.NBODY)};
        bodies.push_back(&s.BODY[i - 1]);
    }
    return bodies;
}

// The hub link of a rotor from its hub_vec command, checked: the first body of the named main
// body (the structure's second body for "old_input", with axis 2), the axis and the hub node.
void fill_hub_link(structure_type& s, const aero::aero_input_type& input, const std::string& rotor,
                   loadlink::hublink_type& hub) {
    if (input.HUB_MBDY_NAME == "old_input") {
        if (s.NBODY < 2) throw StopRun{1, "*** ERROR *** hub_vec old_input needs a second body"};
        hub.SHAFT = &s.BODY[1];
        hub.AXIS = 2;
    } else {
        int nnodes = 0;
        const auto bodies = main_body_bodies(s, input.HUB_MBDY_NAME, nnodes);
        if (bodies.empty())
            throw StopRun{1, cat("*** ERROR *** hub_vec main body has no bodies: ", input.HUB_MBDY_NAME)};
        hub.SHAFT = bodies.front();
        hub.AXIS = input.HUB_AXIS;
    }
    hub.HUBNODE = input.HUB_NODE;
    loadlink::HUBLINK_CHECK(hub, rotor);
}

// The link of one element of a load model on its main body (hydrodynamic, soil or drag
// element: anything with `mbdy_name`, `SECLINKS` and `BASELINK`).
template <class Element>
void build_link(structure_type& s, loadlink::genlink_type& link, Element& e) {
    if (e.SECLINKS.empty()) return;  // no sections: the link stays empty and carries nothing
    int nnodes = 0;
    const auto bodies = main_body_bodies(s, e.mbdy_name, nnodes);
    loadlink::GENLINK_CREATE_LINK(link, e.SECLINKS, e.BASELINK, bodies, nnodes);
}

}  // namespace

double FIRST_ROTOR_HUB_RADIUS() {
    const auto& aero = aero::aero_state();
    if (!aero.AEINPS_GL || aero.AEINPS_GL->AEINP.empty() || !aero.ROTORS_GL || aero.ROTORS_GL->ROTOR.empty())
        return 0.0;
    const aero::aero_input_type& input = aero.AEINPS_GL->AEINP.front();
    structure_type& s = structure_state().structure;
    loadlink::hublink_type hub;
    fill_hub_link(s, input, aero.ROTORS_GL->ROTOR.front().NAME, hub);
    const loadlink::hub_frame_type frame = loadlink::hublink_frame(hub);
    const Vec3 axis = frame.ROT.row(1).transpose();
    double sum = 0.0;
    int n = 0;
    for (int b = 0; b < std::min(input.NBLADES, static_cast<int>(input.BLADE_INPUT.size())); ++b) {
        int nnodes = 0;
        const auto bodies = main_body_bodies(s, input.BLADE_INPUT[static_cast<std::size_t>(b)].CARRIER, nnodes);
        if (bodies.empty()) continue;
        sum += DISTANCE(axis, frame.HUBPOS, bodies.front()->QALL.head<3>());
        ++n;
    }
    return n > 0 ? sum / n : 0.0;
}

void POST_INIT() {
    auto& ss = structure_state();
    structure_type& s = ss.structure;
    const SimulationSettings& set = simulation_settings();
    auto& links = core_links();
    auto& hs = hydro::hydro_state();
    auto& aero = aero::aero_state();

    // The stored superelement bases that the run will read back, before it writes any file.
    superelement::check_stored_bases(set.time_stop);

    // 1.-4. Animation header, multipliers and solver arrays.
    if (set.ANIMATION_NAME) STRUCTURE_ANIMATION_HEADER(s, *set.ANIMATION_NAME);
    STRUCTURE_INITIALISE_GLOBALS(s);
    ss.LAMBDA.setZero();
    SOLVER_INITIALISE();

    // 5.-8. Aerodynamic rotors, wind, controllers, forces.
    if (aero.ROTORS_GL) {
        auto& rotors = aero.ROTORS_GL->ROTOR;
        for (std::size_t i = 0; i < rotors.size(); ++i) {
            msg("Initializing of aero rotor...", rotors[i].NAME);
            aero::AEROLOAD_INIT(rotors[i], aero.AEINPS_GL->AEINP[i]);
        }
    }
    // Wind sensors in rotor coordinates read the first rotor's hub frame.
    wind::set_rotor_frame_source([](Mat3& M) {
        const auto& rotors = aero::aero_state().ROTORS_GL;
        if (!rotors || rotors->ROTOR.empty()) return false;
        M = rotors->ROTOR.front().HUB.ROT;
        return true;
    });
    wind::GETWINDSPEED_INIT(set.time_stop);
    extsys::CALL_DLL_INIT_ALL();
    for (auto& fc : loadlink::force_state().FORCE_CLASSS) loadlink::FORCE_CLASS_INITIALISE(fc);

    // 9. Hydrodynamics; its added mass makes the effective matrices unsymmetric.
    if (hs.HYDRO_OBJECT) {
        auto& model = *hs.HYDRO_OBJECT;
        message("Creating link between structure and hydrodynamics");
        auto& nm = body::newmark_state().NEWMARK;
        nm.symmetry = 2;
        nm.symmetric_solve = false;
        hydro::HYDROLOAD_INIT(set.time_stop);
        links.hydro_links.assign(model.ELM.size(), loadlink::genlink_type{});
        for (std::size_t i = 0; i < model.ELM.size(); ++i)
            build_link(s, links.hydro_links[i], model.ELM[i]);
        for (auto& l : links.hydro_links) loadlink::GENLINK_UPDATE_INPUT(l);
        for (std::size_t i = 0; i < model.ELM.size(); ++i)
            if (model.ELM[i].update_states)
                hydro::HYDROLOAD_ADDEDMASS_INIT(links.hydro_links[i], model.ELM[i], model.WATER);
    }

    // 10. Soil, with the added stiffness and damping of its springs.
    if (hs.SOIL_OBJECT) {
        auto& model = *hs.SOIL_OBJECT;
        message("Creating link between structure and soil");
        hydro::SOIL_PREINIT();
        links.soil_links.assign(model.ELM.size(), loadlink::genlink_type{});
        for (std::size_t i = 0; i < model.ELM.size(); ++i)
            build_link(s, links.soil_links[i], model.ELM[i]);
        for (auto& l : links.soil_links) loadlink::GENLINK_UPDATE_INPUT(l);
        hydro::SOIL_POSTINIT();
        for (auto& l : links.soil_links) {
            loadlink::NUMERICAL_UPDATE_ADDED_STIFFNESS(l, hydro::GET_SOILLOAD);
            loadlink::NUMERICAL_UPDATE_ADDED_DAMPING(l, hydro::GET_SOILLOAD);
        }
    }

    // 11. Aerodynamic blade and hub links.
    if (aero.ROTORS_GL) {
        message("Creating link between structure and aerodynamics");
        auto& rotors = aero.ROTORS_GL->ROTOR;
        links.ROTORSLINK.assign(rotors.size(), loadlink::rotorlink_type{});
        for (std::size_t i = 0; i < rotors.size(); ++i) {
            auto& rl = links.ROTORSLINK[i];
            auto& input = aero.AEINPS_GL->AEINP[i];
            const int nblades = std::max(input.NBLADES, 0);
            if (static_cast<int>(rotors[i].BLADE.size()) < nblades ||
                static_cast<int>(input.BLADE_INPUT.size()) < nblades)
                throw StopRun{1, cat("*** ERROR *** Aero rotor ", rotors[i].NAME,
                                          ": fewer blades or blade links than its blade count")};
            rl.BLADELINKS.assign(nblades, loadlink::genlink_type{});
            for (int bl = 0; bl < nblades; ++bl) {
                int nnodes = 0;
                const auto bodies = main_body_bodies(s, input.BLADE_INPUT[bl].CARRIER, nnodes);
                loadlink::GENLINK_CREATE_LINK(rl.BLADELINKS[bl], rotors[i].BLADE[bl].SECLINKS,
                                              rotors[i].BLADE[bl].BASELINK, bodies, nnodes);
            }
            fill_hub_link(s, input, rotors[i].NAME, rl.HUB);
            rl.HUB.HLD = &rotors[i].HUB;
        }
    }

    // 12. Aerodynamic drag elements.
    if (hs.AERODRAG_OBJECT) {
        auto& model = *hs.AERODRAG_OBJECT;
        message("Creating link between structure and aerodrag");
        hydro::AERODRAG_INIT();
        links.drag_links.assign(model.ELM.size(), loadlink::genlink_type{});
        for (std::size_t i = 0; i < model.ELM.size(); ++i)
            build_link(s, links.drag_links[i], model.ELM[i]);
        for (auto& l : links.drag_links) loadlink::GENLINK_UPDATE_INPUT(l);
    }

    // 13.-15. Bodies, external systems and constraints at time 0.
    for (auto& b : s.BODY) body::BODY_UPDATE_T(b, false, true);
    for (auto& e : extsys::esys_state().ESYSS) extsys::ESYS_UPDATE(e, 0.0);
    for (auto& c : s.CSTR) constraint::CONSTRAINT_UPDATE(c);

    // 16.-18. Reports, visualization file, result files.
    topology::TOPOLOGI_WRITE(s);
    // The output windows are fixed first: the visualization steps follow the first block's.
    INIT_OUTPUT();
    if (set.VISUALIZATION) {
        const visualization_type& vis = *set.VISUALIZATION;
        results::INIT_VISUALIZATION(s.BODY, links.ROTORSLINK, {vis.filename, vis.start_time, vis.stop_time, set.time_stop});
        results::STRUCTURE_VISUALIZATION(s.BODY, vis.filename);
    }
}

}  // namespace ardvane::core
