// The system eigenanalysis in runs of the program: requested in the structure block, run at
// the end of the step that reaches its time, and without effect on the simulation that goes on.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

// The cantilever of the validation models with a chain of two masses of the test library
// beside it, its time_stop replaced, `extra` added at the head of its structure block and the
// chain's positions and velocities in its result file, written as `name` into the run's folder.
void write_model(ModelRun& run, const std::string& name, const std::string& time_stop, const std::string& extra) {
    std::string vrc = run.text("free_response.vrc");
    vrc.replace(vrc.find("time_stop 3.0;"), 14, "time_stop " + time_stop + ";");
    vrc.replace(vrc.find("logfile ./log/free_response.log;"), 32, "logfile ./log/" + name + ".log;");
    vrc.replace(vrc.find("filename ./res/free_response;"), 29, "filename ./res/" + name + ";\n  esys chain;");
    const std::string head = "begin new_vrc_structure;";
    vrc.insert(vrc.find(head) + head.size(), "\n  " + extra);
    vrc.insert(vrc.find("  begin constraint;"),
               "  begin ext_sys;\n    name chain;\n    dll ./msdplug.so;\n    ndata 5;\n    data n 2;\n    data m 1;\n"
               "    data k 1;\n    data c 0.1;\n    data x0 0.1 0.2;\n  end ext_sys;\n");
    std::ofstream(run.dir() / (name + ".vrc")) << vrc;
}

void expect_same_results(const ResultFile& a, const ResultFile& b) {
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
        ASSERT_EQ(a.rows[i].size(), b.rows[i].size());
        for (std::size_t j = 0; j < a.rows[i].size(); ++j)
            EXPECT_NEAR(a.rows[i][j], b.rows[i][j], 1e-12 * std::max(1.0, std::abs(a.rows[i][j]))) << i << " " << j;
    }
}

}  // namespace

// An analysis at 1 s leaves the simulation as it was: the results of the run, the structure's
// and the external system's, equal those of the run without it.
TEST(SystemEigenanalysisRun, LeavesTheSimulationAsItWas) {
    ModelRun run("validation_cantilever");
    std::filesystem::create_symlink(MSDPLUG, run.dir() / "msdplug.so");
    write_model(run, "plain", "1.2", "");
    write_model(run, "analysed", "1.2", "system_eigenanalysis ./eig/report.dat 1 4 1.0;");
    const ResultFile plain = run.run_and_read("plain.vrc", "res/plain");
    const ResultFile analysed = run.run_and_read("analysed.vrc", "res/analysed");
    EXPECT_EQ(plain.rows.size(), 600u);
    EXPECT_EQ(plain.nchannels, 8);  // time, the tip position, the chain's two positions and velocities
    expect_same_results(plain, analysed);
    // The log's trace of the steps (time and Newton iterations) is the same too.
    const auto steps = [&](const std::string& log) {
        std::istringstream in(run.text(log));
        std::vector<std::string> trace;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Global time = ", 0) == 0) trace.push_back(line);
        return trace;
    };
    const std::vector<std::string> plain_steps = steps("log/plain.log");
    EXPECT_EQ(plain_steps.size(), 600u);
    EXPECT_EQ(steps("log/analysed.log"), plain_steps);
    EXPECT_NE(run.text("log/analysed.log").find("Eigenanalysis performed on entire structure"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(run.dir() / "eig" / "report.dat"));
}
