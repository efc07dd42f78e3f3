#include <gtest/gtest.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dynlib.hpp"

using namespace ardvane::platform;

namespace {
using answer_fn = int (*)();
const std::string plugin_dir = TESTPLUG_DIR;

// The file a library was loaded from, as the system's loader names it.
std::string loaded_file(dll_handle h) {
    link_map* map = nullptr;
    return h && dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 ? map->l_name : "";
}
}  // namespace

TEST(DynLib, DllNameFallsBackToSoWithWindowsSeparators) {
    std::string name = plugin_dir + "/TestPlug.DLL";  // case folded differently, Windows suffix
    for (char& c : name) c = (c == '/') ? '\\' : c;
    dll_handle h = LOADDLL(name);
    ASSERT_NE(h, nullptr) << dll_error();
    auto f = load_procedure<answer_fn>(h, "testplug_answer   ");  // trailing blanks dropped
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f(), 42);
    EXPECT_EQ(LOADSYMBOL(h, "TESTPLUG_ANSWER"), nullptr);  // procedure names keep their case
    EXPECT_EQ(LOADSYMBOL(h, "no_such_procedure"), nullptr);
    EXPECT_NE(CLOSEDLL(h), 0);
}

TEST(DynLib, BareNameIsFoundInTheCurrentFolder) {
    const auto start = std::filesystem::current_path();
    std::filesystem::current_path(plugin_dir);
    dll_handle h = LOADDLL("testplug.dll");
    std::filesystem::current_path(start);
    ASSERT_NE(h, nullptr) << dll_error();
    EXPECT_NE(LOADSYMBOL(h, "testplug_answer"), nullptr);
    CLOSEDLL(h);
}

// A bare name is looked for in the current folder, then in the folders of LD_LIBRARY_PATH,
// then beside the running program. The system's loader reads LD_LIBRARY_PATH when a program
// starts, so those cases run in a child of this test program, in a folder of their own.
TEST(DynLib, BareNameIsFoundInTheCurrentFolderThenOnTheLibraryPathThenBesideTheProgram) {
    namespace fs = std::filesystem;
    if (const char* expect = std::getenv("DYNLIB_TEST_EXPECT")) {  // the child
        dll_handle h = LOADDLL(std::string(std::getenv("DYNLIB_TEST_NAME")) + ".dll");
        ASSERT_NE(h, nullptr) << dll_error();
        EXPECT_EQ(loaded_file(h), expect);
        EXPECT_NE(LOADSYMBOL(h, "testplug_answer"), nullptr);
        CLOSEDLL(h);
        return;
    }
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const std::string name = "dynlib_order_" + std::to_string(::getpid());
    const fs::path dir = fs::temp_directory_path() / name, run = dir / "run", path = dir / "path";
    const fs::path beside = exe.parent_path() / (name + ".so");
    fs::create_directories(run);
    fs::create_directories(path);
    const fs::path whole = fs::path(plugin_dir) / "testplug.so";
    fs::copy_file(whole, beside, fs::copy_options::overwrite_existing);
    // Runs this test in a child that expects the library from `expect`: empty when it passed,
    // otherwise the child's output.
    const auto child = [&](const std::string& library_path, const std::string& expect) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const fs::path log = dir / "child.log";
        const std::string command = "cd '" + run.string() + "' && DYNLIB_TEST_NAME=" + name + " DYNLIB_TEST_EXPECT='" +
                                    expect + "' LD_LIBRARY_PATH='" + library_path + "' '" + exe.string() +
                                    "' --gtest_filter=" + test->test_suite_name() + "." + test->name() + " > '" +
                                    log.string() + "' 2>&1";
        if (std::system(command.c_str()) == 0) return std::string();
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    const auto start = fs::current_path();
    fs::current_path(run);
    dll_handle h = LOADDLL(name + ".dll");
    fs::current_path(start);
    ASSERT_NE(h, nullptr) << dll_error();
    EXPECT_EQ(loaded_file(h), beside.string());
    CLOSEDLL(h);

    EXPECT_EQ(child("/nowhere:" + path.string(), beside.string()), "") << "not on the path";
    fs::copy_file(whole, path / (name + ".so"));
    EXPECT_EQ(child("/nowhere:" + path.string(), (path / (name + ".so")).string()), "") << "on the path";
    fs::copy_file(whole, run / (name + ".so"));
    EXPECT_EQ(child(path.string(), "./" + name + ".so"), "") << "in the current folder";

    fs::remove(beside);
    fs::remove_all(dir);
}

TEST(DynLib, FailuresGiveNullWithoutSearchingEverything) {
    EXPECT_EQ(LOADDLL(plugin_dir + "/missing.dll"), nullptr);
    EXPECT_FALSE(dll_error().empty());
    EXPECT_EQ(LOADDLL("   "), nullptr);
    // A null handle must not fall through to a search of every loaded object.
    EXPECT_EQ(LOADSYMBOL(nullptr, "printf"), nullptr);
    EXPECT_EQ(CLOSEDLL(nullptr), 0);
}

// Damaged library files are refused with a reason before the system's loader maps them: a
// copy cut anywhere (a segment beyond the end of the file would be a bus error at the first
// touch), a text file, and an ELF file that is not a shared library.
TEST(DynLib, DamagedFilesAreRefusedBeforeLoading) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("dynlib_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path whole = fs::path(plugin_dir) / "testplug.so";
    const auto size = fs::file_size(whole);
    const fs::path cut = dir / "cut.so";
    for (const auto keep : {std::uintmax_t{0}, std::uintmax_t{10}, std::uintmax_t{64}, std::uintmax_t{200}, size / 4,
                            size / 2, size - 4096, size - 1}) {
        fs::copy_file(whole, cut, fs::copy_options::overwrite_existing);
        fs::resize_file(cut, keep);
        dll_handle h = LOADDLL(cut.string());
        // A cut in the section headers at the end leaves a loadable library.
        if (h) {
            EXPECT_GT(keep, size / 2) << keep;
            CLOSEDLL(h);
            continue;
        }
        EXPECT_NE(dll_error().find(cut.string()), std::string::npos) << keep << ": " << dll_error();
    }
    fs::resize_file(cut, size / 2);
    EXPECT_EQ(LOADDLL(cut.string()), nullptr);
    EXPECT_NE(dll_error().find("cut short"), std::string::npos) << dll_error();

    const fs::path text = dir / "text.so";
    std::FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("not a library\n", f);
    std::fclose(f);
    EXPECT_EQ(LOADDLL(text.string()), nullptr);
    EXPECT_EQ(dll_error(), text.string() + ": not an ELF file");

    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(LOADDLL(exe), nullptr);  // a program, not a library
    EXPECT_FALSE(dll_error().empty());
    fs::remove_all(dir);
}

TEST(DynLib, RunningProgramHandleFindsLoadedProcedures) {
    dll_handle self = running_program_handle();
    ASSERT_NE(self, nullptr);
    EXPECT_NE(LOADSYMBOL(self, "printf"), nullptr);
}
