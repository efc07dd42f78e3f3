#pragma once
// Aerodynamic rotors: blades with aerodynamic sections whose loads act on the structure.
// Rotors exist only when an `aero` block was read; without one ROTORS_GL is absent and the
// core skips every rotor step.
#include <memory>
#include <string>
#include <vector>

#include "core/types.hpp"
#include "loadlink/loadlink.hpp"

namespace ardvane::aero {

// Hub state of a rotor, written by its hub link.
struct hubdata_type {
    Mat3 ROT = Mat3::Identity();     // global -> rotor axes
    Mat3 ROT_T = Mat3::Identity();   // rotor -> global axes
    Vec3 HUBPOS = Vec3::Zero();      // global hub position
    Vec3 HUBOMEGA = Vec3::Zero();    // shaft angular velocity, rotor axes
};

struct blade_type {
    std::vector<loadlink::seclink_type> SECLINKS;  // aerodynamic sections as load points
    loadlink::baselink_type BASELINK;              // link settings of the blade
};

struct aero_rotor_type {
    std::string name;
    std::vector<blade_type> BLADE;
    hubdata_type HUB;
};

// One `aero` block as read.
struct aero_input_type {
    int nblades = 0;
    std::vector<std::string> link_mbdy;  // `link` main-body name of each blade
    std::string hub_mbdy;                // `hub_vec` main-body name ("old_input" allowed)
    int hub_axis = 0;                    // `hub_vec` axis code
    int hub_node = 0;                    // `hub_vec` node; 0 for "last"
};

struct rotors_type {
    std::vector<aero_rotor_type> ROTOR;
};
struct aeinps_type {
    std::vector<aero_input_type> AEINP;  // one per rotor, in rotor order
};

struct AeroState {
    std::unique_ptr<rotors_type> ROTORS_GL;  // absent without an `aero` block
    std::unique_ptr<aeinps_type> AEINPS_GL;
};
AeroState& aero_state();
void reset_aero_state();

// Builds the rotor's blades and sections and initialises its induction model.
void AEROLOAD_INIT(aero_rotor_type& rotor, aero_input_type& input);
// Section loads of the rotor for the current motion and wind; once-per-step states advance
// only when `first_iteration`; `fade_in` ramps the loads in over 5..10 s.
void GET_AEROLOAD(aero_rotor_type& rotor, aero_input_type& input, bool first_iteration,
                  bool fade_in);

}  // namespace ardvane::aero
