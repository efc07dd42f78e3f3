/*
 * Runs the file helpers against real folders and files and compares what they leave on disk,
 * return and report. The fixture enters a private work folder, and its captured messages let a
 * test check the wording as well as the effect. Names are given in the wrong case, with
 * backslashes or trailing blanks, and have to reach the entry that exists on disk. Several tests
 * also confirm that the current folder is unchanged afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "platform/files.hpp"

namespace fs = std::filesystem;
using namespace ardvane;
using namespace ardvane::platform;

namespace {

// Runs each test in a fresh folder <tmp>/work and captures the messages.
class FilesInTempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        start_ = fs::current_path();
        root_ = fs::temp_directory_path() /
                ("ardvane_files_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers from an earlier process with the same id and test name would spoil the checks
        // that something does not exist.
        fs::remove_all(root_);
        fs::create_directories(root_ / "work");
        fs::current_path(root_ / "work");
        // Read back from the system rather than copied from root_, so that links in the temporary
        // path are resolved as in later current_path() results.
        work_ = fs::current_path();
        core::reset_message_state();
        // The capture points into the fixture, so it must not stay in use after the test object is
        // gone.
        core::message_state().capture = &lines_;
    }
    void TearDown() override {
        core::reset_message_state();
        // Leave the folder before deleting it; otherwise the next SetUp would ask for a current
        // folder that no longer exists.
        fs::current_path(start_);
        fs::remove_all(root_);
    }
    static void touch(const fs::path& p) { std::ofstream(p) << "x\n"; }

    fs::path start_, root_, work_;
    std::vector<std::string> lines_;
};

}  // namespace

TEST(Files, UnitsCountFromElevenAndAreNeverReused) {
    // The counter outlives a single test, so only a reset guarantees that 11 comes first.
    reset_files_state();
    int a = 0, b = 0;
    EXPECT_EQ(GETFREEUNIT(a), 11);
    EXPECT_EQ(GETFREEUNIT(b), 12);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 12);
}

TEST_F(FilesInTempFolder, CreateDirsMakesEveryFolderAndKeepsTheCurrentFolder) {
    CREATE_DIRS("out\\a\\b\\result.dat");
    EXPECT_TRUE(fs::is_directory(work_ / "out/a/b"));
    EXPECT_EQ(fs::current_path(), work_);
    // Three folders are made but two messages are expected: the last one, b, is created silently.
    EXPECT_EQ(lines_, (std::vector<std::string>{"Creating file folder out/",
                                                "Creating file folder a/"}));
    // Existing folders: the same messages, no error.
    lines_.clear();
    CREATE_DIRS("out/a/b/other.dat");
    EXPECT_EQ(lines_.size(), 2u);
    // A bare file name creates nothing.
    lines_.clear();
    CREATE_DIRS("result.dat");
    EXPECT_TRUE(lines_.empty());
    EXPECT_FALSE(fs::exists(work_ / "result.dat"));
}

TEST_F(FilesInTempFolder, CreateDirsClimbsWithDotDot) {
    CREATE_DIRS("..\\res\\x.dat");
    EXPECT_TRUE(fs::is_directory(root_ / "res"));
    EXPECT_FALSE(fs::exists(work_ / "res"));
    EXPECT_TRUE(lines_.empty());
    // Two steps up from work lead above root_, so the path comes back down through the root's own
    // name before making up.
    CREATE_DIRS("../../" + root_.filename().string() + "/up/x.dat");
    EXPECT_TRUE(fs::is_directory(root_ / "up"));
    EXPECT_EQ(fs::current_path(), work_);
}

TEST_F(FilesInTempFolder, CreateDirsUsesAnExistingFolderThatDiffersInCase) {
    fs::create_directory(work_ / "Results");
    CREATE_DIRS("results/run1/x.dat");
    EXPECT_TRUE(fs::is_directory(work_ / "Results/run1"));
    EXPECT_FALSE(fs::exists(work_ / "results"));
}

TEST_F(FilesInTempFolder, CreateDirsStopsWhenAFolderCannotBeMade) {
    // A plain file occupies the name, so it can be neither created nor entered as a folder.
    touch(work_ / "blocker");
    try {
        CREATE_DIRS("blocker/sub/x.dat");
        FAIL() << "no stop";
    } catch (const StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
        EXPECT_EQ(stop.message, "*** ERROR *** Not able to create or enter subfolder: " +
                                    (work_ / "blocker").string());
    }
    // The current folder has to be restored on the error path too.
    EXPECT_EQ(fs::current_path(), work_);
}

TEST_F(FilesInTempFolder, ResolvePathFindsFilesWhoseCaseWasFolded) {
    fs::create_directories(work_ / "Data/Blades");
    touch(work_ / "Data/Blades/Blade.AE");
    struct Case {
        const char* given;
        const char* resolved;
    };
    const Case cases[] = {
        {"Data/Blades/Blade.AE", "Data/Blades/Blade.AE"},  // exact
        {"data/blades/blade.ae", "Data/Blades/Blade.AE"},  // folded by the line reader
        {"data\\blades\\blade.ae  ", "Data/Blades/Blade.AE"},  // Windows separators, blanks
        {"./data/blades/new.pc", "./Data/Blades/new.pc"},  // new file in existing folders
        {"missing/Blade.ae", "missing/Blade.ae"},  // nothing to match: kept as written
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_path(c.given), c.resolved) << c.given;
    const std::string abs = (work_ / "data/blades/blade.ae").string();
    EXPECT_EQ(resolve_path(abs), (work_ / "Data/Blades/Blade.AE").string());
    std::FILE* f = open_file("DATA/BLADES/BLADE.AE", "r");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

TEST_F(FilesInTempFolder, ExistenceStatAndDeletion) {
    std::array<int, 12> buf;
    // Filled with a non-zero value so that the zeros expected below prove that a failed MYSTAT
    // clears the buffer.
    buf.fill(7);
    EXPECT_FALSE(FILE_EXISTS("gone.dat"));
    EXPECT_EQ(MYSTAT("gone.dat", buf), 2);
    EXPECT_EQ(buf, (std::array<int, 12>{}));
    EXPECT_EQ(DELETE_FILE("gone.dat"), ENOENT);
    EXPECT_FALSE(FILE_EXISTS(""));

    touch(work_ / "Here.dat");
    EXPECT_TRUE(FILE_EXISTS("here.dat"));
    EXPECT_EQ(MYSTAT("Here.dat ", buf), 0);
    EXPECT_EQ(DELETE_FILE("here.dat"), 0);
    EXPECT_FALSE(fs::exists(work_ / "Here.dat"));
}

TEST_F(FilesInTempFolder, PathSplitting) {
    const std::string w = work_.string();
    EXPECT_EQ(current_folder(), w);
    EXPECT_EQ(GET_PATH("out\\x.dat"), w + "/out/");
    EXPECT_EQ(GET_PATH("x.dat"), w + "/");
    // The folder y does not exist; the .. is worked out on the path text, turning work/../y into y
    // under the root.
    EXPECT_EQ(GET_PATH("../y/x.dat"), root_.string() + "/y/");
    const path_parts p = split_path("out/run.1/res.sel");
    EXPECT_EQ(p.drive, "");
    // The dot in run.1 belongs to a folder, so only the dot in the last name separates an
    // extension.
    EXPECT_EQ(p.folder, w + "/out/run.1/");
    EXPECT_EQ(p.base, "res");
    EXPECT_EQ(p.extension, ".sel");
}
