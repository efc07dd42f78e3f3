#pragma once
// The eigen report and the pieces of the mode animation files that the system eigenanalysis
// and the structure eigenanalysis at start-up share (internal to eigen/).
//
// Report: "Version ID : ", a rule of 168 underscores, "Structure eigenanalysis output", without
// damping "*** Calculation performed without damping ***", the rule, "Time : " hh:mm:ss,
// "Date : " dd:mm.yyyy, the rule, the column heads, then one line per mode: "Mode nr:", the
// number (I3), ":  " and fd, fn, log.decr (1PE12.5, three blanks apart).
//
// Mode animation files are binary streams without record marks in the layout of the animation
// file: 32-bit integers and 64-bit reals, little-endian.
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace ardvane::eigen {

// One mode as the report prints it. lambda [rad/s] gives fd = Im(lambda)/2 pi, fn =
// |lambda|/2 pi and LOGD = 100 Re(lambda)/fn [%]. With damping fd and fn are printed as
// magnitudes and the decrement as -LOGD, positive for a decaying mode and negative for a
// growing one; without damping the three keep their signs.
struct mode_line_values {
    double fd = 0.0;
    double fn = 0.0;
    double decrement = 0.0;
};
mode_line_values report_values(std::complex<double> lambda, bool damped);

// Writes the report at `path` (its folders created first). When it cannot be opened:
// "*** ERROR *** Error opening out file " with the path, and false.
bool write_eigen_report(const std::string& path, bool damped, const std::vector<mode_line_values>& modes);

// The path of the animation file of mode `number` (1-based) in the folder of the report:
// "mode001_  0.52Hz   1.2%decr.dat" with damping (fd F6.2, decrement F6.1), "mode001_  0.52Hz.dat"
// without (a value too wide for its field shows asterisks).
std::string mode_file_path(const std::string& report_path, int number, bool damped, const mode_line_values& v);

// "Opening animation file " with the path, its folders, and the file opened for writing.
// When it cannot be opened: "*** ERROR *** opening mode animation file" with the path, and null.
std::FILE* open_mode_file(const std::string& path);
// Closes a mode file; an incomplete file is reported.
void close_mode_file(std::FILE* f, const std::string& path);

// Binary values of the mode animation files.
void put_int(std::FILE* f, int v);
void put_reals(std::FILE* f, const double* v, std::size_t n);

// Trailing blanks removed.
std::string trimmed(const std::string& s);

}  // namespace ardvane::eigen
