/*
 * Checks a time series format kept in HDF5 files, from the encoding of single columns up to whole
 * files. GTSDF_SAVE starts a file with block0000, GTSDF_APPEND adds the next numbered block and
 * raises the root attribute "no_blocks", and GTSDF_LOAD joins the blocks into one time vector and
 * one matrix. What was stored is mostly examined through H5Reader, so an error shared by writer
 * and loader would still show. Tests that touch files work in a ScratchDir and create
 * CapturedMessages before the first call, because refusals are judged by their exact message text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/command_file_fixture.hpp"
#include "core/stop.hpp"
#include "results/gtsdf.hpp"
#include "results/hdf5_reader.hpp"

using namespace ardvane;
using namespace ardvane::results;
using namespace ardvane::testing;

namespace {

// NaN compares unequal even to itself, so checks of values read back have to use std::isnan.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// A file of the format made with the library's C interface, for the checks of the reader side.
void make_file(const std::string& name, const char* type, bool with_blocks) {
    // H5F_ACC_TRUNC replaces an existing file of that name.
    const hid_t f = H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t scalar = H5Screate(H5S_SCALAR);
    const hid_t t = H5Tcopy(H5T_C_S1);
    // The length is that of the text without its terminating null, so the attribute holds exactly
    // the characters of `type`.
    H5Tset_size(t, std::strlen(type));
    const hid_t a = H5Acreate2(f, "type", t, scalar, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(a, t, type);
    H5Aclose(a);
    if (with_blocks) {
        // A count of 0 with no groups describes an empty but valid file; the first append then
        // raises it to 1.
        const int zero = 0;
        const hid_t n = H5Acreate2(f, "no_blocks", H5T_NATIVE_INT, scalar, H5P_DEFAULT, H5P_DEFAULT);
        H5Awrite(n, H5T_NATIVE_INT, &zero);
        H5Aclose(n);
    }
    H5Tclose(t);
    H5Sclose(scalar);
    // HDF5 by default keeps a file open while objects in it are open, so the attributes are closed
    // before this call. Otherwise the file could still be held when the tested code opens it.
    H5Fclose(f);
}

}  // namespace

// Four digits are the minimum width, not a limit: 42 is padded to 0042, while 10000 simply takes a
// fifth digit.
TEST(Gtsdf, BlockNames) {
    EXPECT_EQ(gtsdf_block_name(0), "block0000");
    EXPECT_EQ(gtsdf_block_name(42), "block0042");
    EXPECT_EQ(gtsdf_block_name(9999), "block9999");
    EXPECT_EQ(gtsdf_block_name(10000), "block10000");
}

// Codes 0..65534 span each column's finite range; values that are not finite get 65535 and
// take no part in gain and offset; a constant column has gain 0 and codes 0.
TEST(Gtsdf, SixteenBitCodes) {
    Eigen::MatrixXd data(3, 5);
    data.col(0) << 1, 2, 3;
    data.col(1) << 1, NaN, 3;
    data.col(2) << -4, -4, -4;
    data.col(3) << inf, 2, 4;
    data.col(4) << NaN, -inf, NaN;
    Eigen::MatrixXi codes;
    Eigen::VectorXd gains, offsets;
    gtsdf_encode(data, codes, gains, offsets);
    // Code = (value - offset) / gain. With minimum 1 and range 2 the gain is 2/65534, so the value
    // 2 gives 1 / (2/65534) = 32767, the middle code.
    EXPECT_EQ(codes.col(0), Eigen::Vector3i(0, 32767, 65534));
    EXPECT_EQ(codes.col(1), Eigen::Vector3i(0, 65535, 65534));
    EXPECT_EQ(codes.col(2), Eigen::Vector3i(0, 0, 0));
    EXPECT_EQ(codes.col(3), Eigen::Vector3i(65535, 0, 65534));
    EXPECT_EQ(codes.col(4), Eigen::Vector3i(65535, 65535, 65535));
    // Only four offsets are compared: the last column has no finite value, and its offset is left
    // open here while its gain must be 0.
    EXPECT_EQ(offsets.head(4), Eigen::Vector4d(1, 1, -4, 2));
    EXPECT_EQ(gains.head(4), Eigen::Vector4d(2.0 / 65534, 2.0 / 65534, 0, 2.0 / 65534));
    EXPECT_EQ(gains(4), 0.0);
    EXPECT_EQ(data(2, 0), 2.0);  // shifted by the offset in place
}

// A file of 16-bit blocks read back with the library alone and with the format's reader.
TEST(Gtsdf, SaveAppendAndLoad) {
    ScratchDir dir;
    CapturedMessages messages;
    const std::string name = dir.path("codes.hdf5");
    Eigen::MatrixXd first(3, 2);
    // Eigen's comma input fills row by row, so the columns are 1, 2, 3 and 10, NaN, 30.
    first << 1, 10, 2, NaN, 3, 30;
    gtsdf_info_type info;
    info.name = "run ";
    info.attribute_names = {"a", "bb"};
    // Names are padded with blanks to this width, so "a" is stored and loaded as "a" plus three
    // blanks.
    info.name_width = 4;
    gtsdf_block_options opt;
    opt.time_step = 0.5;
    opt.time_start = 2.0;
    ASSERT_TRUE(GTSDF_SAVE(name, &first, info, opt));
    Eigen::MatrixXd second(2, 2);
    second << 5, 5, 6, 7;
    Eigen::VectorXd t(2);
    t << 0.0, 4.0;
    gtsdf_block_options opt2;
    // Explicit times replace the fixed step and count from time_start: 10 + 0 and 10 + 4 give the
    // rows at 10 and 14. No "time_step" attribute is stored for such a block.
    opt2.time = &t;
    opt2.time_start = 10.0;
    ASSERT_TRUE(GTSDF_APPEND(name, second, opt2));
    {
        // The inner scope ends the reader's life before GTSDF_LOAD opens the same file.
        H5Reader r(name);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.attr_text("/", "type"), "General time series data format");
        EXPECT_EQ(r.attr_int("/", "no_blocks"), 2);
        EXPECT_EQ(r.attr_text("/", "name"), "run ");
        EXPECT_EQ(r.texts("attribute_names"), (std::vector<std::string>{"a   ", "bb  "}));
        EXPECT_FALSE(r.exists("attribute_units"));
        // With dtype left at its default, three rows still become 16-bit codes; an explicit dtype
        // of 2 would store so few rows in single precision.
        EXPECT_TRUE(r.stored_as("block0000/data", H5T_STD_U16LE));
        EXPECT_EQ(r.dims("block0000/data"), (std::vector<hsize_t>{3, 2}));
        // The values come row by row: (0, 0), (32767, 65535), (65534, 65534). The NaN in the
        // second column is the 65535.
        EXPECT_EQ(r.values<unsigned short>("block0000/data", H5T_NATIVE_USHORT),
                  (std::vector<unsigned short>{0, 0, 32767, 65535, 65534, 65534}));
        EXPECT_EQ(r.doubles("block0000/offsets"), (std::vector<double>{1, 10}));
        EXPECT_EQ(r.doubles("block0000/gains"), (std::vector<double>{2.0 / 65534, 20.0 / 65534}));
        EXPECT_EQ(r.attr_double("block0000", "time_step"), 0.5);
        EXPECT_TRUE(r.stored_as("block0001/data", H5T_STD_U16LE));
        EXPECT_EQ(r.dims("block0001/time"), (std::vector<hsize_t>{2, 1}));
        EXPECT_FALSE(r.has_attribute("block0001", "time_step"));
    }
    Eigen::VectorXd time;
    Eigen::MatrixXd values;
    gtsdf_info_type back;
    GTSDF_LOAD(name, time, values, &back);
    ASSERT_EQ(values.rows(), 5);
    EXPECT_EQ(time, (Eigen::VectorXd(5) << 2.0, 2.5, 3.0, 10.0, 14.0).finished());
    const double expected[5][2] = {{1, 10}, {2, NaN}, {3, 30}, {5, 5}, {6, 7}};
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 2; ++j) {
            if (std::isnan(expected[i][j])) {
                EXPECT_TRUE(std::isnan(values(i, j)));
            } else {
                // The finite values are the minimum, maximum or exact middle of their column
                // within a block, so they fall on whole codes and only rounding remains. A value
                // between two codes could be off by half a gain, about 1.5e-4 for the range 10 to
                // 30.
                EXPECT_NEAR(values(i, j), expected[i][j], 1e-9) << i << " " << j;
            }
        }
    }
    EXPECT_EQ(back.name, "run ");
    EXPECT_EQ(back.description, "");
    EXPECT_EQ(back.attribute_names, (std::vector<std::string>{"a   ", "bb  "}));
    EXPECT_TRUE(back.attribute_units.empty());
    EXPECT_EQ(core::message_state().write_failures, 0);
}

// The first block fixes the storage of the file: 12 rows or fewer with DTYPE 2 are single
// precision, also in every later block; DTYPE 8 is double; other codes store no "data".
TEST(Gtsdf, StorageChosenByTheFirstBlock) {
    ScratchDir dir;
    CapturedMessages messages;
    struct Case {
        int dtype;
        int rows;
        hid_t stored;
    };
    // 12 and 13 rows lie on either side of the limit for dtype 2. A stored type of -1 marks the
    // case in which no "data" is expected.
    const Case cases[] = {{2, 12, H5T_IEEE_F32LE}, {2, 13, H5T_STD_U16LE}, {4, 20, H5T_IEEE_F32LE},
                          {8, 3, H5T_IEEE_F64LE}, {7, 3, -1}};
    for (const Case& c : cases) {
        const std::string name = dir.path("s" + std::to_string(c.dtype) + "_" + std::to_string(c.rows) + ".hdf5");
        Eigen::MatrixXd data = Eigen::MatrixXd::Random(c.rows, 2);
        gtsdf_block_options opt;
        opt.dtype = c.dtype;
        GTSDF_SAVE(name, &data, {}, opt);
        // Forty rows are above the limit of 12, so after the 12-row first block this one shows
        // that the file's storage wins over the block's own row count.
        Eigen::MatrixXd more = Eigen::MatrixXd::Random(40, 2);
        // Without "data" in the first block there is no storage to take over, so nothing is
        // appended and the count stays 1.
        if (c.stored >= 0) GTSDF_APPEND(name, more, opt);
        H5Reader r(name);
        EXPECT_EQ(r.attr_int("/", "no_blocks"), c.stored >= 0 ? 2 : 1);
        if (c.stored < 0) {
            EXPECT_FALSE(r.exists("block0000/data"));
            continue;
        }
        EXPECT_TRUE(r.stored_as("block0000/data", c.stored)) << c.dtype << " " << c.rows;
        EXPECT_TRUE(r.stored_as("block0001/data", c.stored)) << c.dtype << " " << c.rows;
        EXPECT_EQ(r.dims("block0001/data"), (std::vector<hsize_t>{40, 2}));
    }
}

// A file whose first block stores 32-bit integers (written by another program): an appended
// block cannot take its storage, so it is written without data, with the message, and still
// counted.
TEST(Gtsdf, AppendAfterAFirstBlockOfAnotherStorage) {
    ScratchDir dir;
    CapturedMessages messages;
    const std::string name = dir.path("int32.hdf5");
    make_file(name, "General time series data format", true);
    {
        const hid_t f = H5Fopen(name.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        const hid_t g = H5Gcreate2(f, "block0000", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        const hsize_t dims[2] = {2, 1};
        const hid_t space = H5Screate_simple(2, dims, nullptr);
        const int values[2] = {7, 8};
        const hid_t d = H5Dcreate2(g, "data", H5T_NATIVE_INT, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        H5Dwrite(d, H5T_NATIVE_INT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values);
        H5Dclose(d);
        H5Sclose(space);
        H5Gclose(g);
        // The count must match the block made by hand, since the appended block is expected as
        // block0001 beside it.
        const int one = 1;
        const hid_t a = H5Aopen(f, "no_blocks", H5P_DEFAULT);
        H5Awrite(a, H5T_NATIVE_INT, &one);
        H5Aclose(a);
        H5Fclose(f);
    }
    Eigen::MatrixXd more = Eigen::MatrixXd::Ones(3, 1);
    gtsdf_block_options opt;
    opt.time_start = 2.0;
    GTSDF_APPEND(name, more, opt);
    // The message gives the HDF5 type class and the size in bits. The 16-bit codes are integers
    // too, so the class alone would not tell the two storages apart.
    EXPECT_EQ(messages.out, std::vector<std::string>{"Datatype not understood " + std::to_string(H5T_INTEGER) + " 32"});
    H5Reader r(name);
    EXPECT_EQ(r.attr_int("/", "no_blocks"), 2);
    EXPECT_TRUE(r.exists("block0001"));
    EXPECT_FALSE(r.exists("block0001/data"));
}

// The type check ignores case and wants "no_blocks"; a missing file is named.
TEST(Gtsdf, TypeCheck) {
    ScratchDir dir;
    CapturedMessages messages;
    const std::string caps = dir.path("caps.hdf5");
    make_file(caps, "GENERAL TIME SERIES DATA FORMAT", true);
    Eigen::MatrixXd one = Eigen::MatrixXd::Constant(1, 1, 4.0);
    EXPECT_TRUE(GTSDF_APPEND(caps, one));
    {
        H5Reader r(caps);
        EXPECT_EQ(r.attr_int("/", "no_blocks"), 1);
    }
    struct Case {
        std::string file;
        std::string message;
    };
    const std::string no_count = dir.path("no_count.hdf5");
    make_file(no_count, "General time series data format", false);
    const std::string other = dir.path("other.hdf5");
    make_file(other, "Something else", true);
    // A file that is not HDF5 at all is expected to give the same message as one with the wrong
    // "type".
    const std::string text = dir.write("text.hdf5", "not an HDF5 file\n");
    const Case cases[] = {
        {no_count, "HDF5 file must contain an attribute named 'no_blocks'"},
        {other, "HDF5 file must contain a 'type'-attribute with the value 'General time series data format'"},
        {text, "HDF5 file must contain a 'type'-attribute with the value 'General time series data format'"},
        {dir.path("none.hdf5"), "File '" + dir.path("none.hdf5") + "' does not exist"},
    };
    for (const Case& c : cases) {
        // Messages accumulate, so they are cleared to compare each case with its own single
        // message.
        messages.out.clear();
        try {
            GTSDF_APPEND(c.file, one);
            // Reached only if the append returns normally; a refusal must leave through StopRun
            // with code 1.
            ADD_FAILURE() << c.file;
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
        }
        EXPECT_EQ(messages.out, std::vector<std::string>{c.message});
    }
    // Refused files end the run through StopRun and are not counted as write failures.
    EXPECT_EQ(core::message_state().write_failures, 0);
}

// The append of three columns after two goes through without a message; the mismatch is found only
// on loading, where the blocks would have to share one matrix.
TEST(Gtsdf, LoadRefusesBlocksOfDifferentWidths) {
    ScratchDir dir;
    CapturedMessages messages;
    const std::string name = dir.path("w.hdf5");
    Eigen::MatrixXd a = Eigen::MatrixXd::Ones(2, 2);
    Eigen::MatrixXd b = Eigen::MatrixXd::Ones(2, 3);
    gtsdf_block_options opt;
    opt.dtype = 8;
    GTSDF_SAVE(name, &a, {}, opt);
    GTSDF_APPEND(name, b);
    Eigen::VectorXd t;
    Eigen::MatrixXd v;
    EXPECT_THROW(GTSDF_LOAD(name, t, v), StopRun);
    EXPECT_EQ(messages.out, std::vector<std::string>{"The number of attributes differs in the blocks"});
}
