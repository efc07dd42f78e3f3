#pragma once
// Hydrodynamic, soil and aerodynamic drag elements. Each model exists only when its block
// (`hydro`, `soil`, `aerodrag`) was read; without it the reference is absent, the core
// creates no links, and the load procedures return at once.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "hydro/addedmass.hpp"
#include "hydro/aerodrag.hpp"
#include "hydro/hydro_output.hpp"
#include "hydro/morison.hpp"
#include "hydro/soil.hpp"
#include "hydro/water.hpp"
#include "loadlink/loadlink.hpp"

namespace ardvane::hydro {

// The hydrodynamic model: its Morison elements, in input order, and the water.
struct hydro_type {
    std::deque<hydro_element_type> ELM;
    water_type WATER;
};

struct HydroState {
    std::unique_ptr<hydro_type> HYDRO_OBJECT;
    std::unique_ptr<soil_type> SOIL_OBJECT;
    std::unique_ptr<aerodrag_type> AERODRAG_OBJECT;
    std::deque<hydro_sensor_line> SENSOR_LINES;   // output sensors refer to them by ISTATE (1-based)
};
HydroState& hydro_state();
void reset_hydro_state();

// Reads one `hydro` block (its begin line just read); a second block adds to the same model.
void HYDROLOAD_INPUT(core::masterfile_type*& mf);
// Writes "Initialization of hydro loads" and initialises the water (for a run to
// `time_stop`) and every element, before the core links them.
void HYDROLOAD_INIT(double time_stop);

// Loads of every Morison element; `first_iteration` in the first residual pass of a step.
void GET_HYDROLOAD(bool first_iteration);

}  // namespace ardvane::hydro
