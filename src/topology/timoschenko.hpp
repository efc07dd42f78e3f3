#pragma once
// Beam-section sets of a main body: the `timoschenko_input` sub-block and the beam-section
// file it names, and the distributed-damping table (`damping_distributed`,
// `damping_posdef_distributed`).
#include <array>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"

namespace ardvane::topology {

// Columns of one station (1-based column c at row[c-1]):
//  1 z (scaled so that the last station has 1)   2 mass per length
//  3,4 mass centre x, y                          5,6 radii of gyration ri_x, ri_y
//  7,8 shear centre x, y                         9 EMOD   10 GMOD
//  11 IX  12 IY  13 IZ (torsion)                 14,15 shear factors KX, KY   16 AREA
//  17 structural pitch [rad]                     18,19 elastic centre x, y
//  20..40 upper triangle of the 6x6 section stiffness matrix, row by row (fully populated)
//  41..46 unused, 0
inline constexpr int STATION_COLUMNS = 46;
using station_type = std::array<double, STATION_COLUMNS>;

struct timoschenko_input_type {
    std::string FILENAME;           // beam-section file
    int SET = 0;                    // main set (#SET)
    int SUBSET = 0;                 // subset within it ($SUBSET)
    int NSEC = 0;                   // number of stations
    double ZMAX = 0.0;              // z of the last station as read, before scaling
    std::vector<station_type> ROW;  // station i at ROW[i-1]
    int FPM = 0;                    // 1: fully populated 30-number layout
};

// Reads a `timoschenko_input` sub-block and, at its end, the chosen set of the file.
void TIMOSCHENKO_INPUT(core::masterfile_type*& mf, timoschenko_input_type& set);
// Read the chosen set in the isotropic (19 numbers) or fully populated (30) layout.
void READ_TIMOSCHENKO_DATA(timoschenko_input_type& set);
void READ_TIMOSCHENKO_DATA_FPM(timoschenko_input_type& set);

// Distributed damping: rows of (z, g1, g2, g3); z scaled by the last row's z once all rows
// are given (more than one row).
struct damping_input_type {
    int NSEC = 0;
    std::vector<std::array<double, 4>> SEC;  // row i at SEC[i-1]
    bool complete = false;                   // every row given
};

// Reads a `damping_distributed` or `damping_posdef_distributed` sub-block.
void DAMPING_INPUT(core::masterfile_type*& mf, damping_input_type& damping);

}  // namespace ardvane::topology
