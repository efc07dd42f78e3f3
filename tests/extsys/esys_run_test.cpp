// External systems in whole runs of the program: the procedures the program exports for
// plug-ins, the exit calls at the end of a run, and esys sensors in a result file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "esys_fixture.hpp"

using namespace esys_test;

namespace {

std::string simulation_block(const std::string& extra = "") {
    return "begin simulation; time_stop 0.05; " + extra +
           "begin newmark; deltat 0.01; end newmark; end simulation;\n";
}

std::string structure_block() {
    return "begin new_vrc_structure;\n"
           "begin ext_sys; name one; dll ./esysplug.so; module alpha; end ext_sys;\n"
           "begin ext_sys; name two; dll ./esysplug.so; module beta; end ext_sys;\n"
           "end new_vrc_structure;\n";
}

std::string output_block() { return "begin output; filename ./res; general time; esys one; end output;\n"; }

std::size_t line_of(const std::string& out, const std::string& text) { return out.find(text); }

}  // namespace

// With the simulation block first, init already sees the time step; during the run the
// step is that of the structure. Without a hydro block the water answers are zero. exit
// runs once per system, in array order, after the last step. The esys sensor of a system
// with three output values gives three channels holding this step's values.
TEST(EsysRun, CallbacksExitAndSensors) {
    PlugDir plugs;
    plugs.dir.write("a.vrc", one_per_line(simulation_block() + structure_block() + output_block() + "exit;\n"));
    const RunResult r = run_program(plugs.dir, "a.vrc");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(line_of(r.out, "esysplug init alpha 1 dt 0.01\n"), std::string::npos) << r.out;
    EXPECT_NE(line_of(r.out, "esysplug init beta 2 dt 0.01\n"), std::string::npos) << r.out;
    EXPECT_NE(line_of(r.out, "esysplug run dt 0.01\n"), std::string::npos) << r.out;
    EXPECT_NE(line_of(r.out, "esysplug water 0 0 0 0 0 0 0 0\n"), std::string::npos) << r.out;
    const std::size_t last_step = line_of(r.out, "Global time = 0.05");
    const std::size_t exit1 = line_of(r.out, "esysplug exit 1\n"), exit2 = line_of(r.out, "esysplug exit 2\n");
    ASSERT_NE(exit1, std::string::npos) << r.out;
    ASSERT_NE(exit2, std::string::npos) << r.out;
    EXPECT_LT(last_step, exit1);
    EXPECT_LT(exit1, exit2);
    EXPECT_EQ(r.out.find("esysplug exit", exit2 + 1), std::string::npos);

    const std::string sel = ardvane::testing::file_text(plugs.dir.path("res.sel"));
    for (int k = 1; k <= 3; ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "ESYS one SENSOR %12d   N/A", k);
        EXPECT_NE(sel.find(line), std::string::npos) << sel;
    }
    std::ifstream dat(plugs.dir.path("res.dat"));
    int rows = 0;
    for (double t, a, b, c; dat >> t >> a >> b >> c; ++rows) {
        EXPECT_NEAR(a, t, 1e-9);  // the output procedure ran at this step's time
        EXPECT_EQ(b, 1.0);        // the instance of system one
        EXPECT_EQ(c, 42.0);
    }
    EXPECT_EQ(rows, 5);
}

// With the structure first, init runs before any time step is known.
TEST(EsysRun, TimestepBeforeTheSimulationBlock) {
    PlugDir plugs;
    plugs.dir.write("a.vrc", one_per_line(structure_block() + simulation_block() + "exit;\n"));
    const RunResult r = run_program(plugs.dir, "a.vrc");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(line_of(r.out, "esysplug init alpha 1 dt 0\n"), std::string::npos) << r.out;
    EXPECT_NE(line_of(r.out, "esysplug run dt 0.01\n"), std::string::npos) << r.out;
}

// A run stopped on the iteration limit calls no exit.
TEST(EsysRun, NoExitAfterAStop) {
    PlugDir plugs;
    plugs.dir.write("a.vrc", one_per_line(simulation_block("convergence_limits 1e-300 1e-300 1e-300; max_iterations 2; ") +
                                 structure_block() + "exit;\n"));
    const RunResult r = run_program(plugs.dir, "a.vrc");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("Maximum iterations exceeded"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("esysplug exit"), std::string::npos) << r.out;
}

// A missing required procedure stops the run with code 1 before init.
TEST(EsysRun, MissingResidualStops) {
    PlugDir plugs;
    plugs.dir.write("a.vrc", one_per_line(simulation_block() +
                                 "begin new_vrc_structure; begin ext_sys; name one; dll ./esysplug.so; "
                                 "residual nothere; end ext_sys; end new_vrc_structure; exit;\n"));
    const RunResult r = run_program(plugs.dir, "a.vrc");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("Procedure RESIDUAL could not be loaded (ESYS_INITIALISE) nothere"), std::string::npos);
    EXPECT_EQ(r.out.find("esysplug init"), std::string::npos) << r.out;
}

// The program's dynamic symbol table holds the three procedures as defined code.
TEST(EsysRun, ProgramExportsTheCallbacks) {
    std::string table;
    std::FILE* pipe = ::popen("nm -D --defined-only '" ARDVANE_EXE "' 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) table.append(buffer, n);
    ::pclose(pipe);
    for (const char* name : {" T get_timestep\n", " T get_water_surface\n", " T get_water_vel_acc\n"})
        EXPECT_NE(table.find(name), std::string::npos) << name;
}

// The animation file carries the visual values of a system that has them: the name of its
// visual procedure, its header values (mode 2, once) and its values in every frame (mode 1).
TEST(EsysRun, VisualValuesInTheAnimationFile) {
    PlugDir plugs;
    plugs.dir.write("a.vrc", one_per_line(simulation_block("animation ./a.ani; ") + structure_block() + "exit;\n"));
    const RunResult r = run_program(plugs.dir, "a.vrc");
    ASSERT_EQ(r.code, 0) << r.out;
    std::ifstream in(plugs.dir.path("a.ani"), std::ios::binary);
    auto get_int = [&] { int32_t v = 0; in.read(reinterpret_cast<char*>(&v), 4); return v; };
    auto get_real = [&] { double v = 0; in.read(reinterpret_cast<char*>(&v), 8); return v; };
    EXPECT_EQ(get_real(), 0.01);
    EXPECT_EQ(get_int(), 0);  // no elements
    EXPECT_EQ(get_int(), 4);
    EXPECT_EQ(get_int(), 0);  // no bodies
    char tag[5];
    in.read(tag, 5);
    EXPECT_EQ(std::string(tag, 5), std::string("ESYS\0", 5));
    EXPECT_EQ(get_int(), 1);  // system two (beta) only
    std::string name(13, ' ');
    in.read(name.data(), 13);
    EXPECT_EQ(name, std::string("beta_visual\0\n", 13));
    EXPECT_EQ(get_int(), 1);
    EXPECT_EQ(get_real(), 7.0);
    EXPECT_EQ(get_int(), 2);
    // Frame 0 and one frame per step: the system's number and the count of visual calls
    // (the header call was the first).
    for (int frame = 0; frame <= 5; ++frame) {
        EXPECT_EQ(get_real(), 2.0) << frame;
        EXPECT_EQ(get_real(), frame + 2.0) << frame;
    }
    EXPECT_TRUE(in.good());
    in.get();
    EXPECT_TRUE(in.eof());
}
