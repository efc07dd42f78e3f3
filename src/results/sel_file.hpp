#pragma once
// Pieces shared by the result writers that describe their channels in a `.sel` file.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/output_records.hpp"

namespace ardvane::results {

// Planned scans of a block: S = (L - F) / K + 1 (integer division toward zero).
int planned_scans(const core::output_type& out);
// Duration of the block: (L - F + K) x deltat [s].
double planned_duration(const core::output_type& out, double deltat);

// Opens `<FILENAME>.sel` (folders created) and writes its header, the format word
// ("ASCII" or "BINARY") in the scans line. Null when the file cannot be opened. When
// `scans_offset` is given it receives the byte offset of the scans line, so that a writer
// whose run stops early can correct the line later (`rewrite_sel_scans`).
std::FILE* open_sel_file(const core::output_type& out, std::string_view format_word, double deltat,
                         long* scans_offset = nullptr);

// The scans line of a `.sel` file: scans, channels, duration [s] and the format word, in
// fixed columns, so every version of the line has the same length.
std::string sel_scans_line(int scans, int nchannel, double duration, std::string_view format_word);

// Overwrites the scans line at `offset` of the closed file `name` in place; false when the
// file cannot be opened or written.
bool rewrite_sel_scans(const std::string& name, long offset, std::string_view line);

// The description line of channel I, trailing blanks removed.
std::string sel_channel_line(int channel_number, const core::channel_type& channel);

// A line of text and a line of 120 underscores.
void write_line(std::FILE* f, std::string_view text);
void write_underscores(std::FILE* f);

// The file name of the block with an extension: FILENAME without trailing blanks + ext.
std::string result_file_name(const core::output_type& out, std::string_view extension);

// A value rounded to single precision; beyond the single-precision range an infinity of
// its sign.
float to_single(double value);

// Text without trailing blanks; text cut or blank-padded to a field of `width` characters.
std::string trim_right(std::string_view s);
std::string text_field(std::string_view s, std::size_t width);

// Sizes the in-memory window of a writer that keeps every value (rows x channels, zeros).
// A window far too long for the machine stops the run at once, naming the output, rather
// than filling memory first.
void allocate_window(std::vector<float>& DAT, int rows, int nchannel, const core::output_type& out);

}  // namespace ardvane::results
