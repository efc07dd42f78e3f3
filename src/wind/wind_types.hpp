#pragma once
// The wind state: what the `wind` block says, completed at initialisation, read by every
// wind evaluation (module WINDTURB_TYPESNVARS).
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/types.hpp"
#include "wind/mann.hpp"
#include "wind/met_mast.hpp"
#include "wind/tower_shadow.hpp"
#include "wind/wake.hpp"

namespace ardvane::wind {

// Shear laws by the codes of `shear_format`.
enum shear_code : int {
    SHEAR_NONE = 0,
    SHEAR_CONSTANT = 1,
    SHEAR_LOGARITHMIC = 2,
    SHEAR_POWERLAW = 3,
    SHEAR_LINEAR = 4,
};

// Turbulence sources by the codes of `turb_format`.
enum turb_code : int {
    TURB_NONE = 0,
    TURB_MANN = 1,
    TURB_VEXA = 2,
};

// Tower-shadow models by the codes of `tower_shadow_method`.
enum tower_shadow_code : int {
    TSHADOW_NONE = 0,
    TSHADOW_POTENTIAL = 1,
    TSHADOW_JET = 2,
    TSHADOW_POTENTIAL_2 = 3,
    TSHADOW_JET_2 = 4,
};

// Gusts by their type words (the first three letters of the `iec_gust` word).
enum gust_code : int {
    GUST_NONE = 0,
    GUST_CODE_EOG,
    GUST_CODE_EDC,
    GUST_CODE_ECG,
    GUST_CODE_ECD,
    GUST_CODE_EWS,
};

// Ramp kinds by their type words.
enum ramp_code : int {
    RAMP_OTHER = 0,
    RAMP_FACTOR,    // "factor": multiplies the mean speed
    RAMP_ABSOLUTE,  // "absolute": adds to the mean speed
};

// One wind ramp: a factor on the mean speed, or a speed added to it, linear in time.
struct wind_ramp_type {
    std::string type;  // "factor" or "absolute"
    int kind = RAMP_OTHER;      // the type word's code
    double t0 = 0.0, t1 = 0.0;  // start and end of the ramp [s]
    double f0 = 0.0, f1 = 0.0;  // value at t0 and at t1 (factor [-] or speed [m/s])
};

// A user table over the lateral-vertical plane of the wind frame: the shear table (multiples
// of the mean speed added to u, v, w) or the turbulence-intensity table (factors on the
// turbulence components). Tables are stored lateral index first: value(i, k) at i + nv*k.
struct user_shear_type {
    bool declared = false;  // the wind block named a file
    std::string filename;
    int nv = 0, nw = 0;     // lateral and vertical point counts
    std::vector<float> V_POS, W_POS;  // grid coordinates in the wind frame [m], increasing
    std::vector<float> U, V, W;       // the three component tables
};

// The free-wind settings of the run.
struct wind_type {
    double density = 0.0;           // air density [kg/m^3]
    double wsp = 0.0;               // mean speed [m/s]
    double tint = 0.0;              // turbulence intensity [-]
    double scale_time_start = 0.0;  // time offset of the turbulence boxes [s]
    int horizontal_input = 0;       // -1: `wsp` is the horizontal speed
    Vec3 windfield_rotations = Vec3::Zero();  // the three wind-frame angles [rad]
    Vec3 center_pos0 = Vec3::Zero();          // wind centre, global [m]
    Vec3 center_wind = Vec3::Zero();          // wind centre in the wind frame [m]
    int turb_format = TURB_NONE;
    int shear_format = SHEAR_NONE;
    double shear_param = 0.0;       // parameter as read
    double z0 = 0.0;                // roughness length of the logarithmic law [m]
    double alpha = 0.0;             // exponent of the power law [-]
    double gradient = 0.0;          // gradient of the linear law [1/s]
    int tower_shadow_method = TSHADOW_NONE;

    std::string gust_type = "   ";  // "eog", "edc", "ecg", "ecd", "ews"; anything else: none
    int gust = GUST_NONE;           // the type word's code, kept by the initialisation
    std::array<double, 4> gust_values{};  // amplitude, angle [rad], start time [s], duration [s]
    std::vector<wind_ramp_type> WIND_RAMP;

    user_shear_type user_shear;
    user_shear_type user_shear_turb;

    std::shared_ptr<mann_input_type> TMID;  // the `mann` sub-block
    std::shared_ptr<mann_box_type> TMOD;    // its boxes during the run

    std::deque<tshadow_tower_type> TP2V_ALL;  // potential-flow towers on main bodies
    std::deque<tshadow_tower_type> TJ2V_ALL;  // jet-wake towers on main bodies

    // Sub-blocks met so far (the closing checks of the block read them).
    bool mann_present = false;
    bool vexa_present = false;
    bool tshadow_pot_present = false;
    bool tshadow_jet_present = false;
    bool tshadow_pot2_present = false;
    bool tshadow_jet2_present = false;
    bool met_mast_on = false;            // the `met_mast_wind` command switched it on
    std::shared_ptr<met_mast_type> MMWD;  // created by that command
    bool met_mast_data_present = false;  // its sub-block came
    bool turb_export_present = false;
    std::shared_ptr<wake_type> WA;       // the `wakes` sub-block: wake meandering is on

    // Values driven by controller actions; each exists once an action declares it.
    bool action_windspeed_declared = false;
    double ACTION_WINDSPEED_U = 0.0;  // added to u before every model [m/s]
    bool action_winddir_declared = false;
    double ACTION_WINDDIR = 0.0;      // added to the first wind-frame angle [rad]
};

// The wind field of the run: its settings and the working data of the evaluation.
struct WindState {
    wind_type wind;
    Mat3 global_to_wind = Mat3::Identity();  // wind-frame components of a global vector
    Mat3 wind_to_global = Mat3::Identity();  // its transpose
    std::array<float, 3> turb_factors{1.0f, 1.0f, 1.0f};  // kept from call to call
    Vec3 tshadow_factors = Vec3::Ones();
    // The last point evaluated (wind frame): position relative to the centre, velocity and
    // turbulence. Read by the turbulence export.
    std::array<float, 3> pos_w{}, vel_w{}, turb_w{};
    bool initialised = false;  // GETWINDSPEED_INIT has run
};
WindState& wind_state();
void reset_wind_state();

// Grows the ramp list by one default entry at its end and returns it.
wind_ramp_type& INC_WIND_RAMP(std::vector<wind_ramp_type>& list);

}  // namespace ardvane::wind
