// The system eigenanalysis in runs of the program: requested in the structure block, run at
// the end of the step that reaches its time, and without effect on the simulation that goes on.
#include <gtest/gtest.h>

#include <string>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

// The cantilever of the validation models with its time_stop replaced and `extra` commands
// added at the head of its structure block, written as `name` into the run's folder.
void write_cantilever(ModelRun& run, const std::string& name, const std::string& time_stop,
                      const std::string& extra) {
    std::string vrc = run.text("free_response.vrc");
    vrc.replace(vrc.find("time_stop 3.0;"), 14, "time_stop " + time_stop + ";");
    vrc.replace(vrc.find("logfile ./log/free_response.log;"), 32, "logfile ./log/" + name + ".log;");
    vrc.replace(vrc.find("filename ./res/free_response;"), 29, "filename ./res/" + name + ";");
    const std::string head = "begin new_vrc_structure;";
    vrc.insert(vrc.find(head) + head.size(), "\n  " + extra);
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

// An analysis after step 10 leaves the simulation as it was: the results of the run equal
// those of the run without it.
TEST(SystemEigenanalysisRun, LeavesTheSimulationAsItWas) {
    ModelRun run("validation_cantilever");
    write_cantilever(run, "plain", "0.06", "");
    write_cantilever(run, "analysed", "0.06", "system_eigenanalysis ./eig/report.dat 1 20 0.02;");
    const ResultFile plain = run.run_and_read("plain.vrc", "res/plain");
    const ResultFile analysed = run.run_and_read("analysed.vrc", "res/analysed");
    EXPECT_EQ(plain.rows.size(), 30u);
    expect_same_results(plain, analysed);
    EXPECT_NE(run.text("log/analysed.log").find("Eigenanalysis performed on entire structure"), std::string::npos);
}
