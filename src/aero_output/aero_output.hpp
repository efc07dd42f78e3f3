#pragma once
// Output sensors of the first aerodynamic rotor (owner word `aero`):
//     aero <keyword> <numbers> ;
// The line reader checks the keyword and reads its numbers; ranges (blade numbers, radii,
// components, coordinate codes) are checked when the sensor is evaluated. A keyword with N
// channels takes N consecutive positions of the block's sensor list.
//
// Each accepted line keeps a record of its own (its channels with their texts and the section
// it reads). The texts are made at the sensor's first evaluation, once the rotor exists;
// later output steps only compute the values.
#include <deque>
#include <string_view>
#include <vector>

#include "aero/aero.hpp"
#include "aero_output/aero_sensor_frame.hpp"
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::aero_output {

// Keyword codes, in the order of the keyword table (stored in the sensor's KIND).
enum aero_keyword : int {
    KW_TIME = 1, KW_AZIMUTH, KW_OMEGA, KW_VREL, KW_VREL_3D, KW_ALFA, KW_ALFADOT, KW_SIDESLIP,
    KW_ACTUATORDISKLOAD, KW_CL, KW_CD, KW_CM, KW_LIFT, KW_DRAG, KW_MOMENT, KW_SECFORCE,
    KW_SECMOMENT, KW_INT_FORCE, KW_INT_MOMENT, KW_TORQUE, KW_POWER, KW_THRUST, KW_POSITION,
    KW_ROTATION, KW_ROTATION_E, KW_VELOCITY, KW_ACCELERATION, KW_TORS_ANG, KW_TORS_E,
    KW_WINDSPEED, KW_WINDSPEED_BOOM, KW_INDUC, KW_INDUC_SECTOR_CT, KW_INDUC_SECTOR_CQ,
    KW_INDUC_SECTOR_A, KW_INDUC_SECTOR_AM, KW_INDUC_A_NORM, KW_INDUC_AM_NORM, KW_INFLOW_ANGLE,
    KW_DCLDALFA, KW_DCDDALFA, KW_BETA, KW_GAMMA, KW_LAMBDA, KW_GRID_RADIUS_ND, KW_GRID_ALL_CT,
    KW_GRID_ALL_WSP, KW_GRID_ALL_INDUC_U, KW_SPINNER_LIDAR, KW_VAWT_INDUC_X, KW_VAWT_INDUC_Y,
    KW_COUNT = KW_VAWT_INDUC_Y,
};

struct keyword_entry {
    std::string_view word;
    int numbers;  // numbers read behind the keyword
};
// The keyword of a code (1 .. KW_COUNT).
const keyword_entry& keyword(int code);
// The code of a keyword; 0 when the word is no keyword.
int keyword_code(std::string_view word);

// One accepted sensor line.
struct aero_sensor_line {
    int kind = 0;     // keyword code
    int n = 1;        // channels = sensor positions taken
    bool ready = false;  // texts made and section chosen (at the first evaluation)
    section_choice sel;  // the section read, for keywords with a blade and a radius
    int code = 0;        // coordinate code or switch, as the keyword reads it
    int component = 0;   // component number, as the keyword reads it
    bool empty = false;  // the channels are "Empty" for good (fixed when the texts are made)
    Mat3 undeformed = Mat3::Identity();  // orientation of the undeformed centre line at the section
    double twist = 0.0;                  // its twist [rad]
    std::vector<core::channel_type> ch;  // n channels
};

// The channel of a one-channel line.
inline core::channel_type& first_channel(aero_sensor_line& line) { return line.ch[0]; }

// What a keyword evaluation works on. `line.ready` false: the evaluation also makes the
// channel texts and fixes whatever does not change during the run.
struct eval_context {
    aero::aero_rotor_type& rotor;
    const aero::aero_input_type& input;
    const core::sensor_type& sensor;  // the line's first record (PARAMS[1..])
    // The coefficient sensors of the first rotor's family give "Empty" when the blade data
    // come from an external blade-data library; a named rotor's report them all the same.
    bool library_coefficients_empty = true;
};
using keyword_eval_fn = void (*)(aero_sensor_line& line, const eval_context& ctx);

// Evaluation of each keyword code (every code has one: the table is checked when it is filled).
keyword_eval_fn& keyword_evaluator(int code);

struct AeroOutputState {
    std::deque<aero_sensor_line> lines;  // sensors refer to them by ISTATE (1-based)
    double lidar_v = 0.0;  // line-of-sight speed of the last lidar of the current pass
    // The rotor's aerodynamic moment about the hub, found once within a pass of
    // AERO_CALC_OUTPUT for its torque and power sensors (not kept between passes).
    bool hub_moment_ready = false;
    Vec3 hub_moment = Vec3::Zero();
    // Some sensor reads the accelerations of the blade sections: the residual pass must work
    // them out (they cost a third of the sections' motion update and nothing else reads them).
    bool section_accelerations = false;
};
AeroOutputState& aero_output_state();
void reset_aero_output_state();

// Reads a sensor line of an `output` block.
void AERO_OUTPUT(const core::words_type& words, core::masterfile_type& mf, core::output_type& output);
// Evaluates the block's aero sensors on the first rotor and hands their channels on; nothing
// without a rotor.
void AERO_CALC_OUTPUT(core::output_mode mode, core::output_type& output, bool first_iteration);

// Fills the evaluations of every keyword built (once, at the table's first use).
void register_keyword_evaluators();

// Evaluations by family (rotor_sensors.cpp, ...).
void register_rotor_sensors();
void register_section_sensors();
void register_vector_sensors();
void register_wind_probes();
void register_induction_sensors();

}  // namespace ardvane::aero_output
