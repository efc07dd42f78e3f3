#pragma once
// GTSDF result files (module GENOUT_GTSDF_FILE): an output block of data_format "gtsdf" or
// "gtsdf64" is written as one GTSDF file `<name>.hdf5` (results/gtsdf.hpp). Up to `buffer`
// rows are held in memory and written as one block whenever the buffer is full and at the
// end. The time sensor is not a column: each block's "time_start" (the time of its first
// row) and "time_step" (the time between rows, the output interval) give the row times.
// "gtsdf" stores 16-bit codes with gains and offsets (single precision when the first block
// has 12 rows or fewer), "gtsdf64" double precision.
#include <string>
#include <vector>

#include <Eigen/Core>

#include "core/output_records.hpp"

namespace ardvane::results {

// State of the writer of one block (output_type::GTSDF).
struct gtsdf_writer_type {
    int buffer = 3000;       // rows per block (the block's `buffer` command)
    int capacity = 0;        // rows of DAT: buffer, or fewer when the window is shorter
    int nchannel = 0;        // N
    Eigen::MatrixXd DAT;     // capacity x N, the rows of the current block
    int row = 0;             // current row of DAT
    std::vector<std::string> SENSOR_DESCRIPTIONS;  // from the first row's values
    std::vector<std::string> SENSOR_NAMES;
    std::vector<std::string> SENSOR_UNITS;
    int time_channel = 0;          // channel number of the time sensor, 0 when none
    double block_start_time = 0.0; // time of the first row of the current block
    double time_step = 0.0;        // time between two rows [s]
    bool file_started = false;     // the file has been created
    bool failed = false;           // the file could not be created: nothing more is written
    bool started = false;          // the first row of the window has begun
    bool first_row = false;        // values of the first row are arriving
    bool opened = false;
    bool closed = false;           // "close" done (or the run ended): later calls do nothing
    bool double_precision = false; // "gtsdf64"
    std::string file_name;         // <FILENAME>.hdf5
    std::string sel_name;          // <FILENAME>.sel: only its folders are made
    std::string name_field;        // FILENAME blank-padded to 256 characters
    Eigen::MatrixXd values;        // work array of one block without the time column
};

// The writer entry of the protocol (see output_driver.hpp for the mode words).
void PUT_GTSDF_OUTPUT(const core::sensor_type& sensor, const core::channel_type& channel,
                      core::output_mode mode, core::output_type& out);

// Writes rows 1..row of DAT as the next block of the file (the first creates it).
void WRITE_GTSDF_FILE(gtsdf_writer_type& w);

// Writes the rows held as the last block; registered with core::at_shutdown at "open" so
// that a stopped run keeps its rows. Does nothing once closed.
void close_gtsdf(gtsdf_writer_type& w);

}  // namespace ardvane::results
