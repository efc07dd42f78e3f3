#pragma once
// Hydrodynamic, soil and aerodynamic drag elements. Each model exists only when its block
// (`hydro`, `soil`, `aerodrag`) was read; without it the reference is absent, the core
// creates no links, and the load procedures return at once.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "hydro/aerodrag.hpp"
#include "hydro/soil.hpp"
#include "hydro/water.hpp"
#include "loadlink/loadlink.hpp"

namespace ardvane::hydro {

// One element of a load model: the main body it is attached to, its load points and the
// settings of its link.
struct load_element_type {
    std::string mbdy_name;
    std::vector<loadlink::seclink_type> SECLINKS;
    loadlink::baselink_type BASELINK;
    bool update_states = true;   // hydrodynamic elements: follow the structure's motion
};

// The hydrodynamic model: its Morison elements, in input order, and the water.
struct hydro_type {
    std::deque<load_element_type> ELM;
    water_type WATER;
};

struct HydroState {
    std::unique_ptr<hydro_type> HYDRO_OBJECT;
    std::unique_ptr<soil_type> SOIL_OBJECT;
    std::unique_ptr<aerodrag_type> AERODRAG_OBJECT;
};
HydroState& hydro_state();
void reset_hydro_state();

// Reads one `hydro` block (its begin line just read); a second block adds to the same model.
void HYDROLOAD_INPUT(core::masterfile_type*& mf);
// Writes "Initialization of hydro loads" and initialises the water (for a run to
// `time_stop`) and every element.
void HYDROLOAD_INIT(double time_stop);
// Hydrodynamic added mass of one element into its linked bodies.
void HYDROLOAD_ADDEDMASS_INIT(loadlink::genlink_type& link, load_element_type& elem,
                              water_type& water);

void GET_HYDROLOAD(bool first_iteration);

}  // namespace ardvane::hydro
