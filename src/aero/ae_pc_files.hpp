#pragma once
// Blade data files. The ae file gives the spanwise layout of blades (per set: radius, chord,
// relative thickness, profile-coefficient set and optionally a dynamic-stall model per row);
// the pc file the profile coefficients (per set: tables of lift, drag and moment against the
// angle of attack, one per relative thickness). Both are held only while the rotors are
// initialised.
//
// Sets and tables are addressed by their position in the file (1, 2, ...). A set is
// `complete` once it has been read whole; a read error leaves the set being read, and every
// set after it, incomplete, and such a set must not be used.
#include <optional>
#include <string>
#include <vector>

namespace ardvane::aero {

struct ae_set_type {
    int NROWS = 0;
    double TIP_RADIUS = 0.0;         // radius of the last row as read
    std::vector<float> RADIUS;       // radius / TIP_RADIUS (the last row holds 1)
    std::vector<float> CHORD;
    std::vector<float> THICKNESS;    // in the measure of the pc tables' thickness
    std::vector<int> PC_SET;
    std::optional<std::vector<int>> STALL_MODEL;  // only with a fifth column
    bool complete = false;
};

struct ae_data_type {
    int NSET = 0;                    // as written in the file
    std::vector<ae_set_type> SET;    // the sets met so far (at most NSET)
};

struct pc_table_type {
    int NROWS = 0;
    float THICKNESS = 0.0f;
    std::vector<float> ALFA;         // [rad]
    std::vector<float> CL, CD, CM;
};

struct pc_set_type {
    int NTABLES = 0;
    std::vector<pc_table_type> SECTION;
    bool complete = false;
};

struct pc_data_type {
    int NSET = 0;
    std::vector<pc_set_type> SET;
};

// Read the named file into `ae` / `pc`. A missing file or a read error is reported; the run
// goes on with what was read.
void READ_AE_DATA_FROM_FILE(ae_data_type& ae, const std::string& filename);
void READ_PC_DATA_FROM_FILE(pc_data_type& pc, const std::string& filename);

}  // namespace ardvane::aero
