// The two builds of the wake-deficit library as the program loads them: one entry each, and the
// same files from either, from one call to the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "dravik_fixture.hpp"
#include "platform/dynlib.hpp"

namespace {

using entry_fn = void (*)();

// The result files of one call of `entry` of `library` in a scratch folder holding the
// program's input files: three sources at 2, 5 and 10 radii.
std::map<std::string, std::string> run(const char* library, const char* entry, int calls = 1) {
    plugin_test::ScratchDir dir;
    plugin_test::InDir in(dir.dir());
    dravik_test::Parameters p;
    p.positions = {2.0, 5.0, 10.0};
    dir.write("wake-vel-inparam.dat", dravik_test::parameter_text(p));
    dir.write("deficit.dat", dravik_test::deficit_text(dravik_test::gaussian_radii(), dravik_test::gaussian));
    std::map<std::string, std::string> files;
    for (int k = 0; k < calls; ++k) {
        const ardvane::platform::dll_handle lib = ardvane::platform::LOADDLL(library);
        EXPECT_NE(lib, nullptr) << ardvane::platform::dll_error();
        const auto proc = ardvane::platform::load_procedure<entry_fn>(lib, entry);
        EXPECT_NE(proc, nullptr);
        if (!proc) return files;
        plugin_test::CapturedStdout quiet;  // the table's echo
        proc();
        ardvane::platform::CLOSEDLL(lib);
        for (const char* name : {"u-deriv-r.dat", "u-deriv-r.dat1", "u-deriv-r.dat2", "u-deriv-r.dat3",
                                 "u-func-x.dat", "average-u.dat"}) {
            const std::string text = plugin_test::file_text(dir.path(name));
            if (k > 0) {
                EXPECT_EQ(text, files[name]) << name << " differs at call " << k + 1;
            }
            files[name] = text;
        }
    }
    return files;
}

}  // namespace

TEST(DravikExports, OneEntryEach) {
    EXPECT_EQ(plugin_test::exported_symbols(DRAVIK_18_SO), std::set<std::string>{"dravik_18"});
    EXPECT_EQ(plugin_test::exported_symbols(DRAVIK_17_SO), std::set<std::string>{"DRAVIK_17"});
}

// Three sources give three profile files of 500 rows of r/R, u/U and du/dr at the grid radii;
// a second call in the same process writes the same files, and so does the older build.
TEST(DravikExports, SameFilesFromEitherBuildAndEveryCall) {
    const auto files = run(DRAVIK_18_SO, "dravik_18", 2);
    for (const char* name : {"u-deriv-r.dat1", "u-deriv-r.dat2", "u-deriv-r.dat3"}) {
        EXPECT_EQ(files.at(name).substr(0, 12), "#       500\n");
        const auto rows = dravik_test::numbers(files.at(name));
        ASSERT_EQ(rows.size(), 501u) << name;
        for (std::size_t j = 1; j < rows.size(); ++j) {
            ASSERT_EQ(rows[j].size(), 3u);
            EXPECT_NEAR(rows[j][0], 0.01 * double(j - 1), 1e-12);
            EXPECT_GT(rows[j][1], 0.0);
            EXPECT_LE(rows[j][1], 1.0 + 1e-12);
        }
    }
    // The wake recovers downstream: the centre-line velocity grows from one position to the next.
    const double u2 = dravik_test::numbers(files.at("u-deriv-r.dat1"))[1][1];
    const double u5 = dravik_test::numbers(files.at("u-deriv-r.dat2"))[1][1];
    const double u10 = dravik_test::numbers(files.at("u-deriv-r.dat3"))[1][1];
    EXPECT_LT(0.7, u2);
    EXPECT_LT(u2, u5);
    EXPECT_LT(u5, u10);
    EXPECT_LT(u10, 1.0);
    EXPECT_EQ(run(DRAVIK_17_SO, "DRAVIK_17"), files);
}

// A run that cannot start (no parameter file) ends the process with code 1, its line on the
// console, and no result file.
TEST(DravikExports, RefusalEndsTheProcess) {
    plugin_test::ScratchDir dir;
    plugin_test::InDir in(dir.dir());
    const ardvane::platform::dll_handle lib = ardvane::platform::LOADDLL(DRAVIK_18_SO);
    ASSERT_NE(lib, nullptr);
    const auto proc = ardvane::platform::load_procedure<entry_fn>(lib, "dravik_18");
    ASSERT_NE(proc, nullptr);
    EXPECT_EXIT(proc(), ::testing::ExitedWithCode(1), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path("u-deriv-r.dat")));
}
