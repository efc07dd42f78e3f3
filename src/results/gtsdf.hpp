#pragma once
// General time series data format (module GTSDF): an HDF5 file holding channels sampled at
// common times, stored in numbered blocks that are appended one after the other.
//
// Root: attributes "type" ("General time series data format"), "no_blocks", optional "name"
// and "description"; optional text datasets "attribute_names", "attribute_units",
// "attribute_descriptions". Groups "block0000", "block0001", ... each with "data" [rows][N]
// and the optional "time" [rows][1] and attributes "time_step", "time_start". "data" holds
// either 16-bit unsigned codes q (value = q * gain + offset, 65535 = no value, with datasets
// "gains" and "offsets" [N]) or single or double precision numbers. All blocks share the
// storage of block0000. Row i of a block is at time_start + t_i * time_step, t_i the stored
// time or i itself; time_step defaults to 1, time_start to 0.
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

namespace ardvane::results {

// Optional root information of a new file; an empty name list writes no dataset.
struct gtsdf_info_type {
    std::optional<std::string> name;         // stored with its full length
    std::optional<std::string> description;
    std::vector<std::string> attribute_names;        // one per channel
    std::vector<std::string> attribute_units;
    std::vector<std::string> attribute_descriptions;
    std::size_t name_width = 0;         // text widths of the three datasets; 0: the
    std::size_t unit_width = 0;         // longest text given
    std::size_t description_width = 0;
};

// Optional parts of a block. dtype counts only for the first block of a file: absent 16-bit
// codes; 2 codes when the block has more than 12 rows, single precision otherwise; 4 single;
// 8 double; any other value writes no "data".
struct gtsdf_block_options {
    const Eigen::VectorXd* time = nullptr;
    std::optional<double> time_step;
    std::optional<double> time_start;
    std::optional<int> dtype;
};

// Group name of block b: "block" and at least four digits ("block0000", ..., "block10000").
std::string gtsdf_block_name(int block);

// Creates the file (replacing one) with its root information and, when data are given,
// appends them as the first block. False when the file could not be created (reported).
bool GTSDF_SAVE(const std::string& filename, Eigen::MatrixXd* data, const gtsdf_info_type& info,
                const gtsdf_block_options& options = {});
// Appends the rows x channels array as the next block. With 16-bit storage the offsets are
// subtracted from `data` in place. False when the file could not be opened for writing.
bool GTSDF_APPEND(const std::string& filename, Eigen::MatrixXd& data, const gtsdf_block_options& options = {});
// Returns when the file exists, carries the format's "type" (any case) and "no_blocks";
// otherwise says why on the standard output and stops with code 1.
void GTSDF_CHECKTYPE(const std::string& filename);

// 16-bit coding of one block, in place: column j becomes column j - offset_j; codes in
// 0..65534 cover each column's finite range, 65535 marks a value that is not finite.
void gtsdf_encode(Eigen::MatrixXd& data, Eigen::MatrixXi& codes, Eigen::VectorXd& gains, Eigen::VectorXd& offsets);

// The whole file: the time of every row and rows x channels values, the blocks one after the
// other; names, units and descriptions when `info` is given (name defaults to the file name).
void GTSDF_LOAD(const std::string& filename, Eigen::VectorXd& time, Eigen::MatrixXd& data_values,
                gtsdf_info_type* info = nullptr);

}  // namespace ardvane::results
