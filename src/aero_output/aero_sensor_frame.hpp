#pragma once
// Rules shared by the aerodynamic output sensors (the `aero` family and the families that
// read other rotors or write spanwise tables): how a blade number and a radius select a
// section, the "Empty" and outside-structure channels, the coordinate codes with their frames
// and label texts, the label formats, and the rotor quantities read from the rotor record.
//
// Everything takes the rotor it works on, so a family that addresses another rotor than the
// first uses the same rules. Label helpers build texts and are meant for the first evaluation
// of a sensor only: the texts are kept with the sensor and not rebuilt at later steps.
#include <string>
#include <string_view>

#include "aero/aero.hpp"
#include "core/output_records.hpp"
#include "core/types.hpp"

namespace ardvane::aero_output {

// Degrees per radian as the angle channels use it: 180/pi rounded to single precision.
inline constexpr double DEG_PER_RAD = 57.295780181884766;
// The module's pi: single-precision pi widened.
inline constexpr double PI_S = 3.1415927410125732;
// From N, N m and W to kN, kNm and kW.
inline constexpr double KILO = 1000.0;
// The constant of the normalised actuator-disc load (not pi).
inline constexpr double DISC_CONSTANT = 3.1415;

// ---- Section selection ----

// The section a sensor reads: blade and section numbers (1-based) or outside the structure.
struct section_choice {
    bool outside = true;
    int blade = 0;  // 1 .. NBLADES when inside
    int sec = 0;    // 1 .. NSEC of the blade when inside
};
// Blade number trunc(blade_param) and the section nearest to span coordinate r (half way
// between two sections: the outer one). A blade number below 1 or above the blade count, or
// a blade without sections, is outside the structure.
section_choice select_section(const aero::aero_rotor_type& rotor, double blade_param, double r);
// Blade number trunc(blade_param) when it names a blade of the rotor; 0 otherwise.
int select_blade(const aero::aero_rotor_type& rotor, double blade_param);

// ---- Rotor quantities ----

// Global to rotor components (rotor component 2 along the rotor axis).
inline const Mat3& rotor_matrix(const aero::aero_rotor_type& rotor) { return rotor.HUB.ROT; }
// Rotor speed [rad/s]: the hub's rate about the rotor axis.
inline double rotor_speed(const aero::aero_rotor_type& rotor) { return rotor.HUB.HUBOMEGA(1); }
// Global position of the rotor centre.
inline const Vec3& hub_point(const aero::aero_rotor_type& rotor) { return rotor.HUB.HUBPOS; }
// Radial axis of blade b (1-based), global components.
inline Vec3 blade_axis(const aero::aero_rotor_type& rotor, int b) {
    return rotor.BLADE[static_cast<std::size_t>(b - 1)].BASELINK.BASE_AMAT.col(2);
}
// Global to blade components of blade b (1 tangential, 2 axial, 3 radial).
inline const Mat3& blade_matrix(const aero::aero_rotor_type& rotor, int b) {
    return rotor.BLADE[static_cast<std::size_t>(b - 1)].BASELINK.BASE_AMAT_T;
}
// Section s of blade b (both 1-based) and its link record (global motion, section matrix).
inline const aero::aero_section_type& section(const aero::aero_rotor_type& rotor, int b, int s) {
    return rotor.BLADE[static_cast<std::size_t>(b - 1)].SEC[static_cast<std::size_t>(s - 1)];
}
inline const loadlink::seclink_type& section_link(const aero::aero_rotor_type& rotor, int b, int s) {
    return rotor.BLADE[static_cast<std::size_t>(b - 1)].SECLINKS[static_cast<std::size_t>(s - 1)];
}

// Azimuth of blade b in the rotor plane [rad], from rotor component 3 toward component 1.
double blade_azimuth(const aero::aero_rotor_type& rotor, int b);
// Moment of the aerodynamic loads of all blades about the hub point, global components [N m]:
// each blade's moment about its root point, moved to the hub with the blade's force unless
// blade 1 starts at the hub (within 1e-10 m).
Vec3 rotor_moment_at_hub(aero::aero_rotor_type& rotor, const aero::aero_input_type& input);
// Aerodynamic force of all blades, global components [N].
Vec3 rotor_force(const aero::aero_rotor_type& rotor);

// ---- Coordinate codes 1 (section), 2 (blade), 3 (global), 4 (rotor plane of the blade) ----

inline bool valid_coordinate_code(int code) { return code >= 1 && code <= 4; }
// The global vector v in the frame of `code` for section `sec` of blade `blade`; the rotor
// plane is the blade's azimuth frame, or with `blade_root` the frame that takes azimuth 0 for
// a blade along the rotor axis. A code outside 1 to 4 returns v unchanged.
Vec3 to_frame(int code, const aero::aero_rotor_type& rotor, int blade, int sec, const Vec3& v,
              bool blade_root = false);
// The frame texts of a code in descriptions (", local ae coo." ...) and names (", locco, R=" ...);
// empty outside 1 to 4.
std::string_view frame_description(int code);
std::string_view frame_name(int code);

// ---- Labels ----

// A component number 1, 2 or 3 from trunc(p); 0 for any other.
int component_number(double p);
// a // b // c.
std::string concat(std::string_view a, std::string_view b, std::string_view c = {});

// "(A,I2,A,F6.2)": lead, blade, " at radius ", radius.
std::string label_blade_radius(std::string_view lead, int blade, double radius);
// "(A,I2,A,F6.2,A)": lead, blade, " at radius ", radius, tail.
std::string label_blade_radius(std::string_view lead, int blade, double radius, std::string_view tail);
// "(A,F5.1)": text, radius.
std::string label_radius(std::string_view text, double radius);
// "(A,I2)": text, blade.
std::string label_blade(std::string_view text, int blade);
// A text written list-directed: one blank in front.
std::string list_directed(std::string_view text);

// Fills all four fields of a channel.
void set_channel(core::channel_type& ch, std::string_view description, std::string_view name,
                 std::string_view unit, double value = 0.0);
// " Empty" in description and name, value 0, the unit given ("-" unless a sensor says).
void empty_channel(core::channel_type& ch, std::string_view unit = "-");
// The channel of a request outside the structure: the two texts with " requested outside
// structure!" behind them, unit "-", value 0.
void outside_channel(core::channel_type& ch, std::string_view description, std::string_view name);

}  // namespace ardvane::aero_output
