// The start-state file "Tethrin_init.dat": groups written and read back, the missing file,
// the fresh start of the first write, and broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

#include "plugin_test_support.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/tethrin/initcond_file.hpp"

using namespace ardvane;
using namespace ardvane::tethrin;
using plugin_test::InDir;
using plugin_test::ScratchDir;

namespace {

// A test in a folder of its own, with the library's file state as at load.
class InitcondFile : public ::testing::Test {
protected:
    ScratchDir dir;
    InDir in{dir.dir()};
    void SetUp() override { reset_initcond_file_state(); }
    void TearDown() override { reset_initcond_file_state(); }
    // The state of a new process (the next run).
    void next_run() { reset_initcond_file_state(); }
};

std::vector<double> values(int n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = std::ldexp(mantissa(gen), exponent(gen));
    v[0] = 0.1;  // no short decimal form
    v[1] = -std::numeric_limits<double>::denorm_min();
    return v;
}

}  // namespace

// Two groups of 33 and 3 values (a mooring line's node positions, a buoy's position) come back
// bit for bit in the next run, in order.
TEST_F(InitcondFile, GroupsRoundTripBitExact) {
    const std::vector<double> line = values(33, 1), buoy = values(3, 2);
    INITCOND_FILE_WRITE(line.data(), 33);
    INITCOND_FILE_WRITE(buoy.data(), 3);

    next_run();
    std::vector<double> line_back(33, 0.0), buoy_back(3, 0.0);
    bool found = false;
    INITCOND_FILE_READ(line_back.data(), 33, found);
    EXPECT_TRUE(found);
    INITCOND_FILE_READ(buoy_back.data(), 3, found);
    EXPECT_EQ(line_back, line);
    EXPECT_EQ(buoy_back, buoy);
}

// No file: found is false on every call, nothing is read and no file is made by reading.
// Later calls do not look again, even when the file has appeared meanwhile.
TEST_F(InitcondFile, MissingFileStaysMissing) {
    double v[3] = {1, 2, 3};
    bool found = true;
    INITCOND_FILE_READ(v, 3, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(v[2], 3.0);
    EXPECT_FALSE(std::filesystem::exists(INITCOND_FILE_NAME));
    dir.write(INITCOND_FILE_NAME, "4 5 6\n");
    INITCOND_FILE_READ(v, 3, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(v[0], 1.0);
}

// The first write of a run starts the file anew (and ends the reading): the groups of the
// previous run are gone. A run that only reads leaves the file as it was.
TEST_F(InitcondFile, FirstWriteStartsTheFileAnewReadingLeavesIt) {
    const std::string old = "1 2 3\n4 5 6\n7 8 9\n";
    dir.write(INITCOND_FILE_NAME, old);
    double v[3];
    bool found = false;
    INITCOND_FILE_READ(v, 3, found);
    INITCOND_FILE_READ(v, 3, found);
    EXPECT_EQ(v[0], 4.0);
    EXPECT_EQ(plugin_test::file_text(dir.path(INITCOND_FILE_NAME)), old);

    const double w[2] = {-1.5, 2.5};
    INITCOND_FILE_WRITE(w, 2);
    EXPECT_THROW(INITCOND_FILE_READ(v, 3, found), plugins::plugin_error);  // reading has ended
    next_run();
    double back[2];
    INITCOND_FILE_READ(back, 2, found);
    EXPECT_EQ(back[0], -1.5);
    EXPECT_EQ(back[1], 2.5);
    EXPECT_THROW(INITCOND_FILE_READ(back, 1, found), plugins::plugin_error);  // one group only
}

// Free format of files written by hand or by older builds: values over several lines, commas,
// exponent letters; whatever follows a group's last value on its line is skipped.
TEST_F(InitcondFile, FreeFormatGroups) {
    dir.write(INITCOND_FILE_NAME, "1.0, 2d0\n 3 99 99\n\n-4.5e1 5 6 7\n");
    double a[3], b[3];
    bool found = false;
    INITCOND_FILE_READ(a, 3, found);
    INITCOND_FILE_READ(b, 3, found);
    EXPECT_EQ(a[1], 2.0);
    EXPECT_EQ(a[2], 3.0);
    EXPECT_EQ(b[0], -45.0);
    EXPECT_EQ(b[2], 6.0);
}

// A group that ends early or holds a word stops with the file and the group named.
TEST_F(InitcondFile, BrokenGroupsStop) {
    struct Case {
        const char* content;
        const char* message;
    };
    const Case cases[] = {
        {"1 2 3\n4 5\n", "*** ERROR *** Tethrin_init.dat, group 2 of 3 values, line 2: a value is missing"},
        {"1 2 3\n4 x 6\n", "*** ERROR *** Tethrin_init.dat, group 2 of 3 values, line 2: cannot read 'x' as the value asked for"},
    };
    for (const Case& c : cases) {
        next_run();
        dir.write(INITCOND_FILE_NAME, c.content);
        double v[3];
        bool found = false;
        INITCOND_FILE_READ(v, 3, found);
        try {
            INITCOND_FILE_READ(v, 3, found);
            ADD_FAILURE() << c.content;
        } catch (const plugins::plugin_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
