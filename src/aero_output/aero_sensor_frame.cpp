/*
 * Turns the numbers of an output line into a blade and section, and reads rotor loads, frames and
 * label texts for the sensors. A sensor first picks its section, reads or sums its vector in
 * global components, rotates it with to_frame and takes one component. The label helpers build the
 * texts that set_channel stores with the value. Refusals come back as plain values, a blade of 0
 * or a choice marked outside, so callers must test them before indexing. No state is kept here
 * between calls.
 */
#include "aero_output/aero_sensor_frame.hpp"

#include <cmath>

#include "aero/aero_tools.hpp"
#include "core/integers.hpp"
#include "platform/fortran_format.hpp"

namespace ardvane::aero_output {

int select_blade(const aero::aero_rotor_type& rotor, double blade_param) {
    const int b = core::trunc_int(blade_param);
    // The size test keeps the later index b - 1 inside BLADE even when NBLADES claims more blades
    // than are stored. A parameter of 2.9 selects blade 2, and 0.9 truncates to 0 and is refused.
    if (b < 1 || b > rotor.NBLADES || b > static_cast<int>(rotor.BLADE.size())) return 0;
    return b;
}

section_choice select_section(const aero::aero_rotor_type& rotor, double blade_param, double r) {
    section_choice c;
    const int b = select_blade(rotor, blade_param);
    // An early return hands back the default choice, which is marked outside with both numbers 0.
    if (b == 0) return c;
    const aero::aero_blade_type& blade = rotor.BLADE[static_cast<std::size_t>(b - 1)];
    if (blade.NSEC < 1 || static_cast<int>(blade.SEC.size()) < blade.NSEC) return c;
    const int s = aero::GETNEARESTSECNUMBER_AE(blade, r);
    if (s < 1 || s > blade.NSEC) return c;
    c.outside = false;
    c.blade = b;
    c.sec = s;
    return c;
}

double blade_azimuth(const aero::aero_rotor_type& rotor, int b) {
    const Vec3 v = rotor_matrix(rotor) * blade_axis(rotor, b);
    // A radial axis along rotor component 3 gives 0 and one along component 1 gives pi/2. The
    // result lies between -pi and pi, so it jumps once per revolution.
    return std::atan2(v(0), v(2));
}

Vec3 rotor_moment_at_hub(aero::aero_rotor_type& rotor, const aero::aero_input_type& input) {
    Vec3 M = Vec3::Zero();
    for (int b = 1; b <= rotor.NBLADES; ++b) M += aero::GET_INTMOMENT(rotor, input, b, 0.0);
    const Vec3& hub = hub_point(rotor);
    // Blade 1 decides for the whole rotor whether the lever arms are added. Its first link is read
    // whatever NBLADES is, so callers must make sure that a blade exists.
    if ((hub - section_link(rotor, 1, 1).POS).norm() > 1e-10) {
        for (int b = 1; b <= rotor.NBLADES; ++b) {
            const Vec3 F = aero::GET_INTFORCE(rotor.BLADE[static_cast<std::size_t>(b - 1)], 0.0);
            M += aero::CROSS(section_link(rotor, b, 1).POS - hub, F);
        }
    }
    return M;
}

Vec3 rotor_force(const aero::aero_rotor_type& rotor) {
    Vec3 F = Vec3::Zero();
    for (int b = 1; b <= rotor.NBLADES; ++b) F += aero::GET_INTFORCE(rotor.BLADE[static_cast<std::size_t>(b - 1)], 0.0);
    return F;
}

Vec3 to_frame(int code, const aero::aero_rotor_type& rotor, int blade, int sec, const Vec3& v, bool blade_root) {
    switch (code) {
    case 1:
        return section_link(rotor, blade, sec).TSEC_T * v;
    case 2:
        return blade_matrix(rotor, blade) * v;
    case 3:
        return v;
    case 4: {
        // The call fills both directions of the rotor-plane transformation; only the one from
        // global components is used.
        Mat3 TRPG, TGRP;
        if (blade_root) {
            aero::GET_TRPG_N_TGRP_BLADEROOT(rotor, blade, TRPG, TGRP);
        } else {
            aero::GET_TRPG_N_TGRP(rotor, blade, TRPG, TGRP);
        }
        return TGRP * v;
    }
    default:
        return v;
    }
}

std::string_view frame_description(int code) {
    switch (code) {
    case 1: return ", local ae coo.";
    case 2: return ", local bl coo.";
    case 3: return ", global coo.";
    case 4: return ", RP coo.";
    default: return "";
    }
}

std::string_view frame_name(int code) {
    switch (code) {
    case 1: return ", locco, R=";
    case 2: return ", blco, R=";
    case 3: return ", glco, R=";
    case 4: return ", rpco, R=";
    default: return "";
    }
}

std::string label_blade_radius(std::string_view lead, int blade, double radius) {
    return platform::fortran_write("(A,I2,A,F6.2)", lead, blade, " at radius ", radius);
}

std::string label_blade_radius(std::string_view lead, int blade, double radius, std::string_view tail) {
    return platform::fortran_write("(A,I2,A,F6.2,A)", lead, blade, " at radius ", radius, tail);
}

std::string label_radius(std::string_view text, double radius) {
    return platform::fortran_write("(A,F5.1)", text, radius);
}

std::string label_blade(std::string_view text, int blade) { return platform::fortran_write("(A,I2)", text, blade); }

int component_number(double p) {
    // For example 2.7 gives 2, while 0.9 and 4.0 give 0, which the sensors treat as a refused
    // request.
    const int k = core::trunc_int(p);
    return k >= 1 && k <= 3 ? k : 0;
}

std::string concat(std::string_view a, std::string_view b, std::string_view c) {
    std::string s(a);
    s += b;
    s += c;
    return s;
}

std::string list_directed(std::string_view text) {
    std::string s(" ");
    s += text;
    return s;
}

void set_channel(core::channel_type& ch, std::string_view description, std::string_view name, std::string_view unit,
                 double value) {
    // Texts longer than the channel fields are cut here, so callers need not check lengths. In an
    // outside channel the tail is what gets shortened.
    ch.DESCRIPTION.assign(description.substr(0, core::CHANNEL_DESCRIPTION_LEN));
    ch.NAME.assign(name.substr(0, core::CHANNEL_NAME_LEN));
    ch.UNIT.assign(unit.substr(0, core::CHANNEL_UNIT_LEN));
    ch.VALUE = value;
}

void empty_channel(core::channel_type& ch, std::string_view unit) { set_channel(ch, " Empty", " Empty", unit, 0.0); }

void outside_channel(core::channel_type& ch, std::string_view description, std::string_view name) {
    const std::string_view tail = " requested outside structure!";
    set_channel(ch, std::string(description) + std::string(tail), std::string(name) + std::string(tail), "-", 0.0);
}

}  // namespace ardvane::aero_output
