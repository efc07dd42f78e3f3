#pragma once
// Aerodynamic rotors: the `aero` block as read (aero input), and the rotor it defines, with
// blades whose aerodynamic sections carry loads to the structure through the blade links.
// Rotors exist only when an `aero` block was read; without one ROTORS_GL is absent and the
// core skips every rotor step.
//
// Entry i of AEINPS_GL and entry i of ROTORS_GL belong to the i-th `aero` block. Both are
// deques: the blade links keep the addresses of the sections' link records and the hub
// links those of the rotors' hub data, so entries never move once created.
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"
#include "aero/induction_types.hpp"
#include "loadlink/genlink.hpp"

namespace ardvane::aero {

// ---- Aero input ----

// Parameters of the Øye dynamic-stall model of a rotor (`dynstall_so` sub-block).
struct dynstall_so_input_type {
    double DCLDA = 6.283;    // slope of the attached-flow lift line [1/rad]
    double DCLDAS = 3.1416;  // slope of the fully separated lift line [1/rad]
    double ALFS = 0.6981;    // beyond it the separated lift is the static lift [rad]
    double ALRUND = 0.6981;  // largest half-width of the rounding [rad]
    double TAUFAK = 10.0;    // tau = TAUFAK chord / relative speed
};

// Parameters of the MHH (Beddoes-Leishman-type) dynamic-stall model of a rotor
// (`dynstall_mhh` sub-block). T_u is half the chord over the relative speed. The indicial
// weights and rates are single-precision constants held in double precision.
struct dynstall_mhh_input_type {
    double A1 = 0.16500000655651093;   // weight of the first indicial term
    double A2 = 0.33500000834465027;   // weight of the second indicial term
    double B1 = 0.045499999076128006;  // rate of the first term, per unit of T_u
    double B2 = 0.30000001192092896;   // rate of the second term, per unit of T_u
    double TAUPRE = 1.5;               // potential-lift lag, in units of T_u
    double TAUBLY = 6.0;               // separation-point lag, in units of T_u
    double MAX_CL_ATTACHED = 5.0;      // largest magnitude of the attached-flow lift
    int UPDATE = 1;                    // 1: every iteration; else only the first of a step
    int ONLY_POTENTIAL_MODEL = 0;      // 1: no separation dynamics
};

// One spanwise flap section of the trailing-edge flap model: the span range it covers, the
// aerodynamic sections mapped to it, and its polar over angle of attack and flap angle.
inline constexpr int MAX_FLAPS = 99;
inline constexpr int MAX_FLAP_SECTIONS = 500;
struct flap_section_type {
    double R_START = 0.0, R_END = 0.0;  // covers sections with R_START <= S < R_END [m]
    int NSEC_FLAP = 0;                  // sections mapped to the flap
    std::array<int, MAX_FLAP_SECTIONS> SEC_BLADE{};  // blade of each mapped section
    std::array<int, MAX_FLAP_SECTIONS> SEC_INDEX{};  // its number on the blade (1-based)
    double DCLDAOA = 0.0;   // lift slope per radian of angle of attack
    double DCLDBETA = 0.0;  // lift slope per degree of flap angle
    double ALPHA0 = 0.0;    // zero-lift angle at zero flap angle [rad]
    double CD0 = 0.0;       // drag at ALPHA0 and zero flap angle
    int NROWS = 0;
    // Columns of the polar, one row per (angle of attack, flap angle) on a 1 deg grid.
    std::vector<double> POLFL_AOA, POLFL_BETA, POLFL_CL, POLFL_CL_AT, POLFL_CL_FS, POLFL_CD, POLFL_CM, POLFL_F;
};

// Parameters of the trailing-edge flap model of a rotor (`dynstall_ateflap` sub-block).
struct dynstall_ateflap_input_type {
    std::array<double, 3> AIS{0.1784, 0.07549, 0.3933};  // weights of the indicial terms
    std::array<double, 3> BIS{0.8, 0.01815, 0.139};      // their rates, per unit of T_u
    double TAUPRE = 1.5;    // potential-lift lag, in units of T_u
    double TAUBLY = 6.0;    // separation-point lag, in units of T_u
    double HYSTAR = -0.004675844218581915;    // flap-rate coefficient of the quasi-steady flap angle
    double FYLESTAR = 0.00041554460767656565; // flap-rate coefficient of the moment
    double FDYDXLE = 0.007236103992909193;    // flap-rate coefficient of the non-circulatory lift
    double GDYDXLE = 0.0033091469667851925;   // flap-rate coefficient of the moment
    int UPDATE = 1;
    int ONLY_POTENTIAL_MODEL = 0;
    int NFLAP = 0;
    std::vector<flap_section_type> FLAPS = std::vector<flap_section_type>(MAX_FLAPS);  // flaps 1 .. 99
};

// Binding of an external blade-data library named by `external_bladedata_dll`.
struct ext_data_library_type {
    bool OPEN = false;
    std::string FILENAME;
    void* HANDLE = nullptr;
    // Procedures "getpcdata_nset", "getpcdata_set", "blade_c2def", "getaedata_set",
    // "getstructure_set", each looked up by the reader that uses it.
    std::array<void*, 5> PROC{};
};

// How the sections are placed along a blade: "default" (NUMBER sections by a cosine rule)
// or "ae_file" (at the rows of the ae set of blade NUMBER).
struct distribution_type {
    std::string TYPE;
    int NUMBER = 0;
};

struct blade_input_type {
    int AE_SET = 0;          // ae set of the blade
    std::string LINK_NAME;   // main body the blade lies on, or "blade_c2_def"
    // Main body whose load link carries the blade: LINK_NAME, or for a blade on its
    // blade_c2_def curve the main body named after it in the link command (`link 1
    // blade_c2_def blade1`; the curve is then given in that body's coordinates), by default
    // a main body named "blade_c2_def".
    std::string CARRIER;
};

// One `aero` block as read.
struct aero_input_type {
    std::string NAME;
    int INDUCTION_METHOD = 0;    // 0 none, 1 momentum, 2 momentum + near wake, 3 vertical axis
    int AEROCALC_METHOD = 0;     // 1: loads are computed
    int DYNSTALL_METHOD = 0;     // 0 steady, 1 Øye, 2 MHH, 3 ATEFlap, -1 per section
    int TIPLOSS_METHOD = 0;
    std::optional<int> PC_3DCORRECT_METHOD;
    std::optional<distribution_type> DISTRIBUTION;
    std::string PC_FILENAME;
    std::string AE_FILENAME;
    int NBLADES = 0;
    std::vector<blade_input_type> BLADE_INPUT;  // one per blade
    std::string HUB_MBDY_NAME;
    int HUB_AXIS = 0;            // signed axis of the hub body along the rotor axis
    int HUB_NODE = 0;            // hub node; 0: the body's last node
    std::optional<std::string> OUTPUT_PROF_COEF_FILENAME;
    std::shared_ptr<dynstall_so_input_type> DSSO_INPUT;
    std::shared_ptr<dynstall_mhh_input_type> DSMHH_INPUT;
    std::shared_ptr<dynstall_ateflap_input_type> DSATEFLAP_INPUT;
    // Induction settings (the induction sub-blocks).
    std::optional<induction::dyn_inflow_filter_type> BEM_FW;  // far-wake stage of the dynamic inflow
    std::optional<induction::dyn_inflow_filter_type> BEM_NW;  // near-wake stage
    std::shared_ptr<induction::a_ct_type> A_CT;               // a-CT file; null: the default cubic
    int NAZI = 0;
    int ONLY_ONE_NW_FUNCTION = 1;
    int ONLY_AXIAL_NW = 0;
    int FAST_NWM = 1;
    float FIXED_KFW = 1000.0f;
    float R_CORE = 0.0f;
    bool USE_MEAN_AVERAGE_LOAD = false;
    std::shared_ptr<ext_data_library_type> EXTDLL;
};

// ---- Rotor ----

// A section's profile table: chord, thickness and the coefficients on a fixed grid of angles
// of attack, point i at (i - 1) DALFA - pi.
struct profile_table_type {
    float CHORD = 0.0f;
    float THICKNESS = 0.0f;
    std::optional<int> STALL_MODEL;  // from an ae set with a stall-model column
    Vec3 FORCE_POINT = Vec3::Zero(); // where the force acts, section axes, from the point
    int NALFA = 360;
    double DALFA = 0.017453293005625408;  // 2 single(pi) / 360
    std::vector<float> CL, CD, CM;
};

// State of the Øye model of one section.
struct dynstall_so_state_type {
    double FDYN = 0.0, FSTAT = 0.0;
    double FDYN_OLD = 0.0, FSTAT_OLD = 0.0;
    double ALPHA0 = 0.0;
    std::unique_ptr<profile_table_type> SEPCOEF;  // fully separated lift on the grid
};

// Fit of a section's static polar for the MHH-type models: the linear (attached) range and
// the straight lift line through its ends, and the angles of full separation.
struct mhh_prep_type {
    double ALPHA0 = 0.0;          // zero-lift angle of the linear fit [rad]
    double CD0 = 0.0;             // static drag at ALPHA0
    double CL_SLOPE = 0.0;        // lift slope of the fit [1/rad]
    double ALPHA_FS_POS = 0.0;    // full separation above the linear range [rad]
    double ALPHA_FS_NEG = 0.0;    // full separation below the linear range [rad]
    double ALPHA_LIN_LOW = 0.0;   // ends of the linear range [rad]
    double ALPHA_LIN_HIGH = 0.0;
    bool QUASI_STEADY = false;    // no usable lift slope: static coefficients
};

// State of the MHH model of one section.
struct dynstall_mhh_state_type {
    double X1 = 0.0, X2 = 0.0;    // indicial states of the attached flow (angle x speed)
    double X3 = 0.0;              // lagged potential lift
    double X4 = 0.0;              // lagged separation point
    double X1_OLD = 0.0, X2_OLD = 0.0, X3_OLD = 0.0, X4_OLD = 0.0;
    double ALPHA = 0.0, ALPHA_OLD = 0.0;            // angle of attack as given
    double ALPHA_CONT = 0.0, ALPHA_CONT_OLD = 0.0;  // the same without jumps of 2 pi
    double ALPHA_E = 0.0;         // effective angle of attack
    double ALPHA_F = 0.0;         // angle equivalent to the lagged potential lift
    double CL_P = 0.0, CL_P_OLD = 0.0;  // potential lift
    double F_ST = 1.0, F_ST_OLD = 1.0;  // static separation point at ALPHA_F
    double TU = 0.0;              // half chord over relative speed [s]
    mhh_prep_type FIT;
    // CL: fully separated lift, CD: static separation point, on the section's angle grid.
    std::unique_ptr<profile_table_type> SEPCOEF;
};

// Trailing-edge flap model of one section: the fit of its polar (every section), the states
// of a three-term MHH-type model (sections outside every flap) or of the flap model.
struct ateflap_prep_type {
    mhh_prep_type FIT;
    std::vector<float> CL_FS, FSEP;  // fully separated lift and separation point on the grid
};
struct mhh_step_type {
    double X1 = 0.0, X2 = 0.0, X3 = 0.0;  // indicial states
    double X4 = 0.0;                      // lagged potential lift
    double X5 = 0.0;                      // lagged separation point
    double X1_OLD = 0.0, X2_OLD = 0.0, X3_OLD = 0.0, X4_OLD = 0.0, X5_OLD = 0.0;
    double ALPHA_E = 0.0, ALPHA_F = 0.0, ALPHA = 0.0, ALPHA_OLD = 0.0, ALPHA_CONT = 0.0, ALPHA_CONT_OLD = 0.0;
    double CL_P = 0.0, CL_P_OLD = 0.0, F_ST = 1.0, F_ST_OLD = 1.0, TU = 0.0;
};
struct flap_step_type {
    double ALPHA = 0.0, BETA = 0.0;  // continuous angle of attack and flap angle as last used
    double ALPHA_CONT = 0.0, ALPHA_OLD = 0.0, BETA_OLD = 0.0, ALPHA_CONT_OLD = 0.0;
    double X1 = 0.0, X2 = 0.0, X3 = 0.0;  // indicial states of the angle of attack
    double Y1 = 0.0, Y2 = 0.0, Y3 = 0.0;  // indicial states of the flap angle
    double Z1 = 0.0;  // lagged potential lift with flap
    double Z2 = 0.0;  // lagged potential lift without flap
    double Z3 = 0.0;  // lagged separation point
    double X1_OLD = 0.0, X2_OLD = 0.0, X3_OLD = 0.0, Y1_OLD = 0.0, Y2_OLD = 0.0, Y3_OLD = 0.0;
    double Z1_OLD = 0.0, Z2_OLD = 0.0, Z3_OLD = 0.0;
};
struct dynstall_ateflap_state_type {
    int FLAP = 0;       // flap section of the section (1 .. NFLAP), 0 for none
    double BETA = 0.0;  // flap angle [deg]
    std::unique_ptr<ateflap_prep_type> DSMHH_SEC;
    std::unique_ptr<mhh_step_type> MHH_STEP;       // FLAP = 0
    std::unique_ptr<flap_step_type> DYNVARSTEP;    // FLAP > 0
};

// One aerodynamic section. Its motion is in the blade's link record of the same index.
struct aero_section_type {
    Vec3 POS = Vec3::Zero();        // point on the centre line's coordinates (quarter chord)
    Mat3 FRAME = Mat3::Identity();  // section axes in centre-line coordinates (columns)
    Mat3 FRAME_T = Mat3::Identity();
    double S = 0.0;                 // span coordinate along the polyline of section points
    double S_REL = 0.0;             // S / S of the last section
    Vec3 V_FREE = Vec3::Zero();     // free wind at the section, global
    Vec3 V_IND = Vec3::Zero();      // induced velocity of the induction model, global
    Vec3 V_IND_NW = Vec3::Zero();   // induced velocity of the near wake, global
    Vec3 V_SEC = Vec3::Zero();      // velocity of the section point, global
    double VREL = 0.0;              // in-plane relative speed [m/s]
    double ALFA = 0.0;              // angle of attack [rad]
    double LIFT = 0.0, DRAG = 0.0, MOMENT = 0.0;  // per unit span, without the fade-in
    double CL = 0.0, CD = 0.0, CM = 0.0;          // current coefficients
    Vec3 F = Vec3::Zero();          // force per unit span, section axes
    Vec3 M = Vec3::Zero();          // moment per unit span about the point, section axes
    Mat3 TRPG = Mat3::Identity();   // rotor-polar -> global (induction models)
    Mat3 TGRP = Mat3::Identity();
    Vec3 VREL_POLAR = Vec3::Zero(); // relative velocity, rotor-polar (tangential, axial, radial), near wake
    std::unique_ptr<profile_table_type> PROFDATA;
    std::unique_ptr<dynstall_so_state_type> DSSO_SEC;
    std::unique_ptr<dynstall_mhh_state_type> DSMHH_SEC;
    std::unique_ptr<dynstall_ateflap_state_type> DSATEFLAP_SEC;
    // Coefficient model chosen for the section at the rotor's first evaluation: 0 steady,
    // 1 Øye, 2 MHH, 3 trailing-edge flaps, -1 none (the coefficients are left as they are).
    int COEF_MODEL = 0;
};

struct aero_blade_type {
    int AE_SET = 0;
    int NSEC = 0;
    std::vector<aero_section_type> SEC;
    // Load points of the sections for the blade's link (R0, TSEC0 and ZSEC from the
    // section geometry); the link writes their motion and reads FDIST/MDIST.
    std::vector<loadlink::seclink_type> SECLINKS;
    loadlink::baselink_type BASELINK;  // blade body axes <-> global, written by the link
};

using hubdata_type = loadlink::hub_frame_type;

struct aero_rotor_type {
    std::string NAME;
    int NBLADES = 0;
    std::vector<aero_blade_type> BLADE;
    std::unique_ptr<induction::induction_state_type> DYN_INDUC;
    // Hub state, written by the hub link: ROT has the hub axes e1, e2, e3 as rows (e2 along
    // the rotor axis), HUBPOS the hub centre, HUBOMEGA the hub body's rate in hub axes.
    hubdata_type HUB;
    double RADIUS = 0.0;
    double TIP_SPEED_RATIO = 0.0;  // written by the momentum induction
    bool POST_INITIALISED = false;
};

struct rotors_type {
    std::deque<aero_rotor_type> ROTOR;
};
struct aeinps_type {
    std::deque<aero_input_type> AEINP;
};

struct AeroState {
    std::unique_ptr<rotors_type> ROTORS_GL;  // absent without an `aero` block
    std::unique_ptr<aeinps_type> AEINPS_GL;
};
AeroState& aero_state();
void reset_aero_state();

// Appends one default entry (creating the container first when it is absent).
void NEW_AEINP(std::unique_ptr<aeinps_type>& container);
void NEW_ROTOR(std::unique_ptr<rotors_type>& container);

// The first rotor / aero input whose name is `name`; null (with a message) when none is.
aero_rotor_type* GET_ROTOR(const std::string& name);
aero_input_type* GET_AEINP(const std::string& name);

// Reads one `aero` block (called after its `begin` line) into a new aero input and rotor.
void AEROINPUT(core::masterfile_type*& mf);

// The induction models stand on the floor above the rotor records (induction/); the driver
// registers their procedures here (sim/registry.cpp). The readers of the induction
// sub-blocks of the `aero` block are called after the sub-block's `begin` line (a reader
// left null is a fault of the build: std::logic_error).
using induction_reader_fn = void (*)(core::masterfile_type*& mf, aero_input_type& input);
struct InductionHooks {
    induction_reader_fn bem_input = nullptr;       // bemwake_method
    induction_reader_fn nearwake_input = nullptr;  // nearwake_method
    induction_reader_fn vawt_input = nullptr;      // vawtwake_method
    // Creates the rotor's induction state once its blades and sections exist.
    void (*init)(aero_rotor_type& rotor, aero_input_type& input) = nullptr;
    // At the rotor's first evaluation.
    void (*post_init)(aero_rotor_type& rotor, aero_input_type& input) = nullptr;
    // Induced velocities of the sections for the rotor-average free wind `wmean` (hub axes).
    void (*update)(aero_rotor_type& rotor, aero_input_type& input, const Vec3& wmean, bool newstep) = nullptr;
    // Quasi-steady momentum induction: wake set-up, then the induction for wind `w`.
    void (*bem_post_init)(aero_rotor_type& rotor) = nullptr;
    void (*bem_quasi)(aero_rotor_type& rotor, aero_input_type& input, const Vec3& w) = nullptr;
};
InductionHooks& induction_hooks();

// Blade count of the latest `aero` block; 0 when none was read.
int latest_nblades();

// Builds the rotor's blades and sections and initialises its induction model.
void AEROLOAD_INIT(aero_rotor_type& rotor, aero_input_type& input);

// One evaluation of the rotor in a Newton iteration, after its blade and hub links handed the
// sections and the hub their motion: rotor radius, free wind at the sections (on a new step),
// the one-time post-initialisation, the rotor-average and induction-grid winds, the
// induction, angles of attack, coefficients and section loads, which are left in the blade
// links' FDIST/MDIST. `newstep` is true in the first iteration of a time step; `fade_in`
// ramps the loads in over 5..10 s.
void GET_AEROLOAD(aero_rotor_type& rotor, aero_input_type& input, bool newstep, bool fade_in);
// Rotor-average free wind in hub axes into `W` (zero without induction) and the free wind of
// the induction grid points. The momentum grid uses both only at the first evaluation of a
// step: later evaluations leave `W` zero and mark the grid's winds stale.
void GET_ROTOR_FREEWIND(aero_rotor_type& rotor, Vec3& W, bool newstep);
// Brings stale grid winds up to the hub's present place (for output).
void REFRESH_GRID_FREEWIND(aero_rotor_type& rotor);
// Relative speed VREL and angle of attack ALFA of every section from its free wind, induced
// velocities and motion.
void CALC_ALFAVREL(aero_rotor_type& rotor);
// Lift, drag and moment per unit span and the section force F and moment M (section axes,
// about the section point) from the current coefficients; with `fade_in` they are ramped in
// as sin^2 over 5..10 s of simulation time.
void GET_AEROLOADS_NORMAL(aero_rotor_type& rotor, bool fade_in);
// Once per rotor, at its first evaluation: the coefficient model of every section.
void GET_AEROLOADS_POST_INIT(aero_rotor_type& rotor, aero_input_type& input);
// Steady evaluation of a rotor in the uniform inflow W (global) for the wake set-up.
void GET_AEROLOAD_QUASI(aero_rotor_type& rotor, aero_input_type& input, const Vec3& W);

}  // namespace ardvane::aero
