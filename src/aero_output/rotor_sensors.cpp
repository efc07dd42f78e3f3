// Sensors of the rotor as a whole: time, blade azimuth, rotor speed, and the aerodynamic
// torque, power and thrust (positive along rotor component 2, the rotor axis).
#include "aero_output/aero_output.hpp"
#include "core/global_vars.hpp"

namespace ardvane::aero_output {

namespace {

void time_sensor(aero_sensor_line& line, const eval_context&) {
    // The texts are made on the first evaluation only; the value is renewed at each one.
    if (!line.ready) set_channel(first_channel(line), "Time", "Time", "s");
    first_channel(line).VALUE = core::global_vars().GLOBAL_TIME;
}

void azimuth(aero_sensor_line& line, const eval_context& ctx) {
    // The blade is selected again at every step because no refusal is stored in the line. For a
    // blade that does not exist the value stays at the 0 set by empty_channel.
    const int b = select_blade(ctx.rotor, ctx.sensor.PARAMS[1]);
    if (!line.ready) {
        if (b == 0) {
            empty_channel(first_channel(line));
        } else {
            set_channel(first_channel(line), label_blade("Azimuth of blade ", b), label_blade("Azi ", b), "deg");
        }
    }
    // The angle lies between -180 and 180 degrees; a blade a quarter turn past rotor component 3
    // shows about 90.
    if (b != 0) first_channel(line).VALUE = blade_azimuth(ctx.rotor, b) * DEG_PER_RAD;
}

void omega(aero_sensor_line& line, const eval_context& ctx) {
    if (!line.ready) set_channel(first_channel(line), list_directed("Rotor speed "), list_directed("Omega "), "rad/s");
    first_channel(line).VALUE = rotor_speed(ctx.rotor);
}

// Torque, power and thrust; a rotor without blades gives "Empty".
template <int KIND>
void rotor_total(aero_sensor_line& line, const eval_context& ctx) {
    // This test also guards rotor_moment_at_hub, which reads the first link of blade 1 without
    // checking that it exists.
    if (ctx.rotor.NBLADES < 1 || ctx.rotor.BLADE.empty()) {
        if (!line.ready) empty_channel(first_channel(line));
        return;
    }
    if (!line.ready) {
        if constexpr (KIND == KW_TORQUE) set_channel(first_channel(line), "Aero rotor torque", "Ae rot. torque", "kNm");
        if constexpr (KIND == KW_POWER) set_channel(first_channel(line), "Aero rotor power", "Ae rot. power", "kW");
        if constexpr (KIND == KW_THRUST) set_channel(first_channel(line), "Aero rotor thrust", "Ae rot. thrust", "kN");
    }
    if constexpr (KIND == KW_THRUST) {
        // The summed force is in global components, so it is rotated first; index 1 is then the
        // part along the rotor axis.
        const Vec3 T = rotor_matrix(ctx.rotor) * rotor_force(ctx.rotor);
        first_channel(line).VALUE = T(1) / KILO;
    } else {
        AeroOutputState& st = aero_output_state();
        // Torque and power share one moment: whichever is evaluated first integrates the loads and
        // the other reuses the result. The flag has to be false again when a new step begins, or
        // both would repeat the old moment.
        if (!st.hub_moment_ready) {
            st.hub_moment = rotor_moment_at_hub(ctx.rotor, ctx.input);
            st.hub_moment_ready = true;
        }
        const Vec3 T = rotor_matrix(ctx.rotor) * st.hub_moment;
        // An axial moment of 2,000,000 N m at 1.5 rad/s gives a torque of 2000 kNm and a power of
        // 3000 kW.
        first_channel(line).VALUE = KIND == KW_POWER ? T(1) * rotor_speed(ctx.rotor) / KILO : T(1) / KILO;
    }
}

}  // namespace

// Links each rotor keyword to its evaluator; torque, power and thrust are three instances of one
// template.
void register_rotor_sensors() {
    keyword_evaluator(KW_TIME) = time_sensor;
    keyword_evaluator(KW_AZIMUTH) = azimuth;
    keyword_evaluator(KW_OMEGA) = omega;
    keyword_evaluator(KW_TORQUE) = rotor_total<KW_TORQUE>;
    keyword_evaluator(KW_POWER) = rotor_total<KW_POWER>;
    keyword_evaluator(KW_THRUST) = rotor_total<KW_THRUST>;
}

}  // namespace ardvane::aero_output
