#pragma once
// vexa turbulence files (module WINDTURB_VEXA): per component a file of time series on a
// polar grid around the wind centre (a centre series, then for each azimuth position the
// rings from the inside out), stored as 16-bit integers to be divided by a scale divisor.
// The field is frozen and advected with the mean speed: a point at wind-frame x sees the file
// at time t - x/U. Angles: phi = atan2(y, -z) in [0, 2 pi), 0 along -z, growing toward +y.
//
// File layout (raw little-endian bytes): 10 + 40 characters of text; nrad, nazi, nser, nstep,
// q as 16-bit integers; dt, mean speed, turbulence intensity, length scale as 32-bit floats;
// nrad ring radii (32-bit floats); then nstep steps of nser 16-bit integers.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"

namespace ardvane::wind {

// What one component's file says, and its scaling and buffer position.
struct vexa_component_type {
    int unit = 0;
    int nrad = 0, nazi = 0, nser = 0, nstep = 0, q = 0;
    float dt = 0.0f, mean_speed = 0.0f, tint = 0.0f, length_scale = 0.0f;
    float mean = 0.0f, f = 0.0f;  // mean subtracted and scale factor
    int s0 = 1;                   // file step held in buffer step 1
    int filled = 0;               // buffer steps that hold file data
    std::FILE* file = nullptr;    // open for the whole run
};

struct vexa_turb_type {
    std::array<std::string, 3> filename;
    std::array<double, 3> std_scale{1.0, double(0.8f), 0.5};
    std::array<double, 3> var_target{};
    std::array<vexa_component_type, 3> comp;
    std::vector<float> RST;                    // radius of each radial index (index 1: centre, 0)
    std::array<std::vector<float>, 3> BUFP;    // nbuf steps of nser velocities [m/s] per component
    std::vector<std::int16_t> raw;             // one block of file steps, read before conversion
    int nbuf = 0;
    int buffer_lengths = 2;                    // nbuf ~ this many reference lengths / (U dt)
    std::string id_text, description;          // texts of the file read last
};
vexa_turb_type& vexa_state();
void reset_vexa_state();  // closes the files

// Reads the `vexa` sub-block, its `begin` line already read, up to and including its `end`.
void VEXAINPUT(core::masterfile_type*& mf);
// Reads the headers, scales to the wind's intensity and fills the buffers. Files that are
// missing, too short for the run or whose grids differ from the u file's stop the run, and so
// does a file whose length is not that of the steps its header announces, whose header reals
// are not finite, or whose ring radii are not finite and growing outward from the centre.
void TURB_VEXA_INIT(double time_stop);
// Turbulence at a wind-frame position at the current time.
void GET_TURB_VEXA(const std::array<float, 3>& pos, std::array<float, 3>& turb);
// Position (1-based) of a value in a block of consecutive steps: step s, azimuth a (nazi + 1
// is azimuth 1), radial index i (1: the centre).
int BUF_POS(int s, int a, int i, int c);
void CLOSE_TURB_VEXA();

}  // namespace ardvane::wind
