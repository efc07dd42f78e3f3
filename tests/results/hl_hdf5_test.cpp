/*
 * Writes small HDF5 files into a scratch folder through the H5_ functions and checks what comes
 * back. Values are first read by the same functions, then, once the file is closed, by H5Reader,
 * which calls the HDF5 library directly; an error made alike in writing and reading would cancel
 * out in the first check but show in the second. Failed writes raise no exception but add to the
 * write_failures counter, so the tests check that counter after closing the file.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/command_file_fixture.hpp"
#include "core/stop.hpp"
#include "results/hdf5_reader.hpp"
#include "results/hl_hdf5.hpp"

using namespace ardvane;
using namespace ardvane::results;
using namespace ardvane::testing;

// Arrays are column-major in the program and [rows][columns] in the file, as a row-major
// reader expects; every element type keeps its stored type.
TEST(Hdf5Layer, DatasetsReadBackByRowsAndColumns) {
    ScratchDir dir;
    CapturedMessages messages;
    const std::string name = dir.path("layer.hdf5");
    Eigen::MatrixXd a(3, 2);
    // The stream fills the matrix row by row although Eigen stores it by columns, as 11, 21, 31,
    // 12, 22, 32. With unequal sides and distinct values, a transposed write changes both the
    // dimensions and the order.
    a << 11, 12, 21, 22, 31, 32;
    Eigen::MatrixXi codes(2, 3);
    // 65534 and 65535 exceed the signed 16-bit range, so a signed conversion on the way would
    // bring them back as -2 and -1.
    codes << 0, 1, 65534, 65535, 7, 300;
    Eigen::VectorXd line(4);
    line << 1.5, -2, 3, 1e300;

    const hid_t file = H5_CREATE_FILE(name);
    ASSERT_GE(file, 0);
    const hid_t g = H5_CREATE_GROUP(file, "g");
    H5_WRITE_DOUBLE_DS(g, "a", a);
    H5_WRITE_REAL_DS(g, "f", a.cast<float>());
    H5_WRITE_INT_DS(g, "codes", codes, H5T_STD_U16LE);
    H5_WRITE_INT_DS(g, "ints", codes);
    H5_WRITE_DOUBLE_1D_DS(file, "line", line);
    // The first three values leave out 1e300, which is beyond single precision and would not
    // survive the cast.
    H5_WRITE_REAL_1D_DS(file, "line32", line.head(3).cast<float>());
    // The width of 5 pads "ab" with three blanks and cuts "abcdefg" to "abcde".
    H5_WRITE_STR_DS(file, "texts", {"ab", "abcdefg", ""}, 5);
    EXPECT_EQ(H5_GET_DS_SIZE(g, "a"), std::make_pair(3, 2));
    EXPECT_EQ(H5_GET_DS_SIZE(file, "g/codes"), std::make_pair(2, 3));
    const ds_dtype t = H5_GET_DS_DTYPE(g, "codes");
    EXPECT_EQ(t.type_class, H5T_INTEGER);
    EXPECT_EQ(t.precision, 16);
    EXPECT_EQ(H5_GET_DS_DTYPE(g, "f").precision, 32);
    EXPECT_EQ(H5_READ_DOUBLE_DS(g, "a"), a);
    EXPECT_EQ(H5_READ_INT_DS(g, "codes"), codes);
    EXPECT_EQ(H5_READ_DOUBLE_1D_DS(file, "line"), line);
    EXPECT_EQ(H5_READ_STR_DS(file, "texts"), (std::vector<std::string>{"ab   ", "abcde", "     "}));
    // With a default argument a missing dataset is no error: the default comes back unchanged.
    EXPECT_EQ(H5_READ_DOUBLE_DS(g, "missing", a), a);
    // The group goes first, since HDF5 by default keeps a file open as long as an object in it is
    // open.
    H5_CLOSE_GROUP(g);
    H5_CLOSE_FILE(file);
    EXPECT_EQ(core::message_state().write_failures, 0);

    H5Reader r(name);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.dims("g/a"), (std::vector<hsize_t>{3, 2}));
    EXPECT_EQ(r.doubles("g/a"), (std::vector<double>{11, 12, 21, 22, 31, 32}));
    EXPECT_TRUE(r.stored_as("g/a", H5T_IEEE_F64LE));
    EXPECT_TRUE(r.stored_as("g/f", H5T_IEEE_F32LE));
    EXPECT_EQ(r.doubles("g/f"), (std::vector<double>{11, 12, 21, 22, 31, 32}));
    EXPECT_TRUE(r.stored_as("g/codes", H5T_STD_U16LE));
    EXPECT_EQ(r.values<unsigned short>("g/codes", H5T_NATIVE_USHORT),
              (std::vector<unsigned short>{0, 1, 65534, 65535, 7, 300}));
    EXPECT_TRUE(r.stored_as("g/ints", H5T_NATIVE_INT));
    EXPECT_EQ(r.dims("line"), (std::vector<hsize_t>{4}));
    EXPECT_EQ(r.doubles("line"), (std::vector<double>{1.5, -2, 3, 1e300}));
    // Unlike the two-dimensional g/f, this single-precision input is expected as double in the
    // file.
    EXPECT_TRUE(r.stored_as("line32", H5T_NATIVE_DOUBLE));
    EXPECT_EQ(r.texts("texts"), (std::vector<std::string>{"ab   ", "abcde", "     "}));
}

// Integer attributes are counters updated in place; text and double attributes keep their
// first value; missing attributes give the defaults.
TEST(Hdf5Layer, Attributes) {
    ScratchDir dir;
    CapturedMessages messages;
    const std::string name = dir.path("att.hdf5");
    const hid_t file = H5_CREATE_FILE(name);
    H5_WRITE_INT_ATT(file, "count", 1);
    H5_WRITE_INT_ATT(file, "count", 2);
    // The two trailing blanks belong to the value and must come back untrimmed, giving a stored
    // size of 7.
    H5_WRITE_STR_ATT(file, "text", "first  ");
    H5_WRITE_STR_ATT(file, "text", "second");
    H5_WRITE_STR_ATT(file, "empty", "");
    H5_WRITE_DOUBLE_ATT(file, "x", 0.25);
    H5_WRITE_DOUBLE_ATT(file, "x", 9.0);
    EXPECT_EQ(H5_READ_INT_ATT(file, "count", -1), 2);
    EXPECT_EQ(H5_READ_INT_ATT(file, "none", -1), -1);
    EXPECT_EQ(H5_READ_STR_ATT(file, "text"), "first  ");
    EXPECT_EQ(H5_READ_STR_ATT(file, "none"), "");
    EXPECT_EQ(H5_READ_STR_ATT(file, "none", "dflt"), "dflt");
    EXPECT_EQ(H5_READ_DOUBLE_ATT(file, "x"), 0.25);
    EXPECT_EQ(H5_READ_DOUBLE_ATT(file, "none", 3.0), 3.0);
    // Without a default argument, a missing double attribute reads as the largest double.
    EXPECT_EQ(H5_READ_DOUBLE_ATT(file, "none"), std::numeric_limits<double>::max());
    H5_CLOSE_FILE(file);
    EXPECT_EQ(core::message_state().write_failures, 0);

    H5Reader r(name);
    EXPECT_EQ(r.attr_int("/", "count"), 2);
    bool space_padded = false;
    EXPECT_EQ(r.attr_text("/", "text", &space_padded), "first  ");
    EXPECT_TRUE(space_padded);
    EXPECT_EQ(r.attr_double("/", "x"), 0.25);
}

// Asking for the size or type of a missing dataset reports its path as given and throws StopRun
// with code 1.
TEST(Hdf5Layer, MissingDatasetStopsTheRun) {
    ScratchDir dir;
    CapturedMessages messages;
    const hid_t file = H5_CREATE_FILE(dir.path("m.hdf5"));
    // Each query has its own pass and try block, so the first throw cannot skip the second query.
    for (int k = 0; k < 2; ++k) {
        try {
            if (k == 0) H5_GET_DS_SIZE(file, "nothing/here");
            if (k == 1) H5_GET_DS_DTYPE(file, "nothing");
            ADD_FAILURE() << k;
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
        }
    }
    H5_CLOSE_FILE(file);
    EXPECT_EQ(messages.out, (std::vector<std::string>{"Dataset nothing/here does not exist", "Dataset nothing does not exist"}));
}

// A file that cannot be created, or a write that fails, is reported once by name and
// counted, so that the run ends with code 1.
TEST(Hdf5Layer, FailuresReportTheFile) {
    ScratchDir dir;
    CapturedMessages messages;
    const std::string lost = dir.path("no_such_folder/x.hdf5");
    const hid_t file = H5_CREATE_FILE(lost);
    EXPECT_LT(file, 0);
    // The negative id of the failed creation is passed on as a caller would do; writing and
    // closing with it must add neither a failure nor a message.
    H5_WRITE_INT_ATT(file, "n", 1);
    H5_CLOSE_FILE(file);
    EXPECT_EQ(core::message_state().write_failures, 1);
    EXPECT_EQ(messages.count(lost), 1);

    const std::string name = dir.path("twice.hdf5");
    const hid_t f2 = H5_CREATE_FILE(name);
    H5_WRITE_DOUBLE_1D_DS(f2, "d", Eigen::VectorXd::Ones(2));
    // HDF5 refuses a second dataset of the same name, which raises the running count from 1 to 2.
    H5_WRITE_DOUBLE_1D_DS(f2, "d", Eigen::VectorXd::Ones(2));
    H5_CLOSE_FILE(f2);
    EXPECT_EQ(core::message_state().write_failures, 2);
    EXPECT_EQ(messages.count(name), 1);
    // Failing to open a file for reading gives a negative id but is not counted as a write
    // failure.
    EXPECT_LT(H5_OPEN_FILE(dir.path("none.hdf5")), 0);
    H5_CLOSE_FILE(-1);
    EXPECT_EQ(core::message_state().write_failures, 2);
}
