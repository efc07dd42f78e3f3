#pragma once
// Section data of a rotor: every section's chord, thickness, stall-model number, force point
// and its 360-point profile table, built once from the blade's ae set and the pc data.
#include "aero/ae_pc_files.hpp"
#include "aero/aero.hpp"

namespace ardvane::aero {

// Creates every section's table, reads the pc file, fills the tables blade by blade and
// releases the ae data. Blade data that cannot serve the tables stop the run naming rotor,
// blade and file.
void GET_AEROLOADS_NORMAL_INIT(aero_rotor_type& rotor, aero_input_type& input, ae_data_type& ae);
// The tables of the sections of blade `blade` (1-based) from its ae set and the pc data.
void GET_AE_DATA(const aero_rotor_type& rotor, const aero_input_type& input, int blade, aero_blade_type& b,
                 const ae_data_type& ae, const pc_data_type& pc);

}  // namespace ardvane::aero
