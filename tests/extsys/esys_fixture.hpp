#pragma once
// External systems in tests: the test libraries linked into a scratch folder (so that the
// input names them by a path without capitals or blanks), ext_sys blocks read from text,
// and whole runs of the program.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/command_file_fixture.hpp"
#include "core/stop.hpp"
#include "extsys/esys.hpp"
#include "platform/dynlib.hpp"

namespace esys_test {

using namespace ardvane;
using ardvane::testing::CapturedMessages;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using ardvane::testing::one_per_line;

// A scratch folder holding links to the test libraries esysplug.so, msdplug.so, tieplug.so
// and the controller library ctrlplug.so.
struct PlugDir {
    ScratchDir dir;
    PlugDir() {
        std::filesystem::create_symlink(ESYSPLUG, dir.dir() / "esysplug.so");
        std::filesystem::create_symlink(MSDPLUG, dir.dir() / "msdplug.so");
        std::filesystem::create_symlink(TIEPLUG, dir.dir() / "tieplug.so");
        std::filesystem::create_symlink(CTRLPLUG, dir.dir() / "ctrlplug.so");
    }
    std::string esysplug() const { return dir.path("esysplug.so"); }
    std::string msdplug() const { return dir.path("msdplug.so"); }
};

// Read-back procedures of esysplug.
struct EsysPlug {
    platform::dll_handle lib = platform::LOADDLL(ESYSPLUG);
    template <class F>
    F get(const char* name) const { return platform::load_procedure<F>(lib, name); }
    enum slot { init, initcond, update, residual, visual, output, input, exit };
    int calls(slot s) const { return get<int (*)(int)>("esysplug_calls")(s); }
    int last_len() const { return get<int (*)()>("esysplug_last_len")(); }
    std::string last_text() const { return get<const char* (*)()>("esysplug_last_text")(); }
    std::string prefix(void* inst) const { return get<const char* (*)(void*)>("esysplug_prefix")(inst); }
    int id(void* inst) const { return get<int (*)(void*)>("esysplug_id")(inst); }
    int last_input_count() const { return get<int (*)()>("esysplug_last_input_count")(); }
    double last_input(int i) const { return get<double (*)(int)>("esysplug_last_input")(i); }
};

// Reads one ext_sys block (the lines after its begin line, one command per line, up to and
// including "end ext_sys ;") and binds it, as the structure reader does. `after` is the
// first command after the block, returned in `next_word` to show where reading stopped.
inline extsys::esys_type& read_block(const ScratchDir& dir, const std::string& lines,
                                     std::string* next_word = nullptr) {
    OpenCommandFile cf(dir.write("block.vrc", one_per_line(lines + " next_command ;") + "exit ;\n"));
    extsys::ESYS_READ_BLOCK(cf.mf);
    if (next_word) *next_word = cf.next().word[1];
    return extsys::esys_state().ESYSS.back();
}

// A run of the program in `dir` on the command file `name`: exit code and everything it
// wrote to the console.
struct RunResult {
    int code = -1;
    std::string out;
};
inline RunResult run_program(const ScratchDir& dir, const std::string& name) {
    const std::string command = "cd '" + dir.dir().string() + "' && '" ARDVANE_EXE "' " + name + " 2>&1";
    RunResult r;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int status = pipe ? ::pclose(pipe) : -1;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace esys_test
