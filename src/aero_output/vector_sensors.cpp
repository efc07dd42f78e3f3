// Sensors of the motion and orientation of one section: position, velocity, acceleration,
// free wind and induced velocity in four frames; rotation angles of the section frame against
// the blade or its rotor plane, with or without the undeformed geometry's part; the elastic
// torsion; and the inflow angle, the profile slopes, the circulation and the flap angle.
#include <cmath>
#include <string>

#include "aero/aero_tools.hpp"
#include "aero/blade_c2_def.hpp"
#include "aero/dynstall_ateflap.hpp"
#include "aero_output/aero_output.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "platform/fortran_format.hpp"
#include "topology/c2def.hpp"
#include "topology/mainbody.hpp"

namespace ardvane::aero_output {

namespace {

// ---- Section vectors in four frames ----

struct vector_texts {
    // Indexed by line.component - 1, so the entries must stay in x, y, z order. The same index
    // picks the vector component at the end of section_vector, which keeps the label and the value
    // in step.
    std::string_view labels[3];
    // The head texts start the description and the name of a working channel. The two outside
    // texts are used just for a blade number above NBLADES; other unusable requests go through
    // empty_channel with the unit.
    std::string_view head, name_head, unit, outside_description, outside_name;
};
// The row order is fixed by the KIND chain at the top of section_vector: position, velocity,
// acceleration, wind speed, induced velocity. A row inserted or moved here needs the same change
// there, because nothing ties a row to its keyword.
constexpr vector_texts vector_table[] = {
    {{"x", "y", "z"}, "Aero position ", "Ae pos ", "m", "Aero position requested outside structure!",
     "Ae pos requested outside structure!"},
    {{"Vx", "Vy", "Vz"}, "Aero velocity ", "Ae vel ", "m/s", "Aero velocity requested outside structure!",
     "Ae vel requested outside structure!"},
    {{"Acc_x", "Acc_y", "Acc_z"}, "Aero acceleration ", "Ae acc ", "m/s^2",
     "Aero acceleration requested outside structure!", "Ae acc requested outside structure!"},
    {{"Vx", "Vy", "Vz"}, "Wind speed ", "WSP ", "m/s", "Aero wsp requested outside structure!",
     "Aero wsp requested outside structure!"},
    {{"Vx", "Vy", "Vz"}, "Induced wsp ", "Induc. ", "m/s", "Aero induc requested outside structure!",
     "Aero induc requested outside structure!"},
};

// One body serves five keywords. While line.ready is false it resolves the parameters into line
// (code, component, section) and writes the texts; every call then reads the current vector and
// stores one component. KIND is a template argument, so the choice of source costs nothing at run
// time.
template <int KIND>
void section_vector(aero_sensor_line& line, const eval_context& ctx) {
    // The last branch has no test of its own: a KIND outside the first four takes the
    // induced-velocity row here and the induced-velocity vector below. A new keyword therefore
    // needs a branch in both chains.
    const vector_texts& t = vector_table[KIND == KW_POSITION       ? 0
                                         : KIND == KW_VELOCITY     ? 1
                                         : KIND == KW_ACCELERATION ? 2
                                         : KIND == KW_WINDSPEED    ? 3
                                                                   : 4];
    if (!line.ready) {
        const core::sensor_type& s = ctx.sensor;
        line.code = core::trunc_int(s.PARAMS[1]);
        line.component = component_number(s.PARAMS[3]);
        // This is the blade as requested, kept for the range check below. Everything after that
        // uses line.sel.blade, the blade that select_section settled on.
        const int b = core::trunc_int(s.PARAMS[2]);
        line.sel = select_section(ctx.rotor, s.PARAMS[2], s.PARAMS[4]);
        // All reasons for having no value are folded into one flag at setup, so later steps need a
        // single test. It also guards the indexing by component - 1, which would be -1 for
        // component 0.
        line.empty = line.sel.outside || line.component == 0 || !valid_coordinate_code(line.code);
        if (b > ctx.rotor.NBLADES) {
            set_channel(first_channel(line), t.outside_description, t.outside_name, "-");
        } else if (line.empty) {
            empty_channel(first_channel(line), t.unit);
        } else {
            const double R = section(ctx.rotor, line.sel.blade, line.sel.sec).S;
            const std::string_view label = t.labels[line.component - 1];
            // Induced velocity with code 4 gets its own wording in the description only; the
            // channel name still takes frame_name like the other kinds.
            const std::string_view tail =
                KIND == KW_INDUC && line.code == 4 ? ", RP. coo." : frame_description(line.code);
            set_channel(first_channel(line), label_blade_radius(concat(t.head, label, " of blade "), line.sel.blade, R, tail),
                        label_radius(concat(t.name_head, label, frame_name(line.code)), R), t.unit);
        }
    }
    if (line.empty) return;
    const int b = line.sel.blade, s = line.sel.sec;
    const loadlink::seclink_type& link = section_link(ctx.rotor, b, s);
    Vec3 x = Vec3::Zero();
    if constexpr (KIND == KW_POSITION) {
        if (line.code == 3) x = link.POS;
        // A position depends on its origin, so the hub point is subtracted before the turn into
        // these frames; code 3 above keeps the link position as it is. The other quantities are
        // passed to to_frame without any such shift.
        if (line.code == 2 || line.code == 4) x = to_frame(line.code, ctx.rotor, b, s, link.POS - hub_point(ctx.rotor), true);
    } else {
        const aero::aero_section_type& sec = section(ctx.rotor, b, s);
        // Induced velocity is the sum of two stored parts, V_IND and V_IND_NW. The explicit Vec3
        // evaluates that sum, giving the conditional a plain vector rather than an Eigen
        // expression.
        const Vec3 v = KIND == KW_VELOCITY       ? link.VEL
                       : KIND == KW_ACCELERATION ? link.ACC
                       : KIND == KW_WINDSPEED    ? sec.V_FREE
                                                 : Vec3(sec.V_IND + sec.V_IND_NW);
        x = to_frame(line.code, ctx.rotor, b, s, v);
    }
    first_channel(line).VALUE = x(line.component - 1);
}

// ---- Rotations and elastic torsion ----

// Angle of component k of the frame turn T: about 1 atan2(T23, T33), about 2 atan2(T31, T11),
// about 3 atan2(T12, T22).
double turn_angle(const Mat3& T, int k) {
    // Each angle is read by itself from two elements, not as one step of an Euler sequence, so the
    // three describe a combined turn only approximately. With T12 = 0.5 and T22 = 0.866, component
    // 3 gives 30 degrees. The result is in radians, from -pi to pi.
    switch (k) {
    case 1: return std::atan2(T(1, 2), T(2, 2));
    case 2: return std::atan2(T(2, 0), T(0, 0));
    default: return std::atan2(T(0, 1), T(1, 1));
    }
}

// Orientation and twist of the undeformed centre line of blade b at relative span s_rel.
void undeformed_geometry(const eval_context& ctx, int b, double s_rel, Mat3& O, double& twist) {
    Vec3 p;
    // Blades count from 1 and BLADE_INPUT from 0. The link name decides where the geometry comes
    // from: the name "blade_c2_def" selects the blade's own curve, while other names are looked up
    // as main bodies, which must then have a C2DEF_INPUT.
    const std::string& link = ctx.input.BLADE_INPUT[static_cast<std::size_t>(b - 1)].LINK_NAME;
    if (link == "blade_c2_def") {
        aero::blade_c2_input_type& curve = aero::blade_curve(b);
        aero::GET_BLADE_POSNORIENTATION(curve, s_rel, p, O);
        aero::GET_BLADE_TWIST(curve, s_rel, twist);
    } else {
        topology::c2def_input_type& c2 = *topology::GET_MAIN_BODY_INPUT_BY_NAME(link).C2DEF_INPUT;
        topology::GET_BODY_POSNORIENTATION(c2, s_rel, p, O);
        topology::GET_BODY_TWIST(c2, s_rel, twist);
    }
}

template <int KIND>
void rotation(aero_sensor_line& line, const eval_context& ctx) {
    // The torsion keywords are treated as a rotation with a fixed component and frame. They carry
    // no parameters for these, so their radius sits one place earlier, in PARAMS[2] instead of
    // PARAMS[3].
    constexpr bool tors = KIND == KW_TORS_ANG || KIND == KW_TORS_E;
    const core::sensor_type& s = ctx.sensor;
    if (!line.ready) {
        line.sel = select_section(ctx.rotor, s.PARAMS[1], tors ? s.PARAMS[2] : s.PARAMS[3]);
        // Component 3 and code 1 are filled in for torsion so that the shared checks below pass
        // and the angle is taken about the third axis against the blade base.
        line.component = tors ? 3 : component_number(s.PARAMS[2]);
        line.code = tors ? 1 : core::trunc_int(s.PARAMS[4]);
        line.empty = line.sel.outside || line.component == 0 || (line.code != 1 && line.code != 2);
        if (line.sel.outside) {
            set_channel(first_channel(line), "Empty", "Empty", "-");
        } else if (line.empty) {
            empty_channel(first_channel(line), "deg");
        } else {
            const double R = section(ctx.rotor, line.sel.blade, line.sel.sec).S;
            // Plain KW_ROTATION subtracts nothing and skips this lookup. For the others the
            // undeformed orientation and twist depend on the input and the section's S_REL, so
            // they are fetched once and kept in line for later steps.
            if (KIND != KW_ROTATION) {
                undeformed_geometry(ctx, line.sel.blade, section(ctx.rotor, line.sel.blade, line.sel.sec).S_REL,
                                    line.undeformed, line.twist);
            }
            if constexpr (tors) {
                set_channel(first_channel(line), label_blade_radius("Aero elastic torsion of blade ", line.sel.blade, R),
                            label_radius("Tors_e, R=", R), "deg");
            } else {
                constexpr std::string_view labels[] = {"tx", "ty", "tz"};
                const std::string_view label = labels[line.component - 1];
                // The coordinate word is five characters: "Bl.coo" and "RP.coo" lose their last.
                const std::string_view word = line.code == 1 ? "Bl.co" : "RP.co";
                set_channel(first_channel(line),
                            label_blade_radius(concat("Aero rotation ", label, " of blade "), line.sel.blade, R,
                                               concat(", ", word, "")),
                            label_radius(concat("Ae rot ", label, concat(", ", word, ", R=")), R), "deg");
            }
        }
    }
    // A frame of another code is reported at every step (after the blade and component checks).
    if (!line.sel.outside && line.component != 0 && line.code != 1 && line.code != 2) core::message("*** ERROR *** Error in output command aero rotation : coo");
    if (line.empty) return;
    const int b = line.sel.blade;
    const Mat3& S = section_link(ctx.rotor, b, line.sel.sec).TSEC_T;
    const Mat3& Bb = ctx.rotor.BLADE[static_cast<std::size_t>(b - 1)].BASELINK.BASE_AMAT;
    if constexpr (tors) {
        // The twist is subtracted before the conversion, so both terms must be in radians. A turn
        // of 0.12 against a twist of 0.10 leaves 0.02, or about 1.15 degrees of elastic torsion.
        first_channel(line).VALUE = DEG_PER_RAD * (turn_angle(S * Bb, 3) - line.twist);
        return;
    }
    Mat3 T, X;
    if (line.code == 1) {
        T = S * Bb;
        // If the section still stood in its undeformed orientation, S * Bb would equal this
        // transpose, so the difference of the two angles formed below is zero for an undeformed
        // blade.
        X = line.undeformed.transpose();
    } else {
        Mat3 TRPG, TGRP;
        aero::GET_TRPG_N_TGRP_BLADEROOT(ctx.rotor, b, TRPG, TGRP);
        T = S * TRPG;
        // The undeformed orientation is carried through the blade base into the rotor plane, then
        // transposed to run in the same direction as T. Without the transpose its angles would
        // have the opposite sense and would add up instead of cancelling.
        if constexpr (KIND == KW_ROTATION_E) X = (TGRP * Bb * line.undeformed).transpose();
    }
    double angle = turn_angle(T, line.component);
    // The undeformed part is removed as a difference of two angles about the same axis, not by
    // multiplying the matrices. The two differ once the section is turned about several axes at
    // once.
    if constexpr (KIND == KW_ROTATION_E) angle -= turn_angle(X, line.component);
    first_channel(line).VALUE = DEG_PER_RAD * angle;
}

// ---- Inflow angle, profile slopes, circulation, flap angle ----

template <int KIND>
void section_angle(aero_sensor_line& line, const eval_context& ctx) {
    const core::sensor_type& s = ctx.sensor;
    if (!line.ready) {
        struct texts {
            std::string_view lead, name, unit;
        };
        // KW_GAMMA has no row because its texts are built separately. The index used below follows
        // this order: inflow angle, lift slope, drag slope.
        constexpr texts t[] = {
            {"Inflow angle of blade ", "Inflow ang, R=", "deg"},
            {"dCl/dalfa of blade ", "dCl/dalfa, R=", "1/deg"},
            {"dCd/dalfa of blade ", "dCd/dalfa, R=", "1/deg"},
        };
        line.sel = select_section(ctx.rotor, s.PARAMS[1], s.PARAMS[2]);
        // Only the slopes read the profile table, so only they become empty when the section has
        // no PROFDATA. This setup check is what permits the dereference of PROFDATA at each later
        // step.
        const bool slope = KIND == KW_DCLDALFA || KIND == KW_DCDDALFA;
        line.empty = line.sel.outside ||
                     (slope && !section(ctx.rotor, line.sel.blade, line.sel.sec).PROFDATA);
        if constexpr (KIND == KW_GAMMA) {
            if (line.empty) {
                empty_channel(first_channel(line), "m^2/s");
            } else {
                set_channel(first_channel(line),
                            platform::fortran_write("(A,I2,A,F6.2)", "Blade=", line.sel.blade, " r=",
                                                    section(ctx.rotor, line.sel.blade, line.sel.sec).S),
                            "Gamma", "m^2/s");
            }
        } else {
            const texts& x = t[KIND == KW_INFLOW_ANGLE ? 0 : KIND == KW_DCLDALFA ? 1 : 2];
            if (line.empty) {
                empty_channel(first_channel(line), KIND == KW_INFLOW_ANGLE ? "-" : x.unit);
            } else {
                const double R = section(ctx.rotor, line.sel.blade, line.sel.sec).S;
                set_channel(first_channel(line), label_blade_radius(x.lead, line.sel.blade, R),
                            label_radius(x.name, s.PARAMS[2]), x.unit);
            }
        }
    }
    if (line.empty) return;
    const aero::aero_section_type& sec = section(ctx.rotor, line.sel.blade, line.sel.sec);
    if constexpr (KIND == KW_INFLOW_ANGLE) {
        Mat3 TRPG, TGRP;
        aero::GET_TRPG_N_TGRP_BLADEROOT(ctx.rotor, line.sel.blade, TRPG, TGRP);
        // This is the same product that rotation forms for code 2, so the angle removed below is
        // the section's turn about axis 3 against the rotor plane. With ALFA = 0.1 and a turn of
        // -0.05 rad the inflow angle is 0.15 rad, about 8.59 degrees.
        const Mat3 P = section_link(ctx.rotor, line.sel.blade, line.sel.sec).TSEC_T * TRPG;
        first_channel(line).VALUE = (sec.ALFA - std::atan2(P(0, 1), P(1, 1))) * DEG_PER_RAD;
    } else if constexpr (KIND == KW_GAMMA) {
        // No model of this program computes a section circulation: it stays 0.
        first_channel(line).VALUE = 0.0;
    } else {
        double cl1, cd1, cm1, cl0, cd0, cm0;
        // The slope is a central difference over 2e-10 rad around the current angle of attack.
        // Since ALFA is in radians, the divisor below turns the step into degrees: a lift slope of
        // 6.283 per radian comes out as about 0.1097 per degree.
        aero::INTERPOLATE_PROFCOEF(*sec.PROFDATA, sec.ALFA + 1.0e-10, cl1, cd1, cm1);
        aero::INTERPOLATE_PROFCOEF(*sec.PROFDATA, sec.ALFA - 1.0e-10, cl0, cd0, cm0);
        const double d = KIND == KW_DCLDALFA ? cl1 - cl0 : cd1 - cd0;
        first_channel(line).VALUE = d / (DEG_PER_RAD * 2.0e-10);
    }
}

// The flap angle of the trailing-edge flap model as the controller set it; 0 for a flap
// without sections on the blade or a rotor without the model.
void flap_angle(aero_sensor_line& line, const eval_context& ctx) {
    // Both numbers are needed at setup and again in the call that reads the flap, and they are not
    // kept in line, so they are converted on every call.
    const int b = core::trunc_int(ctx.sensor.PARAMS[1]), f = core::trunc_int(ctx.sensor.PARAMS[2]);
    if (!line.ready) {
        // The upper limit of 99 matches the two-digit I2 field that prints the flap number in the
        // description.
        line.empty = b < 1 || f < 1 || f > 99;
        if (line.empty) {
            empty_channel(first_channel(line), "deg");
            return;
        }
        set_channel(first_channel(line),
                    platform::fortran_write("(A,I2,A,I2)", "Flap angle for blade ", b, " flap number ", f), "setbeta",
                    "deg", 0.0);
    }
    if (line.empty) return;
    // Tested at each step rather than at setup: without flap input the channel keeps its normal
    // texts and reports 0 instead of being marked empty.
    const auto& flaps = ctx.input.DSATEFLAP_INPUT;
    first_channel(line).VALUE = flaps ? aero::DYNSTALL_ATEFLAP_GETBETA(ctx.rotor, b, f, *flaps) : 0.0;
}

}  // namespace

// The evaluators have internal linkage, so these assignments are how the keywords reach them, and
// they must run before a keyword is evaluated. The KIND in angle brackets must match the keyword
// on the left; a mismatch still compiles but reports another quantity.
void register_vector_sensors() {
    keyword_evaluator(KW_POSITION) = section_vector<KW_POSITION>;
    keyword_evaluator(KW_VELOCITY) = section_vector<KW_VELOCITY>;
    keyword_evaluator(KW_ACCELERATION) = section_vector<KW_ACCELERATION>;
    keyword_evaluator(KW_WINDSPEED) = section_vector<KW_WINDSPEED>;
    keyword_evaluator(KW_INDUC) = section_vector<KW_INDUC>;
    keyword_evaluator(KW_ROTATION) = rotation<KW_ROTATION>;
    keyword_evaluator(KW_ROTATION_E) = rotation<KW_ROTATION_E>;
    keyword_evaluator(KW_TORS_ANG) = rotation<KW_TORS_ANG>;
    keyword_evaluator(KW_TORS_E) = rotation<KW_TORS_E>;
    keyword_evaluator(KW_INFLOW_ANGLE) = section_angle<KW_INFLOW_ANGLE>;
    keyword_evaluator(KW_DCLDALFA) = section_angle<KW_DCLDALFA>;
    keyword_evaluator(KW_DCDDALFA) = section_angle<KW_DCDDALFA>;
    keyword_evaluator(KW_GAMMA) = section_angle<KW_GAMMA>;
    keyword_evaluator(KW_BETA) = flap_angle;
}

}  // namespace ardvane::aero_output
