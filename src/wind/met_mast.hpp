#pragma once
// Measured met-mast wind (module MET_MAST_WIND): time series of up to three wind components
// at several heights of a mast, added to the free wind after interpolation in time and height.
//
// Data file: header lines whose first non-blank character is "#", then one row per time step
// (row k at t0 + (k - 1) deltat, no time column) holding for each level, in the order of the
// `level` lines, u; or u, v; or u, v, w. Values are separated by blanks or commas.
#include <array>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"

namespace ardvane::wind {

struct met_mast_type {
    std::string filename;
    int components = 1;          // 1 (u), 2 (u, v) or 3 (u, v, w) per level
    int nlevels = 0;
    std::vector<double> Z_POS;   // global z of each level (positive down), lowest level first
    double deltat = 0.0;         // time between rows [s]
    double t0 = 0.0;             // time of the first row [s]
    int nrows = 0;
    std::vector<std::vector<std::array<float, 3>>> LEVEL;  // LEVEL[l][k]: u, v, w of row k
    bool complete = false;       // the sub-block gave deltat, components and nlevels
    bool usable = false;         // the initialisation found rows to interpolate
};

// Reads the `met_mast_wind` sub-block, its `begin` line already read, up to and including its
// `end`.
void GET_MET_MAST_WIND_INPUT(met_mast_type& mmwd, core::masterfile_type*& mf);
// Reads the data file. A model that cannot contribute (no rows, an incomplete sub-block, fewer
// levels than announced, no positive time step) says so once and is not applied.
void MET_MAST_WIND_INIT(met_mast_type& mmwd);
// Adds the measured wind at the global point `pos` at the current time to the wind-frame
// components `wind` (u always, v and w as the file gives them).
void GET_MET_MAST_WIND(const met_mast_type& mmwd, const Vec3& pos, std::array<float, 3>& wind);

}  // namespace ardvane::wind
