#pragma once
// HDF5 access layer (module HL_HDF5): the only code of the program that calls the HDF5
// library. One operation per kind of object the result and visualization files hold: files,
// groups, scalar attributes of text, integer and double type, and one- and two-dimensional
// datasets of integers, single and double precision numbers and fixed-length texts.
//
// Every operation opens and closes the HDF5 objects it needs; only the file and group
// identifiers that the caller holds outlive a call. Each file create or open starts the
// library and each file close shuts it down, so one file is open at a time.
//
// Two-dimensional arrays are column-major here (Eigen's default, first index fastest). An
// array A of r rows and c columns is stored as a dataset of dimensions [r][c] in the
// library's row-major order, element [i][j] = A(i, j): the layer transposes into a
// temporary before writing and back after reading, so any row-major reader (h5py, h5dump)
// sees the same rows and columns.
//
// Texts are blank-padded fixed-length strings (a copy of H5T_FORTRAN_S1 sized to the text).
//
// Failures. The library's automatic error printing is switched off. A write that fails is
// remembered, and the file is reported by name (core::file_write_failed, so the run ends
// with code 1) when it is closed; a file that cannot be created is reported at once. A text
// or double attribute that exists already is left as it is, silently.
#include <hdf5.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <Eigen/Core>

namespace ardvane::results {

// State of the layer: the library status of the last call and the file being written.
struct Hdf5State {
    herr_t status = 0;       // return status of the last library call
    std::string file_name;   // name of the file open now (for the failure report)
    bool write_failed = false;  // a write to that file has failed since it was opened
};
Hdf5State& hdf5_state();
void reset_hdf5_state();

// ---- Files and groups ----------------------------------------------------------------------
// Creates the file (an existing one is replaced); a negative id when it cannot be created,
// which is then already reported.
hid_t H5_CREATE_FILE(std::string_view name);
// Opens an existing file for reading and writing; a negative id when it cannot be opened
// (not reported: a caller that meant to write reports it).
hid_t H5_OPEN_FILE(std::string_view name);
// Closes the file and shuts the library down; reports the file when a write failed.
void H5_CLOSE_FILE(hid_t file);
hid_t H5_CREATE_GROUP(hid_t loc, std::string_view name);
hid_t H5_OPEN_GROUP(hid_t loc, std::string_view name);
void H5_CLOSE_GROUP(hid_t group);

// ---- Scalar attributes ---------------------------------------------------------------------
// Text of the full length of `value`, trailing blanks included; nothing when it exists.
void H5_WRITE_STR_ATT(hid_t loc, std::string_view name, std::string_view value);
// The stored text (all of its stored size), or `fallback` when the attribute is missing.
std::string H5_READ_STR_ATT(hid_t loc, std::string_view name, std::string_view fallback = {});
// 32-bit integer; an existing attribute is overwritten (a counter is updated in place).
void H5_WRITE_INT_ATT(hid_t loc, std::string_view name, int value);
int H5_READ_INT_ATT(hid_t loc, std::string_view name, int fallback);
// One-element double attribute; nothing when it exists.
void H5_WRITE_DOUBLE_ATT(hid_t loc, std::string_view name, double value);
// The stored value, else `fallback`, else the largest double.
double H5_READ_DOUBLE_ATT(hid_t loc, std::string_view name, std::optional<double> fallback = std::nullopt);

// ---- Dataset queries -----------------------------------------------------------------------
// Library datatype class code (H5T_INTEGER, H5T_FLOAT, ...) and precision in bits.
struct ds_dtype {
    int type_class = -1;
    int precision = 0;
};
// Rows and columns of a two-dimensional dataset (a one-dimensional one has one column).
// A missing dataset: "Dataset <name> does not exist" on the standard output, stop code 1.
std::pair<int, int> H5_GET_DS_SIZE(hid_t loc, std::string_view name);
ds_dtype H5_GET_DS_DTYPE(hid_t loc, std::string_view name);
// Whether a dataset (or any link) of this name exists in loc; a path whose groups are
// missing does not exist.
bool h5_exists(hid_t loc, std::string_view name);

// ---- Dataset writers: each creates a new dataset and writes all of it ---------------------
// Integers converted by the library from 32-bit to `file_type` (H5T_NATIVE_INT when negative).
void H5_WRITE_INT_DS(hid_t loc, std::string_view name, const Eigen::MatrixXi& data, hid_t file_type = -1);
void H5_WRITE_REAL_DS(hid_t loc, std::string_view name, const Eigen::MatrixXf& data);
void H5_WRITE_DOUBLE_DS(hid_t loc, std::string_view name, const Eigen::MatrixXd& data);
void H5_WRITE_DOUBLE_1D_DS(hid_t loc, std::string_view name, const Eigen::VectorXd& data);
// Single precision values stored as a double dataset.
void H5_WRITE_REAL_1D_DS(hid_t loc, std::string_view name, const Eigen::VectorXf& data);
// n texts, each cut or blank-padded to `width` characters.
void H5_WRITE_STR_DS(hid_t loc, std::string_view name, const std::vector<std::string>& texts, std::size_t width);

// ---- Dataset readers: a missing dataset gives the fallback (empty when none) --------------
Eigen::MatrixXi H5_READ_INT_DS(hid_t loc, std::string_view name, const Eigen::MatrixXi& fallback = {});
Eigen::MatrixXf H5_READ_REAL_DS(hid_t loc, std::string_view name, const Eigen::MatrixXf& fallback = {});
Eigen::MatrixXd H5_READ_DOUBLE_DS(hid_t loc, std::string_view name, const Eigen::MatrixXd& fallback = {});
Eigen::VectorXf H5_READ_REAL_1D_DS(hid_t loc, std::string_view name, const Eigen::VectorXf& fallback = {});
Eigen::VectorXd H5_READ_DOUBLE_1D_DS(hid_t loc, std::string_view name, const Eigen::VectorXd& fallback = {});
// The texts with the stored string size; none when the dataset is missing.
std::vector<std::string> H5_READ_STR_DS(hid_t loc, std::string_view name);

}  // namespace ardvane::results
