#pragma once
// ASCII result files (module GENOUT_ARDVANE_FILE): a description file `<name>.sel` and a data
// file `<name>.dat` with one line per output step, each value as " 1.23457E+02".
#include <cstdio>
#include <string>
#include <vector>

#include "core/output_records.hpp"

namespace ardvane::results {

// State of the ASCII writer of one block (output_type::AF).
struct ascii_writer_type {
    int buffer = 3000;        // output rows held in memory (`buffer` command of the block)
    int rows = 0;             // rows of DAT: buffer, or fewer when the window is shorter
    int nchannel = 0;         // N, fixed at "open"
    std::vector<float> DAT;   // rows x N, row r (1-based) at DAT[(r-1)*N]
    int scan = 0;             // current row of DAT
    bool started = false;     // the first row of the window has begun
    bool first_row = false;   // values of the first row are arriving (channel lines stored)
    std::FILE* sel = nullptr;
    bool sel_open = false;    // from a successful open until the .sel file is completed
    std::vector<std::string> SEL_BUF;  // description line of each channel
    std::FILE* dat = nullptr;
    std::string sel_name, dat_name;  // the files' names, for a report of a failed write
    bool opened = false;      // "open" done (the `buffer` command creates the record earlier)
    bool closed = false;      // "close" done (or the run ended): later calls do nothing
    std::string line;         // work text of one row
    int planned = 0;          // scans announced in the .sel file
    int written = 0;          // rows written to the .dat file
    double scan_time = 0.0;   // time between two output steps [s]
    long scans_offset = -1;   // byte offset of the scans line in the .sel file
};

// The writer entry of the protocol (see output_driver.hpp for the mode words).
void PUT_ARDVANE_OUTPUT(const core::sensor_type& sensor, const core::channel_type& channel,
                        core::output_mode mode, core::output_type& out);

// Writes the rows held and closes both files (completing the .sel file when it is still
// open); registered with core::at_shutdown at "open". Does nothing once closed.
void close_ardvane_ascii(ascii_writer_type& af);

}  // namespace ardvane::results
