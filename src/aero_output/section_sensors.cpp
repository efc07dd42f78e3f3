// Sensors of one aerodynamic section of a blade: the flow (relative speed in the profile
// plane and in three dimensions, angle of attack and its rate, side slip), the current
// coefficients, the loads per unit span, the normalised actuator-disc load averaged over the
// blades, and the force and moment of the blade outboard of a radius in four frames.
#include <algorithm>
#include <cmath>
#include <string>

#include "aero/aero_tools.hpp"
#include "aero_output/aero_output.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::aero_output {

namespace {

// These lists are indexed with the component number minus 1, so a component of 0 must be refused
// before a label is taken.
constexpr std::string_view force_labels[] = {"Fx", "Fy", "Fz"};
constexpr std::string_view moment_labels[] = {"Mx", "My", "Mz"};
// The letters follow the order of the blade components: tangential, axial, radial.
constexpr std::string_view disc_labels[] = {"Ft", "Fa", "Fr"};

// The three-dimensional flow at the section in section components, without the near wake.
Vec3 flow_3d(const eval_context& ctx, const section_choice& sel) {
    const aero::aero_section_type& sec = section(ctx.rotor, sel.blade, sel.sec);
    // Free wind plus induced velocity is the motion of the air; taking off the section's own
    // velocity leaves the flow that the section meets. The sum is formed in global components and
    // rotated once at the end.
    return section_link(ctx.rotor, sel.blade, sel.sec).TSEC_T * (sec.V_FREE + sec.V_IND - sec.V_SEC);
}

// ---- Flow ----

struct flow_texts {
    // The first two texts are used with a blade number and radius, the two outside texts stand
    // alone for a request that finds no section.
    std::string_view lead, name, outside_description, outside_name, unit;
};
// Rows are found as keyword minus KW_VREL, so their order must match the consecutive keywords:
// VREL, VREL_3D, ALFA, ALFADOT, SIDESLIP. A keyword inserted between them needs a row at the same
// place.
constexpr flow_texts flow_table[] = {
    {"Relative velocity of blade ", "Vrel, R=", "Relative velocity", "Vrel", "m/s"},
    {"Relative velocity (3D) of blade ", "Vrel 3D, R=", "Relative velocity (3D)", "Vrel 3D", "m/s"},
    {"Angle of attack of blade ", "Alfa, R=", "Angle of attack", "Alfa", "deg"},
    {"Pitch rate term of blade ", "AlfaDot, R=", "Pitch rate term", "AlfaDot", "rad/s"},
    {"Side slip angle of blade ", "Side slip, R=", "Side slip angle", "Side slip", "deg"},
};

// The section is chosen on the first evaluation and kept in line.sel, so later steps read the same
// section without searching again. Each instance then compiles only the formula of its own
// keyword.
template <int KIND>
void flow(aero_sensor_line& line, const eval_context& ctx) {
    if (!line.ready) {
        const flow_texts& t = flow_table[KIND - KW_VREL];
        line.sel = select_section(ctx.rotor, ctx.sensor.PARAMS[1], ctx.sensor.PARAMS[2]);
        if (line.sel.outside) {
            outside_channel(first_channel(line), t.outside_description, t.outside_name);
        } else {
            // The label shows where the chosen section lies, not the radius requested: a request
            // of 30.2 that selects a section at 30.5 is labelled 30.50.
            const double R = section(ctx.rotor, line.sel.blade, line.sel.sec).S;
            set_channel(first_channel(line), label_blade_radius(t.lead, line.sel.blade, R), label_radius(t.name, R), t.unit);
        }
    }
    if (line.sel.outside) return;
    const aero::aero_section_type& sec = section(ctx.rotor, line.sel.blade, line.sel.sec);
    double value = 0.0;
    if constexpr (KIND == KW_VREL) value = sec.VREL;
    if constexpr (KIND == KW_ALFA) value = sec.ALFA * DEG_PER_RAD;
    if constexpr (KIND == KW_VREL_3D) value = flow_3d(ctx, line.sel).norm();
    if constexpr (KIND == KW_SIDESLIP) {
        const Vec3 u = flow_3d(ctx, line.sel);
        // Both signs are turned, so a flow along negative section component 1 has no side slip.
        // For u = (-50, 0, -5) the angle is atan2(5, 50), about 5.7 degrees. Component 2 of the
        // flow has no influence.
        value = std::atan2(-u(2), -u(0)) * DEG_PER_RAD;
    }
    if constexpr (KIND == KW_ALFADOT) {
        const loadlink::seclink_type& link = section_link(ctx.rotor, line.sel.blade, line.sel.sec);
        // Takes the section's angular velocity about its own third axis. It stays in rad/s, unlike
        // the two angle sensors, which convert to degrees.
        value = (link.TSEC_T * link.OMEGA)(2);
    }
    first_channel(line).VALUE = value;
}

// ---- Coefficients ----

template <int KIND>
void coefficient(aero_sensor_line& line, const eval_context& ctx) {
    if (!line.ready) {
        line.sel = select_section(ctx.rotor, ctx.sensor.PARAMS[1], ctx.sensor.PARAMS[2]);
        // With an external library loaded, the coefficients are Empty only if the context asks for
        // that as well. The decision is made once and holds for all later steps.
        line.empty = line.sel.outside || (ctx.input.EXTDLL != nullptr && ctx.library_coefficients_empty);
        if (line.empty) {
            empty_channel(first_channel(line));
        } else {
            constexpr std::string_view leads[] = {"Cl of blade ", "Cd of blade ", "Cm of blade "};
            constexpr std::string_view names[] = {"Cl, R=", "Cd, R=", "Cm, R="};
            const double R = section(ctx.rotor, line.sel.blade, line.sel.sec).S;
            // The description carries the position of the chosen section, while the name carries
            // the radius as it was requested, so the two numbers can differ.
            set_channel(first_channel(line), label_blade_radius(leads[KIND - KW_CL], line.sel.blade, R),
                        label_radius(names[KIND - KW_CL], ctx.sensor.PARAMS[2]), "deg");
        }
    }
    if (line.empty) return;
    const aero::aero_section_type& sec = section(ctx.rotor, line.sel.blade, line.sel.sec);
    // The coefficients are copied as the section record holds them at this step; nothing is
    // recomputed from the angle of attack.
    first_channel(line).VALUE = KIND == KW_CL ? sec.CL : KIND == KW_CD ? sec.CD : sec.CM;
}

// ---- Loads per unit span ----

template <int KIND>
void span_load(aero_sensor_line& line, const eval_context& ctx) {
    if (!line.ready) {
        line.sel = select_section(ctx.rotor, ctx.sensor.PARAMS[1], ctx.sensor.PARAMS[2]);
        if (line.sel.outside) {
            // A load sensor outside the structure is marked Empty, without the longer text that
            // the flow sensors give.
            empty_channel(first_channel(line));
        } else {
            struct texts {
                std::string_view unit, lead, name;
            };
            // The row is the keyword minus KW_LIFT, so lift, drag and moment must stay consecutive
            // keywords in this order.
            constexpr texts t[] = {
                {"kN/m", "Lift force of blade ", "Lift, R="},
                {"kN/m", "Drag force of blade ", "Drag, R="},
                {"kNm/m", "Aero moment of blade ", "Ae mom., R="},
            };
            const texts& x = t[KIND - KW_LIFT];
            const double R = section(ctx.rotor, line.sel.blade, line.sel.sec).S;
            set_channel(first_channel(line), label_blade_radius(x.lead, line.sel.blade, R),
                        label_radius(x.name, ctx.sensor.PARAMS[2]), x.unit);
        }
    }
    if (line.sel.outside) return;
    const aero::aero_section_type& sec = section(ctx.rotor, line.sel.blade, line.sel.sec);
    // The stored loads are per metre in N and N m; a lift of 5000 N/m is written as 5 kN/m.
    first_channel(line).VALUE = (KIND == KW_LIFT ? sec.LIFT : KIND == KW_DRAG ? sec.DRAG : sec.MOMENT) / KILO;
}

template <int KIND>
void section_vector(aero_sensor_line& line, const eval_context& ctx) {
    if (!line.ready) {
        // The component stands between blade and radius on these lines, so the radius is PARAMS[3]
        // here and not PARAMS[2] as for the flow and coefficient sensors.
        line.sel = select_section(ctx.rotor, ctx.sensor.PARAMS[1], ctx.sensor.PARAMS[3]);
        line.component = component_number(ctx.sensor.PARAMS[2]);
        // The two refusals are joined into one flag, since a component of 0 would otherwise index
        // the labels and the vector at -1.
        line.empty = line.sel.outside || line.component == 0;
        if (line.empty) {
            empty_channel(first_channel(line));
        } else {
            const bool f = KIND == KW_SECFORCE;
            const std::string_view label = (f ? force_labels : moment_labels)[line.component - 1];
            const double R = section(ctx.rotor, line.sel.blade, line.sel.sec).S;
            set_channel(first_channel(line),
                        label_blade_radius(concat(f ? "Aero force  " : "Aero moment ", label, " of blade "),
                                           line.sel.blade, R),
                        label_radius(concat(f ? "Ae secfrc " : "Ae secmom ", label, ", R="), ctx.sensor.PARAMS[3]),
                        f ? "kN/m" : "kNm/m");
        }
    }
    if (line.empty) return;
    const aero::aero_section_type& sec = section(ctx.rotor, line.sel.blade, line.sel.sec);
    // The component is taken from the stored vector as it is, with no change of frame, and is
    // divided by 1000 for kN/m or kNm/m.
    first_channel(line).VALUE = (KIND == KW_SECFORCE ? sec.F : sec.M)(line.component - 1) / KILO;
}

// Normalised actuator-disc load at radius r averaged over the blades: the tangential component
// as a local power loading f_t |Omega| / (rho c V^3), the others as a thrust loading
// f_k / (rho c r V^2), with c = 3.1415 and V the axial free wind at the section. A term whose
// denominator is zero (no wind, no air, r = 0) counts as 0.
void actuator_disc_load(aero_sensor_line& line, const eval_context& ctx) {
    aero::aero_rotor_type& rotor = ctx.rotor;
    const double r = ctx.sensor.PARAMS[2];
    if (!line.ready) {
        line.component = component_number(ctx.sensor.PARAMS[1]);
        // The tests run from left to right, so BLADE[0] is read only after the list is known to
        // hold a blade.
        line.empty = line.component == 0 || rotor.NBLADES < 1 || rotor.BLADE.empty() || rotor.BLADE[0].NSEC < 1;
        if (line.empty) {
            empty_channel(first_channel(line));
        } else {
            line.sel.blade = 1;
            // The line names no blade, so the section is searched on blade 1 and its number is
            // then used for every blade.
            line.sel.sec = aero::GETNEARESTSECNUMBER_AE(rotor.BLADE[0], r);
            line.sel.outside = false;
            const std::string_view label = disc_labels[line.component - 1];
            // The number printed after "of blade" is the number of blades, as the value is their
            // mean, and the radius is the requested one.
            set_channel(first_channel(line),
                        label_blade_radius(concat("Ae ActuatorDiskLoad  ", label, " of blade "), rotor.NBLADES, r, " "),
                        label_radius(concat("Ae Disk ", label, ", blco, R="), r), "[]");
        }
    }
    if (line.empty) return;
    const double rho = wind::wind_state().wind.density;
    const int k = line.component;
    double sum = 0.0;
    for (int b = 1; b <= rotor.NBLADES; ++b) {
        const aero::aero_blade_type& blade = rotor.BLADE[static_cast<std::size_t>(b - 1)];
        // The load is interpolated or gathered in global components by the call and rotated into
        // each blade's own frame, so that the tangential and axial parts of different blades can
        // be added.
        const Vec3 f = blade_matrix(rotor, b) * aero::GET_NORMALIZEDFORCE(blade, r);
        // A blade with fewer sections than blade 1 uses its last one: section 20 becomes 15 on a
        // blade with 15 sections.
        const int s = std::min(line.sel.sec, blade.NSEC);
        const double V = blade.SEC[static_cast<std::size_t>(s - 1)].V_FREE(1);
        // With rho = 1.225, r = 40 and V = 10 the thrust denominator is 1.225 * 3.1415 * 40 * 100,
        // about 15393, so an axial load of 7700 N/m gives about 0.50. The power denominator has V
        // cubed in place of r times V squared, which balances the rotor speed in the numerator.
        const double den = k == 1 ? rho * DISC_CONSTANT * V * V * V : rho * DISC_CONSTANT * r * V * V;
        if (den == 0.0) continue;
        sum += (k == 1 ? f(0) * std::abs(rotor_speed(rotor)) : f(k - 1)) / den;
    }
    // The divisor is the full blade count, including blades skipped above. Terms of 0.6, 0.6 and a
    // skipped one give 0.4.
    first_channel(line).VALUE = sum / rotor.NBLADES;
}

// ---- Integrated loads outboard of a radius ----

template <int KIND>
void integrated_load(aero_sensor_line& line, const eval_context& ctx) {
    constexpr bool force = KIND == KW_INT_FORCE;
    // These lines start with the frame code, so blade, component and radius follow as PARAMS[2],
    // PARAMS[3] and PARAMS[4].
    const double r = ctx.sensor.PARAMS[4];
    if (!line.ready) {
        line.code = core::trunc_int(ctx.sensor.PARAMS[1]);
        line.sel = select_section(ctx.rotor, ctx.sensor.PARAMS[2], r);
        line.component = component_number(ctx.sensor.PARAMS[3]);
        // All three refusals stop the evaluation, but the branches below keep them apart: a
        // missing section or component gets the unit "-", an unknown frame code keeps the unit of
        // the load.
        line.empty = line.sel.outside || line.component == 0 || !valid_coordinate_code(line.code);
        if (line.sel.outside || line.component == 0) {
            empty_channel(first_channel(line));
        } else if (!valid_coordinate_code(line.code)) {
            empty_channel(first_channel(line), force ? "kN" : "kNm");
        } else {
            const std::string_view label = (force ? force_labels : moment_labels)[line.component - 1];
            const std::string_view lead =
                force ? (line.code == 4 ? "Aero int. force " : "Aero int. force  ") : "Aero int. moment ";
            // The moment in section components has its own spelling with a dot after locco; the
            // other names use the shared frame texts.
            const std::string_view name_frame = !force && line.code == 1 ? ", locco., R=" : frame_name(line.code);
            set_channel(first_channel(line),
                        label_blade_radius(concat(lead, label, " of blade "), line.sel.blade, r,
                                           frame_description(line.code)),
                        label_radius(concat(force ? "Ae intfrc " : "Ae intmom ", label, name_frame), r),
                        force ? "kN" : "kNm");
        }
    }
    if (line.empty) {
        // An unknown frame is reported at every step; the other refusals are silent.
        if (!line.sel.outside && line.component != 0)
            core::message(force ? "*** ERROR *** Error in coordinate system input for aero int_force command"
                                : "*** ERROR *** Error in coordinate system input for aero int_moment command");
        return;
    }
    const int b = line.sel.blade;
    const Vec3 X = force ? aero::GET_INTFORCE(ctx.rotor.BLADE[static_cast<std::size_t>(b - 1)], r)
                         : aero::GET_INTMOMENT(ctx.rotor, ctx.input, b, r);
    // The whole vector is rotated before one component is taken, since a single global component
    // could not be turned into another frame. The section matters for code 1 only, and code 4 uses
    // the azimuth frame because blade_root is left at false.
    first_channel(line).VALUE = to_frame(line.code, ctx.rotor, b, line.sel.sec, X)(line.component - 1) / KILO;
}

}  // namespace

// Fills the evaluator slots of the section keywords. The keyword given to the template must be the
// one in the slot, because it selects both the formula and the row of the text tables.
void register_section_sensors() {
    keyword_evaluator(KW_VREL) = flow<KW_VREL>;
    keyword_evaluator(KW_VREL_3D) = flow<KW_VREL_3D>;
    keyword_evaluator(KW_ALFA) = flow<KW_ALFA>;
    keyword_evaluator(KW_ALFADOT) = flow<KW_ALFADOT>;
    keyword_evaluator(KW_SIDESLIP) = flow<KW_SIDESLIP>;
    keyword_evaluator(KW_CL) = coefficient<KW_CL>;
    keyword_evaluator(KW_CD) = coefficient<KW_CD>;
    keyword_evaluator(KW_CM) = coefficient<KW_CM>;
    keyword_evaluator(KW_LIFT) = span_load<KW_LIFT>;
    keyword_evaluator(KW_DRAG) = span_load<KW_DRAG>;
    keyword_evaluator(KW_MOMENT) = span_load<KW_MOMENT>;
    keyword_evaluator(KW_SECFORCE) = section_vector<KW_SECFORCE>;
    keyword_evaluator(KW_SECMOMENT) = section_vector<KW_SECMOMENT>;
    keyword_evaluator(KW_ACTUATORDISKLOAD) = actuator_disc_load;
    keyword_evaluator(KW_INT_FORCE) = integrated_load<KW_INT_FORCE>;
    keyword_evaluator(KW_INT_MOMENT) = integrated_load<KW_INT_MOMENT>;
}

}  // namespace ardvane::aero_output
