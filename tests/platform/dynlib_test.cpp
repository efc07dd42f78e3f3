#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dynlib.hpp"

using namespace ardvane::platform;

namespace {
using answer_fn = int (*)();
const std::string plugin_dir = TESTPLUG_DIR;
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

TEST(DynLib, FailuresGiveNullWithoutSearchingEverything) {
    EXPECT_EQ(LOADDLL(plugin_dir + "/missing.dll"), nullptr);
    EXPECT_FALSE(dll_error().empty());
    EXPECT_EQ(LOADDLL("   "), nullptr);
    // A null handle must not fall through to a search of every loaded object.
    EXPECT_EQ(LOADSYMBOL(nullptr, "printf"), nullptr);
    EXPECT_EQ(CLOSEDLL(nullptr), 0);
}

TEST(DynLib, RunningProgramHandleFindsLoadedProcedures) {
    dll_handle self = running_program_handle();
    ASSERT_NE(self, nullptr);
    EXPECT_NE(LOADSYMBOL(self, "printf"), nullptr);
}
