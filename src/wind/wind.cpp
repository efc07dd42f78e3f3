/*
 * Computes the free wind velocity at a global point by summing its parts in a rotated wind frame,
 * turning the sum back to global axes and scaling it for tower shadow. GETWINDSPEED_INIT must run
 * first, because it settles the mean speed, the rotation matrices, the gust code and the
 * turbulence box that GETWINDSPEED reads. Both work on the one shared wind state, where
 * GETWINDSPEED also leaves the last point's position and velocity and, when the direction changes,
 * new matrices. WIND_UNIFORM reads the same settings to tell whether one point can stand for the
 * whole field.
 */
#include "wind/wind.hpp"

#include <cmath>
#include <memory>

#include "core/messages.hpp"
#include "core/global_vars.hpp"
#include "core/stop.hpp"
#include "wind/wind_gust.hpp"
#include "wind/wind_shears.hpp"
#include "wind/mann.hpp"
#include "wind/tower_shadow.hpp"
#include "wind/vexa.hpp"
#include "wind/wake.hpp"
#include "wind/wind_tools.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::wind {

namespace {

// Wind-frame position of a global offset d, in single precision.
void to_wind_frame(const Mat3& global_to_wind, const Vec3& d, std::array<float, 3>& p) {
    const Vec3 q = global_to_wind * d;
    for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(q[k]);
}

}  // namespace

// With the three angles zero, e1 = (0, 1, 0) and e2 = (1, 0, 0), so e3 = (0, 0, -1): global +y
// becomes wind x, and the downward global z becomes minus wind z. e1 and e2 are unit vectors at
// right angles for other angles too, so the cross product completes a rotation and the transpose
// is its inverse.
void MAKE_TRANS_MATRICES(double a1, double a2, double a3, Mat3& wind_to_global, Mat3& global_to_wind) {
    const double s1 = std::sin(a1), c1 = std::cos(a1);
    const double s2 = std::sin(a2), c2 = std::cos(a2);
    const double s3 = std::sin(a3), c3 = std::cos(a3);
    const Vec3 e1(-c2 * s1, c1 * c3 + s1 * s2 * s3, s1 * s2 * c3 - c1 * s3);
    const Vec3 e2(c1 * c2, s1 * c3 - c1 * s2 * s3, -c1 * s2 * c3 - s1 * s3);
    const Vec3 e3 = CROSS(e1, e2);
    global_to_wind.col(0) = e1;
    global_to_wind.col(1) = e2;
    global_to_wind.col(2) = e3;
    wind_to_global = global_to_wind.transpose();
}

void GETWINDSPEED_INIT(double time_stop) {
    WindState& st = wind_state();
    wind_type& w = st.wind;
    core::message("Initialization of wind");
    if (w.scale_time_start > time_stop) {
        // Without the frames every evaluation would return no wind: the run cannot go on.
        core::message("*** ERROR *** Turbulence scale_time_start > simulation length");
        throw StopRun{1, ""};
    }
    // The value -1 marks wsp as the horizontal part of a wind tilted by the second angle, so 10
    // m/s at 60 degrees becomes 10 / 0.5 = 20 m/s along the wind. The stored speed is overwritten,
    // so this must run once per input.
    if (w.horizontal_input == -1) w.wsp /= std::cos(w.windfield_rotations[1]);
    MAKE_TRANS_MATRICES(w.windfield_rotations[0], w.windfield_rotations[1], w.windfield_rotations[2],
                        st.wind_to_global, st.global_to_wind);
    w.center_wind = st.global_to_wind * w.center_pos0;
    switch (w.shear_format) {
        case SHEAR_LOGARITHMIC: w.z0 = w.shear_param; break;
        case SHEAR_POWERLAW: w.alpha = w.shear_param; break;
        case SHEAR_LINEAR: w.gradient = w.shear_param; break;
        default: break;
    }
    if (w.user_shear.declared) USER_DEFINED_SHEAR_INIT(w.user_shear);
    if (w.user_shear_turb.declared) USER_DEFINED_SHEAR_TURBULENCE_INIT(w.user_shear_turb);
    if (w.MMWD) MET_MAST_WIND_INIT(*w.MMWD);
    // Must follow the wsp correction: the "eog" test has to see the final speed, which GUST_EOG
    // later divides by.
    check_gust(w);
    if (w.WA) WINDTURB_WAKE_INIT(*w.WA, time_stop, w.scale_time_start);
    if (w.turb_format == TURB_MANN) {
        if (w.TMID) {
            w.TMOD = std::make_shared<mann_box_type>();
            TURB_MANN_INIT(*w.TMID, *w.TMOD, w.tint, time_stop, w.scale_time_start);
        } else {
            core::message("*** ERROR *** Mann turbulence input not defined - turbulence is not applied");
            // WINDINPUT only reports a missing mann block and leaves the format set. Clearing it
            // here keeps GETWINDSPEED and CLOSEWIND from using the absent input.
            w.turb_format = TURB_NONE;
        }
    } else if (w.turb_format == TURB_VEXA) {
        TURB_VEXA_INIT(time_stop);
    }
    if (w.tower_shadow_method == TSHADOW_POTENTIAL_2) {
        for (tshadow_tower_type& t : w.TP2V_ALL) {
            t.last_update = 0.0;
            TSHADOW_POT2_INIT(t);
        }
    } else if (w.tower_shadow_method == TSHADOW_JET_2) {
        for (tshadow_tower_type& t : w.TJ2V_ALL) {
            t.last_update = 0.0;
            TSHADOW_JET2_INIT(t);
        }
    }
    // Factors of one leave the turbulence unscaled when no user turbulence table is there to set
    // them.
    st.turb_factors = {1.0f, 1.0f, 1.0f};
    st.initialised = true;
}

void GETWINDSPEED(const Vec3& pos, Vec3& velocity, bool tower_shadow) {
    WindState& st = wind_state();
    wind_type& w = st.wind;
    const double t = core::global_vars().GLOBAL_TIME;
    std::array<float, 3>& p = st.pos_w;
    std::array<float, 3>& vel = st.vel_w;
    std::array<float, 3>& turb = st.turb_w;

    // 1-2. Wind-frame position; the controller's direction and speed.
    const Vec3 d = pos - w.center_pos0;
    const double dir_action = w.action_winddir_declared ? w.ACTION_WINDDIR : 0.0;
    if (w.action_winddir_declared) {
        // Built from the input angles at each call, not from the last matrices, so the
        // controller's angle does not add up over calls.
        MAKE_TRANS_MATRICES(w.windfield_rotations[0] + dir_action, w.windfield_rotations[1],
                            w.windfield_rotations[2], st.wind_to_global, st.global_to_wind);
    }
    to_wind_frame(st.global_to_wind, d, p);
    vel = {w.action_windspeed_declared ? static_cast<float>(w.ACTION_WINDSPEED_U) : 0.0f, 0.0f, 0.0f};

    // 3. Gust. A direction change turns the wind frame before the point is placed in it.
    switch (w.gust) {
        case GUST_CODE_EOG: GUST_EOG(w, p, vel[0]); break;
        case GUST_CODE_EDC:
        case GUST_CODE_ECD: {
            const double delta = GUST_EDC(w);
            // The gust angle goes on top of the controller's angle. The position must then be
            // computed again, since the profiles, wakes and turbulence below take p in the turned
            // frame, and the final rotation uses the matrix made here.
            MAKE_TRANS_MATRICES(w.windfield_rotations[0] + delta + dir_action, w.windfield_rotations[1],
                                w.windfield_rotations[2], st.wind_to_global, st.global_to_wind);
            to_wind_frame(st.global_to_wind, d, p);
            if (w.gust == GUST_CODE_ECD) GUST_ECG(w, vel[0]);
            break;
        }
        case GUST_CODE_ECG: GUST_ECG(w, vel[0]); break;
        case GUST_CODE_EWS: GUST_EWS(w, p, vel[0]); break;
        default: break;
    }

    // 4. Ramps: factor F on the mean speed and offset A added to it.
    double F = 1.0, A = 0.0;
    wind_ramps(w, t, F, A);

    // 5-7. Mean-wind profile and user tables.
    switch (w.shear_format) {
        case SHEAR_CONSTANT: GET_SHEAR_CONSTANT(p, vel[0], F, A); break;
        case SHEAR_LOGARITHMIC: GET_SHEAR_LOGARITHMIC(p, vel[0], F, A); break;
        case SHEAR_POWERLAW: GET_SHEAR_POWERLAW(p, vel[0], F, A); break;
        case SHEAR_LINEAR: GET_SHEAR_LINEAR(p, vel[0], F, A); break;
        default: break;
    }
    if (w.user_shear.declared) GET_USER_DEFINED_SHEAR(w.user_shear, p, vel, F, A);
    if (w.user_shear_turb.declared) GET_USER_DEFINED_SHEAR_TURBULENCE(w.user_shear_turb, p, st.turb_factors);

    // 8. Measured wind, at the global point.
    if (w.MMWD) GET_MET_MAST_WIND(*w.MMWD, pos, vel);
    // 9. Wakes of upstream turbines.
    if (w.WA) WINDTURB_WAKE_GETWSP(t, *w.WA, F, p, vel);
    // 10. Turbulence.
    turb = {0.0f, 0.0f, 0.0f};
    if (w.turb_format == TURB_MANN && w.TMOD) {
        GET_TURB_MANN(p, *w.TMID, *w.TMOD, turb);
    } else if (w.turb_format == TURB_VEXA) {
        GET_TURB_VEXA(p, turb);
    }

    // 11. Turbulence, scaled by the intensity factors and the ramp factor.
    for (int k = 0; k < 3; ++k) {
        // With 10 m/s so far, turbulence 1.2, intensity factor 0.5 and F = 2, the result is 10 +
        // 0.6 * 2 = 11.2 m/s. The wakes' micro turbulence is already in vel, so the intensity
        // factors do not touch it.
        vel[k] = static_cast<float>(double(vel[k]) + double(turb[k] * st.turb_factors[k]) * F);
    }

    // 12. Global velocity.
    const Vec3 q(vel[0], vel[1], vel[2]);
    velocity = st.wind_to_global * q;

    // 13. Tower shadow.
    if (tower_shadow && w.tower_shadow_method >= TSHADOW_NONE && w.tower_shadow_method <= TSHADOW_JET_2) {
        Vec3& factors = st.tshadow_factors;
        factors = Vec3::Ones();
        // V keeps the velocity without shadow, so with several towers each one works from the same
        // wind while the factors pass from tower to tower.
        const Vec3 V = velocity;
        switch (w.tower_shadow_method) {
            case TSHADOW_POTENTIAL: TSHADOW_POT_CALC(pos, V, factors); break;
            case TSHADOW_JET: TSHADOW_JET_CALC(pos, V, factors); break;
            case TSHADOW_POTENTIAL_2:
                for (tshadow_tower_type& t : w.TP2V_ALL) TSHADOW_POT2_CALC(pos, V, t, factors);
                break;
            case TSHADOW_JET_2:
                for (tshadow_tower_type& t : w.TJ2V_ALL) TSHADOW_JET2_CALC(pos, V, t, factors);
                break;
            default: break;
        }
        velocity = V.cwiseProduct(factors);
    }
}

// Ramps, controller values and the "ecg" gust need no test against them, as they depend on time
// alone. "eog" varies along the wind and "ews" across it; the direction gusts also give false,
// which only costs the caller more evaluations. The gust code is set in GETWINDSPEED_INIT, so ask
// after that.
bool WIND_UNIFORM() {
    const wind_type& w = wind_state().wind;
    const bool uniform_shear = w.shear_format == SHEAR_NONE || w.shear_format == SHEAR_CONSTANT;
    const bool uniform_gust = w.gust == GUST_NONE || w.gust == GUST_CODE_ECG;
    return uniform_shear && uniform_gust && !w.user_shear.declared && !w.user_shear_turb.declared && !w.MMWD &&
           !w.WA && w.turb_format == TURB_NONE;
}

void CLOSEWIND() {
    wind_type& w = wind_state().wind;
    // Follows the format as the initialisation left it: a mann block that was read but switched
    // off never had its box prepared.
    if (w.turb_format == TURB_MANN && w.TMID) CLOSE_TURB_MANN(*w.TMID);
    if (w.turb_format == TURB_VEXA) CLOSE_TURB_VEXA();
}


}  // namespace ardvane::wind
