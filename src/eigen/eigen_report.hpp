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

#include "core/types.hpp"
#include "eigen/modalsys.hpp"

namespace ardvane::eigen {

// The report's values of the eigenvalue lambda (see mode_line_values).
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

// Binary values of the mode animation files, appended to a buffer that is written whole.
void append_int(std::string& buf, int v);
void append_reals(std::string& buf, const double* v, std::size_t n);
inline void append_vec(std::string& buf, const Vec3& v) { append_reals(buf, v.data(), 3); }

// Trailing blanks removed.
std::string trimmed(const std::string& s);

}  // namespace ardvane::eigen
