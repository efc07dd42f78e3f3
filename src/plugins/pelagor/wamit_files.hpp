#pragma once
// The output files of the frequency-domain program WAMIT that a wave body reads, all named by
// one base name and an extension, holding nondimensional coefficients (length scale 1 m):
//
//   ".hst"  hydrostatic restoring, one entry a line:            I  J  C
//   ".1"    added mass and damping, one row per period and pair: PER  I  J  A  [B]
//           PER < 0 marks the zero-frequency row, PER = 0 the infinite-frequency row (both
//           without B), PER > 0 a wave period [s]
//   ".3"    wave excitation, one row per period, heading, mode:   PER  BETA  I  MOD  PHA  RE  IM
//           BETA the heading [deg]; I read as a number and truncated; MOD and PHA unused
//
// Items are separated by blanks or commas, reals written with E or D exponents; text after the
// items a row needs is ignored, blank lines are passed over. Each file is read whole, once, at
// set-up: a file that cannot be opened, a row that is not numbers where numbers are needed, a
// mode number outside 1 .. MAX_MODE, a positive period whose frequency 2 pi/PER is not a
// finite number, or a heading outside -360 .. 360 degrees stops the set-up with a message
// naming the file and the line. Rows of modes 7 and up (generalised modes) are kept in the
// rows and never matched by a mode of the body.
#include <array>
#include <string>
#include <vector>

#include "core/types.hpp"

namespace ardvane::pelagor {

inline constexpr int NMODE = 6;  // the rigid body's modes: surge, sway, heave, roll, pitch, yaw
// WAMIT numbers the rigid body's modes 1 to 6 and generalised modes from 7 on; a number below 1
// or of a million and more is no mode.
inline constexpr int MAX_MODE = 999999;

struct wamit_radiation_row {
    double PER = 0.0;
    int I = 0, J = 0;
    double A = 0.0, B = 0.0;  // B only on rows with PER > 0
    int line = 0;             // line of the file (from 1)
};

struct wamit_excitation_row {
    double PER = 0.0, BETA = 0.0;
    int I = 0;
    double RE = 0.0, IM = 0.0;
    int line = 0;
};

// The rows of a ".1" file, in file order.
std::vector<wamit_radiation_row> WAMIT_READ_RADIATION(const std::string& name);
// The rows of a ".3" file, in file order; every period positive.
std::vector<wamit_excitation_row> WAMIT_READ_EXCITATION(const std::string& name);
// The nondimensional restoring matrix of a ".hst" file; a later line for an entry replaces an
// earlier one, lines with I or J above 6 are skipped. `lines`, when given, receives the line
// of each entry's value (0 for an entry the file does not give), by columns as the matrix.
Mat6 WAMIT_READ_HYDROSTATICS(const std::string& name, std::array<int, NMODE * NMODE>* lines = nullptr);

// "<file>, line <n>" for messages.
std::string wamit_place(const std::string& name, int line);

}  // namespace ardvane::pelagor
