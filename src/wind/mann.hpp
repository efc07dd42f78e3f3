#pragma once
// Mann turbulence boxes (module WINDTURB_MANN): three files of frozen turbulence, one per
// component (u along the mean wind, v lateral, w up), each nx planes of ny x nz
// single-precision values, advected past the wind centre with the mean speed.
//
// Box geometry: a point at wind-frame x at time t lies at box coordinate x_b = U t - x; plane
// m (any sign, 1-based) lies at x_b = (m - 1) dx and holds file plane m wrapped into 1 .. nx,
// so the box repeats every nx dx / U seconds. Lateral index j lies at
// y = ((ny - 1)/2 - (j - 1)) dy (j = 1 the largest y), vertical index k at
// z = ((k - 1) - (nz - 1)/2) dz; beyond the edges the field continues mirror-periodically.
//
// Box file: no header; plane i (1-based) at byte (i - 1) 4 ny nz, the vertical index running
// fastest within a plane; native (little-endian) floats.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"

namespace ardvane::wind {

// Parameters of the turbulence generator (`create_turb_parameters`).
struct mann_create_type {
    float L = 0.0f;          // length scale [m]
    float gamma = 3.9f;
    int seed = 1948;
    int hfc = -1;            // high-frequency compensation (-1: on)
    float alfaeps = 1.0f;
    std::string library = "resourse_win32.dat";
};

// The `mann` sub-block.
struct mann_input_type {
    std::array<std::string, 3> filename{"dummy_u.dat", "dummy_v.dat", "dummy_w.dat"};
    std::array<int, 3> n{};     // nx, ny, nz
    std::array<float, 3> d{};   // dx, dy, dz [m]
    std::optional<std::array<double, 3>> STD_SCALE;  // `std_scaling` su, sv, sw
    std::optional<double> FACTOR_SCALE_U;            // `factor_scaling` f
    int dont_scale = 0;                              // 1: raw box values
    std::array<int, 3> unit{};
    std::array<bool, 3> in_use{};                    // file name and box dimension given
    std::optional<mann_create_type> CTP;
};

// The run-time state of one box set.
struct mann_box_type {
    std::array<double, 3> f{};     // scale factors
    std::array<double, 3> mean{};  // subtracted before scaling
    int i0 = 0;                    // unwrapped plane held in buffer slot 1
    std::array<std::vector<float>, 3> BUFFER;  // per component: nbuf planes of ny x nz (file order)
    std::vector<float> XDATA, YDATA, ZDATA;    // box coordinates of slots, lateral and vertical points
    int nbuf = 0, ny = 0, nz = 0;
    int buffer_lengths = 5;        // planes held ~ this many reference lengths
    std::array<double, 3> var_target{};
    bool first_use = true;         // the first lookup fills the buffer
    bool whole_box = false;        // the whole box is held
};

// Settings of the box-file opening (tests shorten the wait).
struct MannSettings {
    int open_attempts = 10001;  // tries to open a box file before the run stops
    double open_pause = 1.0;    // seconds between them
};
MannSettings& mann_settings();

// Reads the `mann` sub-block, its `begin` line already read, up to and including its `end`.
void MANNINPUT(core::masterfile_type*& mf, mann_input_type& tmid);
// Checks the box files; missing ones are generated when generator parameters were given.
void TURB_MANN_VERIFY_FILE(mann_input_type& tmid);
// Scale factors and buffer of one box set, for intensity `tint` over the run from `start` to
// `time_stop`. Every box file in use must hold exactly its nx planes of ny x nz finite
// values; one that does not stops the run, naming the file and the first value that fails.
void TURB_MANN_INIT(mann_input_type& tmid, mann_box_type& tmod, double tint, double time_stop, double start);
// Fills the buffer around plane M.
void TURB_MANN_NEW_BUFFER(mann_input_type& tmid, mann_box_type& tmod, int M);
// Turbulence at a wind-frame position at the current time; components not in use are left
// as they were.
void GET_TURB_MANN(const std::array<float, 3>& pos, mann_input_type& tmid, mann_box_type& tmod,
                   std::array<float, 3>& turb);
// Box files are closed after every read: nothing stays open.
void CLOSE_TURB_MANN(mann_input_type& tmid);

}  // namespace ardvane::wind
