#pragma once
// Turbulence export (module WINDTURB_TURB_EXPORT): on sample steps the free wind without tower
// shadow on a lateral-vertical grid through the wind centre, written as one record of three
// raw single-precision files (u file: global y component, v file: global x, w file: global z,
// positive down). Record r starts at byte 4 nv nw (r - 1) and holds the values in the order
// k = (i - 1) nw + j, i = 1 .. nv from the positive lateral side, j = 1 .. nw from the bottom up.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"

namespace ardvane::wind {

struct turb_export_type {
    std::array<std::string, 3> filename;
    std::array<bool, 3> given{};
    std::array<int, 3> unit{};
    int samplefrq = 0;         // a sample every samplefrq time steps
    double time_start = 0.0;   // [s], whole seconds
    int nsteps = 0;            // sample intervals
    int nv = 0, nw = 0;        // lateral and vertical point counts
    float dv = 0.0f, dw = 0.0f;  // spacings [m]
    std::array<std::vector<float>, 3> DATAVEC;  // planes of u, v, w
    std::array<std::FILE*, 3> file{};
    int records = 0;           // samples written
    bool on = false;           // the sub-block passed its closing check
};
turb_export_type& turb_export_state();
void reset_turb_export_state();  // closes open files

// Reads the `turb_export` sub-block, its `begin` line already read, up to and including its
// `end`; switches the export on when it is complete.
void TTURB_EXPORT_INPUT(core::masterfile_type*& mf);

}  // namespace ardvane::wind
