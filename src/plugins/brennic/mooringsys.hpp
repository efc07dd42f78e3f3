#pragma once
// The quasi-static mooring system of the mooring-line force library: lines running from
// fairleads on a circle around the force point to anchors on the sea bed, each pulling with
// the force its line type tabulates at the current horizontal fairlead-anchor distance. The
// lines have no dynamics of their own.
//
// Frames: the program gives the force point's position and acceleration, and takes force and
// moment, in its global frame; the orientation A turns force-frame axes into global ones. The
// mooring frame of the input file is reached through the fixed matrix M, (x, y, z) ->
// (-y, -x, -z), which is its own inverse and also turns force-frame axes into the body's
// mooring axes, in which the fairleads are placed.
//
// The input file "./mooringsys.dat" (working folder) is a list of commands, each the first
// word of a line (upper case, exactly), its values on the following line(s):
//   NLINES           n                  line count; once, before ANCHORPOS and LINETYPE_MAP
//   DIAMETER         D                  diameter of the fairlead circle [m]
//   ANCHORPOS        n lines: x y z     anchor of each line, mooring frame [m]
//   LINETYPE_MIMOSA  file number        adds a line type from a characteristics file
//   LINETYPE_MAP     n lines: k         line type of each line (from 1, in the order added)
//   ADDED_MASS       m                  added mass on the translational acceleration [kg]
//   DAMPING_YAW      c                  damping on the third angular velocity [N m s/rad]
//   LOGFILE          name               log of the fairlead tensions, one record a step
// An unknown word is reported and passed over.
#include <cstdio>
#include <string>
#include <vector>

#include "core/types.hpp"
#include "platform/fortran_format.hpp"

namespace ardvane::brennic {

inline constexpr const char* MOORINGSYS_FILE = "./mooringsys.dat";

struct mooring_system_type {
    Mat3 M = (Mat3() << 0, -1, 0, -1, 0, 0, 0, 0, -1).finished();  // global <-> mooring frame
    double diameter = 0.0;     // DIAMETER [m]
    double added_mass = 0.0;   // ADDED_MASS [kg]
    double damping_yaw = 0.0;  // DAMPING_YAW [N m s/rad]
    int nlines = 0;            // NLINES
    std::vector<Vec3> anchorpos;       // ANCHORPOS, mooring frame [m]
    std::vector<Vec3> attachment;      // fairleads in the body's mooring axes, from the force point [m]
    std::vector<int> linetype_map;     // LINETYPE_MAP, line types from 1
    double time = 0.0;                 // time of the latest evaluation [s]
    std::vector<double> tension;       // fairlead tension of each line, latest evaluation [kN]
    std::string logfile;               // LOGFILE
    std::FILE* log = nullptr;          // open while logging
    // The log record: its layout, values (time, tensions) and text, sized at initialisation.
    platform::fortran_format log_format{"(100e15.7)"};
    std::vector<double> log_values;
    std::string log_text;
};

struct MooringSysState {
    mooring_system_type sys;
    bool initialised = false;
};
MooringSysState& mooringsys_state();
// Closes the log and starts afresh (tests).
void reset_mooringsys_state();

// Reads the input file and places the fairleads. A missing file, a value line that cannot be
// read, and a system that cannot be evaluated (a second or negative NLINES, or one whose
// arrays would exceed the limit for one array of the model, a negative DIAMETER, anchors or
// line types not given for the lines, a line type that does not exist or has no rows,
// fairleads that cannot be placed) stop with an error naming the file and line.
void MOORINGSYS_INITIALISE();

// The six load components (force, then moment about the point; global frame) of the lines,
// the added mass and the yaw damping, for the force point at position p with acceleration acc,
// orientation A (3 x 3 by columns) and angular velocity omega. The velocity has no effect.
void MOORINGSYS_GETFRC(const double* p, const double* acc, const double* A, const double* omega, double load[6]);

// One log record when logging is on: the time, then the tension of every line [kN], E15.7,
// 100 values a line.
void MOORINGSYS_OUTPUT();

}  // namespace ardvane::brennic
