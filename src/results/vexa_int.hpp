#pragma once
// vexa_int result files (module GENOUT_VEXAINT_FILE): `<name>.int` holds a fixed header, one
// scale factor per channel and the values as 16-bit integers, scan after scan; a text file
// "sensor" in the folder of `<name>` describes the channels, one line each. The values of
// the whole window are held in memory in single precision and both files are written at
// "close" (or, with the scans made so far, when the run stops).
#include <string>
#include <vector>

#include "core/output_records.hpp"

namespace ardvane::results {

// State of the vexa_int writer of one block (output_type::FI).
struct vexa_writer_type {
    int nchannel = 0;        // N
    int rows = 0;            // S at "open": rows of DAT
    std::vector<float> DAT;  // S x N, column j (1-based) at DAT[(j-1)*S]
    int scan = 0;
    bool started = false;    // the first row of the window has begun
    bool first_row = false;  // values of the first row are arriving (description lines stored)
    int first_step = 0;      // F: the block's first output step
    double scan_interval = 0.0;  // K x deltat, the time between scans [s]
    std::string int_name, sensor_name;
    std::vector<std::string> SEL_BUF;  // the description line of each channel
    std::vector<double> FACTOR;        // scale factor of each channel, made at "close"
    bool opened = false;
    bool closed = false;
};

// The writer entry of the protocol (see core/output_driver.hpp for the mode words).
void PUT_VEXAINT_OUTPUT(const core::sensor_type& sensor, const core::channel_type& channel,
                        core::output_mode mode, core::output_type& out);

// Writes the "sensor" file and then the ".int" file with the first `scans` rows; registered
// with core::at_shutdown at "open". Does nothing once closed.
void close_vexa_int(vexa_writer_type& fi, int scans);

// The description line of channel I in the "sensor" file, trailing blanks removed.
std::string vexa_sensor_line(int channel_number, const core::channel_type& channel);

}  // namespace ardvane::results
