#pragma once
// The superelement tests run the cantilever of tests/models/superelement inside the test
// process, in a scratch folder of their own, with its text changed per test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "constraint/structure.hpp"
#include "core/command_file_fixture.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "sim/run_phases.hpp"
#include "sim/time_loop.hpp"
#include "superelement/superelement.hpp"
#include "support/run_states.hpp"

namespace superelement_test {

using namespace ardvane;
using ardvane::testing::file_text;
using ardvane::testing::ScratchDir;

// The cantilever's beam: 10 m, EA, k G A, EI_x, EI_y, G K and mass per length of beam.st.
constexpr double L = 10.0, EA = 1e11, KGA = 2e10, EIX = 2e6, EIY = 1e6, GK = 4e5, MASS = 10.0;

class CantileverFixture : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        lines.clear();
        out.clear();
        core::message_state().capture = &lines;
        core::message_state().capture_stdout = &out;
        for (const char* f : {"beam.st", "cantilever.vrc"})
            std::filesystem::copy_file(std::filesystem::path(ARDVANE_TEST_MODELS) / "superelement" / f, dir.dir() / f,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override { reset(); }
    static void reset() {
        core::run_shutdown();
        ardvane::testing::reset_run_states();
        core::reset_message_state();
    }

    // The cantilever's text with each `from` replaced by its `to` (each must be there).
    std::string cantilever(const std::vector<std::pair<std::string, std::string>>& edits = {}) const {
        std::string vrc = file_text(dir.dir() / "cantilever.vrc");
        for (const auto& [from, to] : edits) {
            const auto at = vrc.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) vrc.replace(at, from.size(), to);
        }
        return vrc;
    }
    // Reads and initialises `vrc` in the scratch folder; simulates it.
    void start(const std::string& vrc) {
        ardvane::testing::InDir in(dir.dir());
        dir.write("model.vrc", vrc);
        core::READINPUT("model.vrc");
        core::INITIALIZE();
    }
    void simulate() {
        ardvane::testing::InDir in(dir.dir());
        core::SIMULATE();
    }
    void run(const std::string& vrc) {
        start(vrc);
        simulate();
    }
    // As run, expecting a stop with code 1 whose message holds `text`.
    void expect_stop(const std::string& vrc, const std::string& text) {
        try {
            run(vrc);
            ADD_FAILURE() << "the run must stop: " << text;
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_NE(stop.message.find(text), std::string::npos) << stop.message;
        }
    }
    static superelement::superelement_type& se(int number = 1) {
        return superelement::superelement_state().SUPERELEMENTS[static_cast<std::size_t>(number - 1)];
    }
    bool has_line(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    ScratchDir dir;
    std::vector<std::string> lines, out;  // message and standard-output lines
};

}  // namespace superelement_test
