#pragma once
// Models read, initialised and (when asked) simulated inside the test process, in a scratch
// folder of their own, for the eigenanalysis tests; and small model texts they share.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "eigen/modalsys.hpp"
#include "sim/run_phases.hpp"
#include "sim/time_loop.hpp"
#include "support/run_states.hpp"

namespace eigen_test {

using namespace ardvane;
using ardvane::testing::one_per_line;
using ardvane::testing::ScratchDir;

class ModelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        core::message_state().capture = &lines;
        core::message_state().capture_stdout = &out;
    }
    void TearDown() override { reset(); }
    static void reset() {
        ardvane::testing::reset_run_states();
        core::reset_message_state();
    }

    // Copies files of tests/models/<folder> into the scratch folder.
    void copy_model_files(const std::string& folder, const std::vector<std::string>& files) const {
        for (const std::string& f : files)
            std::filesystem::copy_file(std::filesystem::path(ARDVANE_TEST_MODELS) / folder / f, dir.dir() / f,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    // Links the test libraries msdplug.so, tieplug.so and esysplug.so into the scratch folder.
    void link_plugins() const {
        std::filesystem::create_symlink(MSDPLUG, dir.dir() / "msdplug.so");
        std::filesystem::create_symlink(TIEPLUG, dir.dir() / "tieplug.so");
        std::filesystem::create_symlink(ESYSPLUG, dir.dir() / "esysplug.so");
    }
    // Runs the program on the command file `name` of the scratch folder: its exit code; its
    // console output in `console`.
    int run_program(const std::string& name) {
        const std::string command = "cd '" + dir.dir().string() + "' && '" ARDVANE_EXE "' " + name + " 2>&1";
        console.clear();
        std::FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[4096];
        std::size_t n;
        while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) console.append(buffer, n);
        const int status = pipe ? ::pclose(pipe) : -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reads and initialises the command file text `vrc`, written as model.vrc into `folder` of
    // the scratch folder; runs its time loop when asked.
    void start(const std::string& vrc, bool simulate = false, const std::string& folder = ".") {
        dir.write(folder + "/model.vrc", vrc);
        ardvane::testing::InDir in(dir.dir() / folder);
        core::ECHO_VERSION();
        try {
            core::READINPUT("model.vrc");
            core::INITIALIZE();
            if (simulate) core::SIMULATE();
        } catch (const StopRun& stop) {
            FAIL() << "the run stopped: " << stop.message;
        }
    }
    // A system record of every body and external system, its matrices built.
    static eigen::modalsys_type whole_system(bool cstr_stiffness = true) {
        eigen::modalsys_type sys;
        sys.CSTR_STIFFNESS = cstr_stiffness;
        eigen::select_whole_model(sys);
        eigen::MODALSYS_DEFSYS(sys);
        return sys;
    }

    ScratchDir dir;
    std::vector<std::string> lines, out;
    std::string console;
};

// Simulation block of one step of dt (the run ends after it).
inline std::string one_step(double dt) {
    return core::cat("begin simulation; time_stop ", dt, "; convergence_limits 1e-6 1e-9 1e-9; begin newmark; deltat ", dt,
                     "; end newmark; end simulation;\n");
}

// A straight rod of set `set` of tube.st (tests/models/validation_cantilever) along the body z
// axis from its origin, `nelem` elements of length/nelem, placed with body axes = global axes.
inline std::string rod(const std::string& name, int set, double length, int nelem, double gravity) {
    return core::cat("begin main_body; name ", name, "; type timoschenko; nbodies 1; node_distribution uniform ",
                     nelem + 1, "; damping 0 0 0 0 0 0; gravity ", gravity,
                     "; begin timoschenko_input; filename ./tube.st; set ", set,
                     " 1; end timoschenko_input; begin c2_def; nsec 2; sec 1 0 0 0 0; sec 2 0 0 ", length,
                     " 0; end c2_def; end main_body;\n");
}
// Bending frequencies of the cantilever of the validation models (10 m of set 2 of tube.st,
// clamped): (beta L)^2 sqrt(EI/m) / (2 pi L^2) [Hz] with EI = 2.1e11 x 1.688115e-6 N m^2 and
// m = 11.714 kg/m.
inline double cantilever_frequency(double betaL) {
    const double EI = 2.1e11 * 1.688115e-6, m = 11.71421361, L = 10.0;
    return betaL * betaL * std::sqrt(EI / m) / (2.0 * M_PI * L * L);
}

// The mode animation files ("mode...") of a folder, by name.
inline std::vector<std::filesystem::path> mode_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(folder))
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().rfind("mode", 0) == 0) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

inline std::string base(const std::string& name) {
    return "begin orientation; begin base; mbdy " + name + "; inipos 0 0 0; mbdy_eulerang 0 0 0; end base; end orientation;\n";
}

}  // namespace eigen_test
