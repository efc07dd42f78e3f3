/*
 * Moves numbers and texts between Eigen arrays or strings and the objects of one open HDF5 file.
 * Create or open starts the library and clears the failure mark; the read and write operations
 * then work on file or group identifiers, and closing the file reports failures and ends the
 * library. Writers funnel into write_dataset or the attribute calls, whose results pass through
 * check_write, so a failure surfaces at close and not at the call. Readers go through
 * open_dataset, read_matrix, read_texts or read_first and fall back when the object is missing.
 * The state shared by all of them is the single Hdf5State.
 */
#include "results/hl_hdf5.hpp"

#include <algorithm>
#include <limits>

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "platform/files.hpp"

namespace ardvane::results {

namespace {

// The library's element order; assigning to or from Eigen's default column-major matrix reorders
// the elements, which is the whole transposition.
template <class T>
using RowMajor = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Records the status of a call; a failed write marks the open file as incomplete.
herr_t check_write(herr_t status) {
    // `status` is overwritten by later calls, but `write_failed` stays set until the next create,
    // open or close of a file, so one failed write among many good ones is still reported.
    Hdf5State& s = hdf5_state();
    s.status = status;
    if (status < 0) s.write_failed = true;
    return status;
}

// For calls that return an identifier: a negative one counts as a failed write. A good one leaves
// `status` as it was.
hid_t check_write_id(hid_t id) {
    if (id < 0) check_write(-1);
    return id;
}

// Accepts the -1 of an object that was never opened, so callers can close everything on one path.
// A failing closer changes `status` only and does not mark the file.
void close_quietly(hid_t id, herr_t (*closer)(hid_t)) {
    if (id >= 0) hdf5_state().status = closer(id);
}

// Starts the library (again after a close shut it down) without its error printing: every
// failure is reported by this layer.
void start_library() {
    hdf5_state().status = H5open();
    // Needed at each start: shutting the library down discards this setting, and the next start
    // would print errors again.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

// A blank-padded fixed-length string type of `size` characters (at least one).
hid_t text_type(std::size_t size) {
    // The predefined type cannot be changed, so a copy is sized; the caller closes it. The library
    // refuses a size of zero.
    const hid_t t = H5Tcopy(H5T_FORTRAN_S1);
    H5Tset_size(t, std::max<std::size_t>(size, 1));
    return t;
}

// A negative answer (the query itself failed) counts as absent.
bool attribute_exists(hid_t loc, const std::string& name) {
    return H5Aexists_by_name(loc, ".", name.c_str(), H5P_DEFAULT) > 0;
}

// Creates a dataset of `rank` dimensions and writes all of `buf` into it.
void write_dataset(hid_t loc, std::string_view name, int rank, const hsize_t* dims, hid_t file_type,
                   hid_t mem_type, const void* buf) {
    const std::string n(name);
    // If the space or the dataset cannot be created, for instance because the name is taken, the
    // file is marked and the write is skipped; the closers pass over the negative identifiers.
    const hid_t space = check_write_id(H5Screate_simple(rank, dims, nullptr));
    const hid_t ds = check_write_id(H5Dcreate2(loc, n.c_str(), file_type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    static const double none = 0.0;  // the library wants a buffer also for zero elements
    if (ds >= 0) check_write(H5Dwrite(ds, mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, buf ? buf : &none));
    close_quietly(ds, H5Dclose);
    close_quietly(space, H5Sclose);
}

template <class T>
void write_matrix(hid_t loc, std::string_view name, const Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>& data,
                  hid_t file_type, hid_t mem_type) {
    // For a 2 x 3 array the buffer becomes A(0,0), A(0,1), A(0,2), A(1,0), A(1,1), A(1,2); Eigen's
    // own storage would start A(0,0), A(1,0).
    const RowMajor<T> rows = data;  // [r][c] in the library's order
    const hsize_t dims[2] = {static_cast<hsize_t>(data.rows()), static_cast<hsize_t>(data.cols())};
    write_dataset(loc, name, 2, dims, file_type, mem_type, rows.data());
}

// Dimensions of an existing dataset as rows and columns; empty when it is missing.
struct open_dataset {
    // Stays -1 both when the name is missing and when the object cannot be opened as a dataset;
    // users test this before reading `rows` and `cols`.
    hid_t ds = -1;
    hsize_t rows = 0, cols = 0;
    explicit open_dataset(hid_t loc, std::string_view name) {
        if (!h5_exists(loc, name)) return;
        const std::string n(name);
        ds = H5Dopen2(loc, n.c_str(), H5P_DEFAULT);
        if (ds < 0) return;
        const hid_t space = H5Dget_space(ds);
        hsize_t dims[H5S_MAX_RANK] = {};
        const int rank = H5Sget_simple_extent_dims(space, dims, nullptr);
        // A scalar counts as 1 x 1 and a vector of n as n x 1. Further dimensions are folded into
        // the columns: [2][3][4] gives 2 rows and 12 columns, which keeps rows * cols equal to the
        // number of elements.
        rows = rank >= 1 ? dims[0] : 1;
        cols = rank >= 2 ? dims[1] : 1;
        for (int k = 2; k < rank; ++k) cols *= dims[k];
        H5Sclose(space);
    }
    ~open_dataset() { close_quietly(ds, H5Dclose); }
    // The destructor closes `ds`, so a copy would close the same identifier twice.
    open_dataset(const open_dataset&) = delete;
    open_dataset& operator=(const open_dataset&) = delete;
};

template <class T>
Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> read_matrix(hid_t loc, std::string_view name, hid_t mem_type,
                                                             const Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>& fallback) {
    // The library converts from the stored number type to `mem_type` while reading, so T need not
    // match the file. T and `mem_type` must describe the same type, as the buffer is sized by T.
    open_dataset d(loc, name);
    if (d.ds < 0) return fallback;
    RowMajor<T> rows(static_cast<Eigen::Index>(d.rows), static_cast<Eigen::Index>(d.cols));
    // An empty dataset gives an empty matrix of its own shape, not the fallback.
    if (rows.size() > 0) hdf5_state().status = H5Dread(d.ds, mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, rows.data());
    return rows;
}

// Does not return: the exception leaves the calling query, so the code after the check can rely on
// an open dataset.
void missing_dataset(std::string_view name) {
    core::stdout_msg("Dataset ", name, " does not exist");
    throw StopRun{1, ""};
}

// Texts of a string value of `size` characters each, read with the stored type (fixed or
// variable length).
std::vector<std::string> read_texts(hid_t obj, hid_t file_type, std::size_t count, bool attribute) {
    std::vector<std::string> out;
    // Variable-length texts arrive as one pointer each, allocated by the library; they are copied
    // and then released with the library's own H5free_memory. A null pointer or a failed read
    // gives an empty text.
    if (H5Tis_variable_str(file_type) > 0) {
        const hid_t mem = H5Tcopy(H5T_C_S1);
        H5Tset_size(mem, H5T_VARIABLE);
        std::vector<char*> ptrs(count, nullptr);
        const herr_t st = attribute ? H5Aread(obj, mem, ptrs.data())
                                    : H5Dread(obj, mem, H5S_ALL, H5S_ALL, H5P_DEFAULT, ptrs.data());
        hdf5_state().status = st;
        for (char* p : ptrs) {
            out.emplace_back(st >= 0 && p ? p : "");
            if (p) H5free_memory(p);
        }
        H5Tclose(mem);
        return out;
    }
    const std::size_t size = H5Tget_size(file_type);
    const hid_t mem = text_type(size);
    // All texts share one buffer without separators: with 3 texts of size 8 it holds 24 characters
    // and the third starts at 16. Padding blanks are kept in the results. `count` must equal the
    // number of stored elements, because the read fills them all.
    std::string buf(count * size, ' ');
    const herr_t st = attribute ? H5Aread(obj, mem, buf.data())
                                : H5Dread(obj, mem, H5S_ALL, H5S_ALL, H5P_DEFAULT, buf.data());
    hdf5_state().status = st;
    for (std::size_t k = 0; k < count; ++k) out.push_back(buf.substr(k * size, size));
    H5Tclose(mem);
    return out;
}

// Reads a numeric attribute of any shape into `mem_type`; its first element.
template <class T>
bool read_first(hid_t loc, std::string_view name, hid_t mem_type, T& value) {
    // `value` is assigned only when true is returned.
    const std::string n(name);
    if (!attribute_exists(loc, n)) return false;
    const hid_t attr = H5Aopen(loc, n.c_str(), H5P_DEFAULT);
    if (attr < 0) return false;
    const hid_t space = H5Aget_space(attr);
    const hssize_t count = H5Sget_simple_extent_npoints(space);
    // The read delivers every element of the attribute, so the buffer must hold them all although
    // only the first is used: an attribute of shape [5] needs 5 places. At least one place is kept
    // for an attribute without elements.
    std::vector<T> values(static_cast<std::size_t>(std::max<hssize_t>(count, 1)));
    const herr_t st = H5Aread(attr, mem_type, values.data());
    hdf5_state().status = st;
    H5Sclose(space);
    H5Aclose(attr);
    if (st < 0 || count < 1) return false;
    value = values[0];
    return true;
}

}  // namespace

// Built on first use and shared by every operation. One failure mark is enough because only one
// file is open at a time.
Hdf5State& hdf5_state() {
    static Hdf5State state;
    return state;
}

void reset_hdf5_state() { hdf5_state() = Hdf5State{}; }

hid_t H5_CREATE_FILE(std::string_view name) {
    start_library();
    Hdf5State& s = hdf5_state();
    // The name as the caller gave it, not the resolved path, is what a failure report at close
    // shows.
    s.file_name = std::string(name);
    // A failure left from an earlier file must not be blamed on this one.
    s.write_failed = false;
    const std::string path = platform::resolve_path(name);
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (file < 0) {
        s.status = -1;
        core::file_write_failed(name);
    }
    return file;
}

hid_t H5_OPEN_FILE(std::string_view name) {
    start_library();
    Hdf5State& s = hdf5_state();
    s.file_name = std::string(name);
    s.write_failed = false;
    const std::string path = platform::resolve_path(name);
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    // Only the status tells of the failure here; unlike in H5_CREATE_FILE, nothing is reported.
    if (file < 0) s.status = -1;
    return file;
}

void H5_CLOSE_FILE(hid_t file) {
    Hdf5State& s = hdf5_state();
    // With a negative identifier there is nothing to close or report, but the library that the
    // failed create or open started is still shut down.
    if (file >= 0) {
        s.status = H5Fclose(file);
        if (s.status < 0 || s.write_failed) core::file_write_failed(s.file_name);
    }
    s.write_failed = false;
    // Ends every identifier still held, so groups must be closed before the file and no identifier
    // may be used afterwards.
    s.status = H5close();
}

hid_t H5_CREATE_GROUP(hid_t loc, std::string_view name) {
    const std::string n(name);
    // Creating a group that exists already fails and therefore marks the file as incomplete.
    return check_write_id(H5Gcreate2(loc, n.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
}

hid_t H5_OPEN_GROUP(hid_t loc, std::string_view name) {
    const std::string n(name);
    const hid_t g = H5Gopen2(loc, n.c_str(), H5P_DEFAULT);
    // A group that cannot be opened is not a failed write: the file is not marked, and the caller
    // must test the identifier.
    hdf5_state().status = g < 0 ? -1 : 0;
    return g;
}

void H5_CLOSE_GROUP(hid_t group) { close_quietly(group, H5Gclose); }

void H5_WRITE_STR_ATT(hid_t loc, std::string_view name, std::string_view value) {
    const std::string n(name);
    if (attribute_exists(loc, n)) return;
    // An empty value is stored as one blank, since a text type needs at least one character; it
    // reads back as " ".
    const std::string buf = value.empty() ? std::string(1, ' ') : std::string(value);
    const hid_t type = text_type(buf.size());
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t attr = check_write_id(H5Acreate2(loc, n.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT));
    if (attr >= 0) check_write(H5Awrite(attr, type, buf.data()));
    close_quietly(attr, H5Aclose);
    close_quietly(space, H5Sclose);
    close_quietly(type, H5Tclose);
}

std::string H5_READ_STR_ATT(hid_t loc, std::string_view name, std::string_view fallback) {
    const std::string n(name);
    if (!attribute_exists(loc, n)) return std::string(fallback);
    const hid_t attr = H5Aopen(loc, n.c_str(), H5P_DEFAULT);
    if (attr < 0) return std::string(fallback);
    const hid_t type = H5Aget_type(attr);
    std::string out;
    // An attribute that exists but is not text gives an empty string, not the fallback.
    if (H5Tget_class(type) == H5T_STRING) {
        const std::vector<std::string> texts = read_texts(attr, type, 1, true);
        if (!texts.empty()) out = texts[0];
    }
    H5Tclose(type);
    H5Aclose(attr);
    return out;
}

void H5_WRITE_INT_ATT(hid_t loc, std::string_view name, int value) {
    const std::string n(name);
    hid_t attr = -1;
    hid_t space = -1;
    // An existing attribute keeps its stored type and shape, and only its value is replaced.
    // `space` then stays -1 and its close is skipped.
    if (attribute_exists(loc, n)) {
        attr = check_write_id(H5Aopen(loc, n.c_str(), H5P_DEFAULT));
    } else {
        space = H5Screate(H5S_SCALAR);
        attr = check_write_id(H5Acreate2(loc, n.c_str(), H5T_NATIVE_INT, space, H5P_DEFAULT, H5P_DEFAULT));
    }
    if (attr >= 0) check_write(H5Awrite(attr, H5T_NATIVE_INT, &value));
    close_quietly(attr, H5Aclose);
    close_quietly(space, H5Sclose);
}

int H5_READ_INT_ATT(hid_t loc, std::string_view name, int fallback) {
    int value = fallback;
    // The fallback also serves when the attribute exists but cannot be read as an integer or has
    // no elements.
    return read_first(loc, name, H5T_NATIVE_INT, value) ? value : fallback;
}

void H5_WRITE_DOUBLE_ATT(hid_t loc, std::string_view name, double value) {
    const std::string n(name);
    if (attribute_exists(loc, n)) return;
    // Stored with shape [1] and not as a scalar; read_first accepts both.
    const hsize_t one = 1;
    const hid_t space = H5Screate_simple(1, &one, nullptr);
    const hid_t attr = check_write_id(H5Acreate2(loc, n.c_str(), H5T_NATIVE_DOUBLE, space, H5P_DEFAULT, H5P_DEFAULT));
    if (attr >= 0) check_write(H5Awrite(attr, H5T_NATIVE_DOUBLE, &value));
    close_quietly(attr, H5Aclose);
    close_quietly(space, H5Sclose);
}

double H5_READ_DOUBLE_ATT(hid_t loc, std::string_view name, std::optional<double> fallback) {
    double value = 0.0;
    if (read_first(loc, name, H5T_NATIVE_DOUBLE, value)) return value;
    return fallback.value_or(std::numeric_limits<double>::max());
}

bool h5_exists(hid_t loc, std::string_view name) {
    // Each group on the path must exist before the next link can be asked for.
    std::size_t pos = 0;
    // The library's link query fails when a group in the middle of the path is missing, so growing
    // prefixes are tested. For "block0000/data" the first pass asks for "block0000" and the
    // second, finding no further slash, for the whole path. A leading slash gives an empty prefix,
    // which is skipped; an empty name does not exist.
    while (true) {
        const std::size_t slash = name.find('/', pos);
        const std::string prefix(name.substr(0, slash));
        if (!prefix.empty() && H5Lexists(loc, prefix.c_str(), H5P_DEFAULT) <= 0) return false;
        if (slash == std::string_view::npos) return !prefix.empty();
        pos = slash + 1;
    }
}

std::pair<int, int> H5_GET_DS_SIZE(hid_t loc, std::string_view name) {
    open_dataset d(loc, name);
    // A name that exists but cannot be opened as a dataset ends here too.
    if (d.ds < 0) missing_dataset(name);
    return {static_cast<int>(d.rows), static_cast<int>(d.cols)};
}

ds_dtype H5_GET_DS_DTYPE(hid_t loc, std::string_view name) {
    open_dataset d(loc, name);
    if (d.ds < 0) missing_dataset(name);
    const hid_t type = H5Dget_type(d.ds);
    ds_dtype out;
    // Signedness is not returned: 16-bit signed and unsigned integers both give H5T_INTEGER with
    // 16.
    out.type_class = static_cast<int>(H5Tget_class(type));
    out.precision = static_cast<int>(H5Tget_precision(type));
    H5Tclose(type);
    return out;
}

void H5_WRITE_INT_DS(hid_t loc, std::string_view name, const Eigen::MatrixXi& data, hid_t file_type) {
    // The library clips values outside the range of `file_type`: for a 16-bit unsigned type 70000
    // is stored as 65535 and -1 as 0.
    write_matrix<int>(loc, name, data, file_type >= 0 ? file_type : H5T_NATIVE_INT, H5T_NATIVE_INT);
}

void H5_WRITE_REAL_DS(hid_t loc, std::string_view name, const Eigen::MatrixXf& data) {
    write_matrix<float>(loc, name, data, H5T_NATIVE_FLOAT, H5T_NATIVE_FLOAT);
}

void H5_WRITE_DOUBLE_DS(hid_t loc, std::string_view name, const Eigen::MatrixXd& data) {
    write_matrix<double>(loc, name, data, H5T_NATIVE_DOUBLE, H5T_NATIVE_DOUBLE);
}

void H5_WRITE_DOUBLE_1D_DS(hid_t loc, std::string_view name, const Eigen::VectorXd& data) {
    const hsize_t n = static_cast<hsize_t>(data.size());
    // A vector is contiguous in either order, so it is written without a temporary copy.
    write_dataset(loc, name, 1, &n, H5T_NATIVE_DOUBLE, H5T_NATIVE_DOUBLE, data.data());
}

void H5_WRITE_REAL_1D_DS(hid_t loc, std::string_view name, const Eigen::VectorXf& data) {
    const hsize_t n = static_cast<hsize_t>(data.size());
    // The differing file and memory types make the library widen each value during the write.
    write_dataset(loc, name, 1, &n, H5T_NATIVE_DOUBLE, H5T_NATIVE_FLOAT, data.data());
}

void H5_WRITE_STR_DS(hid_t loc, std::string_view name, const std::vector<std::string>& texts, std::size_t width) {
    width = std::max<std::size_t>(width, 1);
    std::string buf(texts.size() * width, ' ');
    for (std::size_t k = 0; k < texts.size(); ++k) {
        // Both lengths are equal, so the buffer keeps its size and the blanks already in it do the
        // padding. With width 4, "ab" and "abcdef" become "ab  abcd".
        buf.replace(k * width, std::min(width, texts[k].size()), texts[k], 0, std::min(width, texts[k].size()));
    }
    const hid_t type = text_type(width);
    const hsize_t n = texts.size();
    write_dataset(loc, name, 1, &n, type, type, buf.data());
    H5Tclose(type);
}

Eigen::MatrixXi H5_READ_INT_DS(hid_t loc, std::string_view name, const Eigen::MatrixXi& fallback) {
    return read_matrix<int>(loc, name, H5T_NATIVE_INT, fallback);
}

Eigen::MatrixXf H5_READ_REAL_DS(hid_t loc, std::string_view name, const Eigen::MatrixXf& fallback) {
    return read_matrix<float>(loc, name, H5T_NATIVE_FLOAT, fallback);
}

Eigen::MatrixXd H5_READ_DOUBLE_DS(hid_t loc, std::string_view name, const Eigen::MatrixXd& fallback) {
    return read_matrix<double>(loc, name, H5T_NATIVE_DOUBLE, fallback);
}

Eigen::VectorXf H5_READ_REAL_1D_DS(hid_t loc, std::string_view name, const Eigen::VectorXf& fallback) {
    // Tested here because read_matrix would need its fallback as a matrix, not a vector.
    if (!h5_exists(loc, name)) return fallback;
    const Eigen::MatrixXf m = read_matrix<float>(loc, name, H5T_NATIVE_FLOAT, {});
    // Flattens row by row, in stored order: a [2][3] dataset gives row 0 and then row 1. For a
    // one-dimensional dataset, read as n x 1, the order is unchanged.
    return m.reshaped<Eigen::RowMajor>();
}

Eigen::VectorXd H5_READ_DOUBLE_1D_DS(hid_t loc, std::string_view name, const Eigen::VectorXd& fallback) {
    if (!h5_exists(loc, name)) return fallback;
    const Eigen::MatrixXd m = read_matrix<double>(loc, name, H5T_NATIVE_DOUBLE, {});
    // The returned vector is a copy, so it does not depend on the local matrix.
    return m.reshaped<Eigen::RowMajor>();
}

std::vector<std::string> H5_READ_STR_DS(hid_t loc, std::string_view name) {
    open_dataset d(loc, name);
    if (d.ds < 0) return {};
    const hid_t type = H5Dget_type(d.ds);
    std::vector<std::string> out;
    // A dataset of numbers gives an empty list, as a missing one does. A dataset with several
    // dimensions gives its texts in one list, row by row.
    if (H5Tget_class(type) == H5T_STRING) out = read_texts(d.ds, type, static_cast<std::size_t>(d.rows * d.cols), false);
    H5Tclose(type);
    return out;
}

}  // namespace ardvane::results
