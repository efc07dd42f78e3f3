#pragma once
// Binary result files (module GENOUT_ARDVANEBIN_FILE): `<name>.dat` holds each channel as one
// record of 16-bit integers (little-endian), scaled by one factor per channel that the
// description file `<name>.sel` lists after the channel lines. The values of the whole
// window are held in memory and written at "close".
#include <cstdio>
#include <string>
#include <vector>

#include "core/output_records.hpp"

namespace ardvane::results {

// State of the binary writer of one block (output_type::AFB).
struct binary_writer_type {
    int nchannel = 0;        // N
    int rows = 0;            // R = (L - F + 1) / K + 1 rows of DAT (0 when negative)
    int planned = 0;         // S0 = (L - F) / K + 1: scans per record of the .dat file
    std::vector<float> DAT;  // R x N, column j (1-based) at DAT[(j-1)*R]
    int scan = 0;
    bool started = false;    // the first row of the window has begun
    bool first_row = false;  // values of the first row are arriving (channel lines stored)
    std::string dat_name, sel_name;
    std::FILE* dat = nullptr;
    std::FILE* sel = nullptr;
    bool sel_open = false;
    std::vector<std::string> SEL_BUF;
    std::vector<double> FACTOR;  // scale factor of each channel, made at "close"
    bool opened = false;
    bool closed = false;
};

// The writer entry of the protocol (see output_driver.hpp for the mode words).
void PUT_ARDVANEBIN_OUTPUT(const core::sensor_type& sensor, const core::channel_type& channel,
                           core::output_mode mode, core::output_type& out);

// Scales and writes the first `scans` rows, completes the .sel file and closes both files;
// registered with core::at_shutdown at "open" (then with the rows stored so far). Does
// nothing once closed.
void close_ardvane_binary(binary_writer_type& afb, int scans);

// Scale factor and 16-bit codes of one channel (c: its scans). Non-finite values get the
// nearest code (+-32767 for infinities, 0 for NaN); their number is returned.
int scale_channel(const float* c, int count, double& factor, short* codes);

}  // namespace ardvane::results
