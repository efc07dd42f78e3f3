#pragma once
// Models read, initialised and (when asked) simulated inside the test process, in a scratch
// folder of their own, for the eigenanalysis tests; and small model texts they share.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/command_file_fixture.hpp"
#include "core/messages.hpp"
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
    // Links the test libraries msdplug.so and tieplug.so into the scratch folder.
    void link_plugins() const {
        std::filesystem::create_symlink(MSDPLUG, dir.dir() / "msdplug.so");
        std::filesystem::create_symlink(TIEPLUG, dir.dir() / "tieplug.so");
    }
    // Reads and initialises the command file text `vrc`; runs its time loop when asked.
    void start(const std::string& vrc, bool simulate = false) {
        ardvane::testing::InDir in(dir.dir());
        dir.write("model.vrc", vrc);
        core::READINPUT("model.vrc");
        core::INITIALIZE();
        if (simulate) core::SIMULATE();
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
inline std::string base(const std::string& name) {
    return "begin orientation; begin base; mbdy " + name + "; inipos 0 0 0; mbdy_eulerang 0 0 0; end base; end orientation;\n";
}

}  // namespace eigen_test
