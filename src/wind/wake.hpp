#pragma once
// Dynamic wake meandering (module WINDTURB_WAKE_CALLS): the wakes of turbines upstream of the
// simulated one (the wake sources) added to the free wind.
//
// Each source's wake is a radial velocity-deficit profile for the source's fixed downstream
// distance, computed once before the run by the wake-deficit library (an eddy-viscosity march
// from the deficit just behind the upstream rotor) or taken from a user deficit file. During
// the run the profile's centre follows a track built from a meander turbulence box; an
// optional micro-turbulence box adds small-scale turbulence scaled by the deficit and its
// radial gradient.
//
// The wake-deficit library takes no arguments: the program writes a parameter file
// ("wake-vel-inparam.dat") and an initial-deficit file ("deficit.dat"), calls the library's one
// procedure, waits for its result file "u-deriv-r.dat" and reads one table per downstream
// position from "u-deriv-r.dat1", "u-deriv-r.dat2", ...
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"
#include "wind/mann.hpp"

namespace ardvane::wind {

// One upstream turbine.
struct wake_source_type {
    std::array<float, 3> source_pos{};  // rotor centre, global [m]
    std::array<float, 3> pos_wind{};    // its place in the wind frame, along-wind component 0 [m]
    double travel_time = 0.0;           // from the source to the wind centre at the mean speed [s]; acts when > 0
    int n_meander = 0;                  // entries of POS_ALL_M
    std::vector<std::array<float, 3>> POS_ALL_M;  // wake-centre track, entry k at (k - 1) meander_dt, wind frame
    std::optional<double> DR;           // spacing of an equally spaced table from the library [m]
    std::vector<double> RAD;            // radius from the wake centre, ascending [m]
    std::vector<double> IVU;            // velocity deficit there [m/s], negative = slower
    std::vector<double> IVDUDR;         // radial gradient: the library's du/dr, or dIVU/dRAD [1/s] of a user file

    int nrad() const { return static_cast<int>(RAD.size()); }
};

// Micro turbulence: a box scaled to `amplitude` and weighted by the local deficit and gradient.
struct microturb_type {
    double amplitude = 1.0;                 // standard deviation of the box [m/s]
    std::shared_ptr<mann_input_type> TMID;  // the `mann_microturb` sub-block; none: no micro turbulence
    std::shared_ptr<mann_box_type> TMOD;    // its run-time state
    double factor_deficit = 0.6;            // weight of the relative deficit
    double factor_shear = 0.35;             // weight of the radial velocity gradient
};

// The `wakes` sub-block of the wind block, completed by the set-up.
struct wake_type {
    std::vector<wake_source_type> WS;       // the sources, numbered 1.. in the order of the source_pos lines
    std::optional<double> TINT;             // intensity of the meander box; the wind's when not given
    double meander_dt = 0.0;                // time step of the tracks [s]
    std::shared_ptr<mann_input_type> TMID;  // the `mann_meanderturb` sub-block
    std::shared_ptr<mann_box_type> TMOD;    // its run-time state during the set-up
    std::optional<microturb_type> MICROTURB;
    std::optional<std::array<double, 2>> OP_DATA;  // upstream rotor speed [rad/s] and pitch [rad]
    std::vector<double> RAD;                // initial deficit just behind the upstream rotor: radii [m]
    std::vector<double> IVU;                // and deficits [m/s]
    double ble_k1 = 0.1;                    // eddy-viscosity constants
    double ble_k2 = double(0.008f);
    std::string model_text = "dravik-17 DLL";
    std::string param_file_name = "wake-vel-inparam.dat";
    std::string deficit_file_name = "deficit.dat";
    int delete_exchange_files = 0;          // odd: delete the exchange files once read
    std::optional<std::string> USE_SPECIFIC_DEFICIT_FILE;
    std::optional<std::string> CT_CQ_FILE;
    std::optional<std::string> FINAL_DEFICITS;
    int multiple_deficit_method = 1;        // 1: the strongest deficit at a point, 2: their sum

    int nsource() const { return static_cast<int>(WS.size()); }
    int nrad() const { return static_cast<int>(RAD.size()); }
};

// The exchange with the wake-deficit library: its file name and procedure, and the wait for its
// result (tests shorten the wait).
struct WakeSettings {
    std::string library = "dravik_18.dll";
    std::string procedure = "dravik_18";
    int first_pause_ms = 10;  // before the first look for the result
    int poll_ms = 50;         // between looks
    int polls = 1000;         // looks after the first before the wait ends as a time-out
};
WakeSettings& wake_settings();

// What the set-up takes from the upstream rotor evaluated quasi-steadily at its operating point.
struct upstream_rotor_type {
    double R = 0.0;                 // rotor radius [m]
    std::vector<double> S_REL;      // first blade, per section: span coordinate over the last one's
    std::vector<double> CT, CQ;     // first blade, per section: thrust and torque coefficients
    std::vector<double> RADIUS_ND;  // momentum-grid stations, fractions of R
    std::vector<double> A;          // axial induction factor at each station
    double a_mean = 0.0;            // mean axial induction of the first blade's sections
};

// The aerodynamic rotors stand on a floor above the wind field: the driver registers the
// quasi-steady upstream rotor here (sim/registry.cpp). It builds a rotor of its own from the
// first `aero` block with its hub at `hub` (global), turning at `omega` [rad/s] about global y
// with every blade at `pitch` [rad], evaluates it in the uniform wind U along global y and
// fills `out`; false when the run has no `aero` block. The first aero input is as before when
// it returns.
using upstream_rotor_fn = bool (*)(const Vec3& hub, double omega, double pitch, double U, upstream_rotor_type& out);
struct WakeHooks {
    upstream_rotor_fn upstream_rotor = nullptr;
};
WakeHooks& wake_hooks();

// Reads the `wakes` sub-block, its `begin` line already read, up to and including its `end`.
// The closing line says whether nsource, a source_pos and op_data came ("Wake commands read
// with succes"). A command whose numbers cannot be read is reported and the rest of the
// sub-block is passed over.
void WINDTURB_WAKE_INPUT(wake_type& wake, core::masterfile_type*& mf);

// Has the wake-deficit library march the record's initial deficit to every source with a
// positive travel time, in the order of their travel times; R is the upstream rotor's radius
// [m], U and I the wind's mean speed and turbulence intensity. On return each such source
// holds its table, or a message names the step that failed.
void GET_DOWNSTREAM_DEFICIT(wake_type& wake, double R);

// Loads the wake-deficit library, calls its procedure and frees it. False, after the message,
// when the library or its procedure cannot be found.
bool RUN_AINSLIE();

// Reads a deficit table file into `table`: a first line of one character and the point count
// in columns 2-11, then per point one row of `columns` (2 or 3) free-format reals, the
// radius over R, the velocity over U and, in a third column, du/dr; RAD = R r, IVU =
// (u - 1) U, IVDUDR = du/dr (0 without the column). False, with the table empty, when the
// file cannot be opened or its count or a row cannot be read.
bool read_deficit_table(const std::string& name, int columns, double R, double U, wake_source_type& table);

// Prepares the wake record once before the run ("Initialization of wake wind"): the sources'
// places, travel times and tracks, the initial deficit of the upstream rotor, the deficit
// tables (wake-deficit library or user deficit file), the reports, the meander tracks from
// the meander box and the micro box. A model that cannot run (no meander box, no operating
// point, no `aero` block, an acting source without a usable table) stops the run.
void WINDTURB_WAKE_INIT(wake_type& wake, double time_stop, double scale_time_start);

// Low-pass filter of one coordinate of a meander track: the n values of `vec` keep their mean
// and the harmonics 1 .. m - 1, the rest (the highest included) is removed; below 1, m keeps
// the mean only. `coef` is work space of 2 (n/2 + 1) values. Uses the held transform plan,
// which must have length n (numlib/fft.hpp).
void MEANDER_LOWPASS(int n, int m, std::vector<double>& vec, std::vector<double>& coef);

// Adds the wakes to the wind-frame velocity w at the wind-frame point p at time t, F being the
// ramp factor of the mean wind: the strongest (method 1) or summed (method 2) deficit along
// the wind, and the micro turbulence in all three components.
void WINDTURB_WAKE_GETWSP(double t, const wake_type& wake, double F, const std::array<float, 3>& p,
                          std::array<float, 3>& w);

// The meandered centre of source s (1-based) at time t, wind frame.
Vec3 WINDTURB_WAKE_GETPOS(double t, const wake_type& wake, int s);

}  // namespace ardvane::wind
