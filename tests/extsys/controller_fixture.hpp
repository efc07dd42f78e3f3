#pragma once
// Controller libraries read from a `dll` block and driven step by step as the time loop
// drives them, without a structure: the sensors are `general` signals of the time.
// The test libraries are copied into the test's folder, so that each test loads a fresh
// instance (counts from zero) and the command file names them by a plain relative path.
#include <filesystem>
#include <string>
#include <utility>

#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "core/stop.hpp"
#include "extsys/dll_control.hpp"
#include "platform/dynlib.hpp"

namespace controller_test {

using namespace ardvane;
using ardvane::testing::CapturedMessages;
using ardvane::testing::InDir;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using ardvane::testing::one_per_line;

// A library loaded by the test itself, to read back what the host did with it.
struct Plug {
    platform::dll_handle lib = nullptr;
    template <class R, class... A>
    R call(const char* name, A... a) const {
        return platform::load_procedure<R (*)(A...)>(lib, name)(a...);
    }
};

struct Controllers {
    ScratchDir dir;
    CapturedMessages messages;
    double dt;
    Plug ctrl, ard;
    StopRun stopped{-1, ""};  // the stop the input made; code -1: none

    // Reads `block` (a whole `dll` block, one command per ";") with time step dt and stop
    // time T.
    explicit Controllers(const std::string& block, double dt_ = 0.02, double T = 1.0) : dt(dt_) {
        unload_libraries();  // those of a fixture still alive, unloaded without messages
        extsys::reset_dll_state();
        core::reset_output_driver_state();
        core::reset_output_lists();
        core::reset_global_vars();
        std::filesystem::copy_file(CTRLPLUG, dir.dir() / "ctrlplug.so");
        std::filesystem::copy_file(ARDPLUG, dir.dir() / "ardplug.so");
        ctrl.lib = platform::LOADDLL((dir.dir() / "ctrlplug.so").string());
        ard.lib = platform::LOADDLL((dir.dir() / "ardplug.so").string());
        core::global_vars().GLOBAL_DELTAT = dt;
        core::init_output(T, dt);
        InDir in(dir.dir());
        OpenCommandFile cf(dir.write("ctrl.vrc", one_per_line(block) + "exit ;\n"));
        cf.next();  // begin dll
        try {
            extsys::DLL_INPUT(cf.mf);
        } catch (const StopRun& s) {
            stopped = s;
        }
    }
    static void unload_libraries() {
        for (auto& d : extsys::dll_state().TYPE2_DLLS) platform::CLOSEDLL(std::exchange(d.handle, nullptr));
        for (auto& d : extsys::dll_state().ARDVANE_DLLS) platform::CLOSEDLL(std::exchange(d.handle, nullptr));
    }
    // The libraries are unloaded, so that the next test's copies load afresh.
    ~Controllers() {
        extsys::CALL_DLL_CLOSE_ALL();
        platform::CLOSEDLL(ctrl.lib);
        platform::CLOSEDLL(ard.lib);
    }
    void init() {
        InDir in(dir.dir());
        extsys::CALL_DLL_INIT_ALL();
    }
    // Time step n with `iterations` Newton iterations.
    void step(int n, int iterations = 1) {
        core::global_vars().GLOBAL_TIME = n * dt;
        for (int k = 0; k < iterations; ++k) extsys::CALL_DLL_ALL(k == 0);
    }
    core::dll_info_type& entry(int i) { return extsys::dll_state().DLL_INFO[static_cast<std::size_t>(i - 1)]; }
    extsys::type2_update_type& type2(int i) { return *entry(i).TYPE2_DLL->UPDATE; }
    extsys::ardvane_dll_type& ardvane(int i) { return *entry(i).ARDVANE_DLL; }
};

// A type2_dll sub-block of the test library: `body` holds its own commands (arraysizes,
// output, actions ...); the init vector gives the library's behaviour (see ctrlplug.c).
inline std::string type2_block(const std::string& body, const std::string& config = "0 1 1 0 0 0") {
    std::string init = "arraysizes_init 6 1 ; begin init ;";
    std::string word;
    int k = 0;
    for (std::size_t i = 0; i <= config.size(); ++i) {
        if (i == config.size() || config[i] == ' ') {
            if (!word.empty()) init += " constant " + std::to_string(++k) + " " + word + " ;";
            word.clear();
        } else {
            word.push_back(config[i]);
        }
    }
    return "begin type2_dll ; filename ./ctrlplug.so ; dll_subroutine_init init ; dll_subroutine_update update ; " +
           init + " end init ; " + body + " end type2_dll ;";
}

}  // namespace controller_test
