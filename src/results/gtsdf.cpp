/*
 * Stores time series in an HDF5 file as numbered blocks and joins them again on reading.
 * GTSDF_SAVE creates the file with its texts and a block count of 0, then leaves any data to
 * GTSDF_APPEND, which writes one group and raises the count. The first block settles how numbers
 * are stored, and later blocks follow what they find in it. GTSDF_LOAD sizes all blocks before
 * copying and undoes the 16-bit coding. Appending and loading both begin with GTSDF_CHECKTYPE,
 * which opens and closes the file itself, so they open it anew afterwards.
 */
#include "results/gtsdf.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "core/tokenizer.hpp"
#include "platform/files.hpp"
#include "results/hl_hdf5.hpp"

namespace ardvane::results {

namespace {

constexpr const char* kType = "General time series data format";
constexpr int kNoValue = 65535;      // 16-bit code of a value that is not finite
constexpr double kCodeSpan = 65534;  // codes 0..65534 cover a channel's range

// With none, the block is still created and counted but gets no "data" set.
enum class storage { codes16, single, double_, none };

std::size_t longest(const std::vector<std::string>& texts) {
    std::size_t n = 0;
    for (const std::string& t : texts) n = std::max(n, t.size());
    return n;
}

// An empty list writes no data set at all. A width of 0 means as wide as the longest text.
void write_texts(hid_t file, const char* name, const std::vector<std::string>& texts, std::size_t width) {
    if (texts.empty()) return;
    H5_WRITE_STR_DS(file, name, texts, width > 0 ? width : longest(texts));
}

std::string trim_right(std::string s) {
    // For a text of blanks only, the search gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Stops the run on the standard output's message, after closing the file.
[[noreturn]] void stop_with(hid_t file, std::string_view text) {
    H5_CLOSE_FILE(file);
    core::stdout_msg(text);
    throw StopRun{1, ""};
}

// Without a dtype the block is coded in 16 bits. A dtype of 2 does so only from 13 rows on; 12
// rows or fewer are stored as single precision.
storage storage_of_first_block(const std::optional<int>& dtype, Eigen::Index rows) {
    if (!dtype) return storage::codes16;
    switch (*dtype) {
        case 2: return rows > 12 ? storage::codes16 : storage::single;
        case 4: return storage::single;
        case 8: return storage::double_;
        default: return storage::none;
    }
}

// The type is read back from block0000, so the dtype option has no effect on later blocks. A type
// outside the three known ones is reported and leads to a block without data.
storage storage_of_later_block(hid_t file) {
    const ds_dtype t = H5_GET_DS_DTYPE(file, "block0000/data");
    if (t.type_class == H5T_INTEGER && t.precision == 16) return storage::codes16;
    if (t.type_class == H5T_FLOAT && t.precision == 32) return storage::single;
    if (t.type_class == H5T_FLOAT && t.precision == 64) return storage::double_;
    core::stdout_msg("Datatype not understood ", t.type_class, " ", t.precision);
    return storage::none;
}

}  // namespace

std::string gtsdf_block_name(int block) {
    char buf[32];
    // Four digits are a minimum: block 7 is "block0007" and block 10000 is "block10000".
    std::snprintf(buf, sizeof buf, "block%04d", block);
    return buf;
}

// Works in place: on return each column of data has had its offset subtracted, so a caller that
// needs the original values must keep a copy. A column 10, 20, 30 has offset 10 and gain 20 /
// 65534, which gives the codes 0, 32767 and 65534; decoding is code * gain + offset.
void gtsdf_encode(Eigen::MatrixXd& data, Eigen::MatrixXi& codes, Eigen::VectorXd& gains, Eigen::VectorXd& offsets) {
    const Eigen::Index rows = data.rows();
    const Eigen::Index n = data.cols();
    codes.resize(rows, n);
    gains.resize(n);
    offsets.resize(n);
    for (Eigen::Index j = 0; j < n; ++j) {
        auto col = data.col(j);
        // Values that are not finite take no part in the range.
        double offset = std::numeric_limits<double>::infinity();
        for (Eigen::Index i = 0; i < rows; ++i) {
            if (std::isfinite(col(i))) offset = std::min(offset, col(i));
        }
        // Without any finite value the offset is still infinite here. A finite substitute is
        // stored instead, and the values remain non-finite after the subtraction.
        if (offset == std::numeric_limits<double>::infinity()) offset = std::numeric_limits<double>::max();
        col.array() -= offset;
        // The smallest finite value is now 0, so the largest one is the channel's range.
        double top = -std::numeric_limits<double>::infinity();
        for (Eigen::Index i = 0; i < rows; ++i) {
            if (std::isfinite(col(i))) top = std::max(top, col(i));
        }
        // A channel of equal values has gain 0 and codes 0; one without a finite value too.
        const double gain = top > 0.0 ? top / kCodeSpan : 0.0;
        for (Eigen::Index i = 0; i < rows; ++i) {
            const double x = col(i);
            // This test precedes the one on the gain, so a non-finite value gets 65535 even in a
            // channel whose gain is 0.
            if (!std::isfinite(x)) {
                codes(i, j) = kNoValue;
            } else if (gain == 0.0) {
                codes(i, j) = 0;
            } else {
                // The upper limit keeps a finite value from reaching 65535, which the reader would
                // take for a missing one.
                codes(i, j) = static_cast<int>(std::clamp(std::round(x / gain), 0.0, kCodeSpan));
            }
        }
        gains(j) = gain;
        offsets(j) = offset;
    }
}

bool GTSDF_SAVE(const std::string& filename, Eigen::MatrixXd* data, const gtsdf_info_type& info,
                const gtsdf_block_options& options) {
    const hid_t file = H5_CREATE_FILE(filename);
    if (file < 0) {
        H5_CLOSE_FILE(file);
        return false;
    }
    H5_WRITE_STR_ATT(file, "type", kType);
    // The attribute must exist even with no block, as GTSDF_CHECKTYPE stops the run without it.
    H5_WRITE_INT_ATT(file, "no_blocks", 0);
    if (info.name) H5_WRITE_STR_ATT(file, "name", *info.name);
    if (info.description) H5_WRITE_STR_ATT(file, "description", *info.description);
    write_texts(file, "attribute_names", info.attribute_names, info.name_width);
    write_texts(file, "attribute_units", info.attribute_units, info.unit_width);
    write_texts(file, "attribute_descriptions", info.attribute_descriptions, info.description_width);
    // Closed before the append, which opens the file by name. When 16-bit coding is chosen, the
    // append also changes the caller's matrix.
    H5_CLOSE_FILE(file);
    if (data) return GTSDF_APPEND(filename, *data, options);
    return true;
}

bool GTSDF_APPEND(const std::string& filename, Eigen::MatrixXd& data, const gtsdf_block_options& options) {
    GTSDF_CHECKTYPE(filename);
    const hid_t file = H5_OPEN_FILE(filename);
    if (file < 0) {
        core::file_write_failed(filename);
        H5_CLOSE_FILE(file);
        return false;
    }
    // The count doubles as the index of the new block: with 2 blocks present, the next is
    // block0002. The check above has already ruled out a missing attribute.
    const int b = H5_READ_INT_ATT(file, "no_blocks", -1);
    const hid_t group = H5_CREATE_GROUP(file, gtsdf_block_name(b));
    try {
        const storage kind = b > 0 ? storage_of_later_block(file) : storage_of_first_block(options.dtype, data.rows());
        switch (kind) {
            case storage::double_:
                H5_WRITE_DOUBLE_DS(group, "data", data);
                break;
            case storage::single:
                H5_WRITE_REAL_DS(group, "data", data.cast<float>());
                break;
            case storage::codes16: {
                Eigen::MatrixXi codes;
                Eigen::VectorXd gains, offsets;
                gtsdf_encode(data, codes, gains, offsets);
                H5_WRITE_INT_DS(group, "data", codes, H5T_STD_U16LE);
                H5_WRITE_DOUBLE_1D_DS(group, "offsets", offsets);
                H5_WRITE_DOUBLE_1D_DS(group, "gains", gains);
                break;
            }
            case storage::none:
                break;
        }
    } catch (...) {
        H5_CLOSE_GROUP(group);
        H5_CLOSE_FILE(file);
        throw;
    }
    if (options.time) H5_WRITE_DOUBLE_DS(group, "time", Eigen::MatrixXd(*options.time));
    if (options.time_step) H5_WRITE_DOUBLE_ATT(group, "time_step", *options.time_step);
    if (options.time_start) H5_WRITE_DOUBLE_ATT(group, "time_start", *options.time_start);
    H5_CLOSE_GROUP(group);
    // Raised last, so a block whose writing threw is not counted, and GTSDF_LOAD does not read it.
    H5_WRITE_INT_ATT(file, "no_blocks", b + 1);
    H5_CLOSE_FILE(file);
    return true;
}

void GTSDF_CHECKTYPE(const std::string& filename) {
    if (!platform::FILE_EXISTS(filename)) {
        core::stdout_msg("File '", filename, "' does not exist");
        throw StopRun{1, ""};
    }
    const hid_t file = H5_OPEN_FILE(filename);
    // Lower case and trimmed trailing blanks let a type written with other capitals or padded to a
    // fixed width pass.
    const std::string type = trim_right(core::STRLOWCASE(H5_READ_STR_ATT(file, "type")));
    if (type != "general time series data format") {
        stop_with(file, "HDF5 file must contain a 'type'-attribute with the value 'General time series data format'");
    }
    // The default of -1 stands for a missing attribute; a count of 0 is accepted.
    if (H5_READ_INT_ATT(file, "no_blocks", -1) == -1) {
        stop_with(file, "HDF5 file must contain an attribute named 'no_blocks'");
    }
    H5_CLOSE_FILE(file);
}

void GTSDF_LOAD(const std::string& filename, Eigen::VectorXd& time, Eigen::MatrixXd& data_values,
                gtsdf_info_type* info) {
    GTSDF_CHECKTYPE(filename);
    const hid_t file = H5_OPEN_FILE(filename);
    const int nblocks = std::max(H5_READ_INT_ATT(file, "no_blocks", 0), 0);
    try {
        Eigen::Index rows = 0, n = 0;
        // The first pass only adds up rows and checks that all blocks have the column count of the
        // first, so the results are allocated once. Blocks of 100 and 50 rows give 150, and the
        // second is then copied from row 100 on.
        for (int b = 0; b < nblocks; ++b) {
            const auto [r, c] = H5_GET_DS_SIZE(file, gtsdf_block_name(b) + "/data");
            if (b == 0) n = c;
            if (c != n) {
                core::stdout_msg("The number of attributes differs in the blocks");
                throw StopRun{1, ""};
            }
            rows += r;
        }
        time.resize(rows);
        data_values.resize(rows, n);
        Eigen::Index at = 0;
        for (int b = 0; b < nblocks; ++b) {
            const std::string block = gtsdf_block_name(b);
            const hid_t group = H5_OPEN_GROUP(file, block);
            Eigen::MatrixXd values = H5_READ_DOUBLE_DS(group, "data");
            const Eigen::Index r = values.rows();
            // The defaults of 1 and 0 leave blocks without gains and offsets, such as those stored
            // as reals, unchanged by the scaling below.
            const Eigen::VectorXd gains = H5_READ_DOUBLE_1D_DS(group, "gains", Eigen::VectorXd::Ones(n));
            const Eigen::VectorXd offsets = H5_READ_DOUBLE_1D_DS(group, "offsets", Eigen::VectorXd::Zero(n));
            const ds_dtype t = H5_GET_DS_DTYPE(group, "data");
            if (t.type_class == H5T_INTEGER) {
                // The highest code of the stored width marks a missing value: 2^16 - 1 = 65535 for
                // 16 bits. It must be replaced before the scaling, which would turn it into an
                // ordinary number; NaN passes through the scaling as NaN.
                const double no_value = std::ldexp(1.0, t.precision) - 1.0;
                for (double& v : values.reshaped()) {
                    if (v == no_value) v = std::numeric_limits<double>::quiet_NaN();
                }
            }
            for (Eigen::Index j = 0; j < n && j < gains.size() && j < offsets.size(); ++j) {
                values.col(j) = values.col(j) * gains(j) + Eigen::VectorXd::Constant(r, offsets(j));
            }
            // Row numbers serve as times unless the stored set has exactly one entry per row. Step
            // and start apply in both cases: a step of 0.01 and a start of 5 turn rows 0, 1, 2
            // into 5, 5.01, 5.02.
            Eigen::VectorXd ti = Eigen::VectorXd::LinSpaced(r, 0.0, static_cast<double>(r - 1));
            const Eigen::MatrixXd stored = H5_READ_DOUBLE_DS(group, "time");
            if (stored.size() == r) ti = stored.reshaped();
            const double step = H5_READ_DOUBLE_ATT(group, "time_step", 1.0);
            const double start = H5_READ_DOUBLE_ATT(group, "time_start", 0.0);
            time.segment(at, r) = (ti * step).array() + start;
            data_values.middleRows(at, r) = values;
            at += r;
            H5_CLOSE_GROUP(group);
        }
        if (info) {
            // A file without a name attribute is given its file name instead.
            info->name = H5_READ_STR_ATT(file, "name", filename);
            info->description = H5_READ_STR_ATT(file, "description");
            info->attribute_names = H5_READ_STR_DS(file, "attribute_names");
            info->attribute_units = H5_READ_STR_DS(file, "attribute_units");
            info->attribute_descriptions = H5_READ_STR_DS(file, "attribute_descriptions");
        }
    } catch (const StopRun&) {
        H5_CLOSE_FILE(file);
        throw;
    }
    H5_CLOSE_FILE(file);
}

}  // namespace ardvane::results
