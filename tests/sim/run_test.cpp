// Whole runs of small models, from the input command file through the time loop.
#include <gtest/gtest.h>

#include <cmath>

#include "beam/mbe_timoshenko.hpp"
#include "constraint/constraint.hpp"
#include "core/command_file_fixture.hpp"
#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "sim/run_phases.hpp"
#include "sim/time_loop.hpp"
#include "structure_fixture.hpp"
#include "topology/topologi_typesnvars.hpp"

using namespace ardvane;

namespace {

class RunTest : public ardvane::testing::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        reset_run();
        core::message_state().capture_stdout = &stdout_lines;
    }
    void TearDown() override {
        reset_run();
        CoreFixture::TearDown();
    }
    static void reset_run() {
        topology::reset_topology_state();
        beam::reset_mbe_state();
        core::reset_output_driver_state();
        core::reset_output_lists();
    }
    void run(const std::string& vrc) {
        ardvane::testing::InDir in(dir.dir());
        dir.write("model.vrc", vrc);
        core::READINPUT("model.vrc");
        core::INITIALIZE();
        core::SIMULATE();
    }
    ardvane::testing::ScratchDir dir;
    std::vector<std::string> stdout_lines;
};

}  // namespace

// A bar of length L hanging from a clamp under its own weight (gravity along +z), divided
// into two bodies that the topology welds together. Once the algorithmic damping of the
// default Newmark scheme has removed the start-up oscillation, the tip hangs at the static
// elongation m g L^2 / (2 E A), which linear elements give exactly at the nodes, and the
// clamp's multiplier is the weight. Mass-proportional damping speeds up the settling without
// changing the static state.
TEST_F(RunTest, HangingBarSettlesAtItsStaticElongation) {
    const double m = 100.0, E = 2.0e9, A = 0.01, L = 10.0, g = double(9.816f);
    const std::string row = core::cat(" ", m, " 0 0 0.1 0.1 0 0 ", E, " 8e8 1e-4 1e-4 2e-4 0.5 0.5 ", A, " 0 0 0\n");
    dir.write("bar.st", "#1\n$1 2\n0" + row + "10" + row);
    run("begin simulation ;\n time_stop 40 ;\n convergence_limits 1e-6 1e-9 1e-12 ;\n begin newmark ;\n deltat 0.1 ;\n end newmark ;\n"
        "end simulation ;\n"
        "begin new_vrc_structure ;\n"
        " begin main_body ;\n name bar ;\n type timoschenko ;\n nbodies 2 ;\n"
        "  node_distribution c2_def ;\n  damping 20 20 20 0 0 0 ;\n"
        "  begin timoschenko_input ;\n filename bar.st ;\n set 1 1 ;\n end timoschenko_input ;\n"
        "  begin c2_def ;\n nsec 11 ;\n"
        "   sec 1 0 0 0 0 ;\n sec 2 0 0 1 0 ;\n sec 3 0 0 2 0 ;\n sec 4 0 0 3 0 ;\n"
        "   sec 5 0 0 4 0 ;\n sec 6 0 0 5 0 ;\n sec 7 0 0 6 0 ;\n sec 8 0 0 7 0 ;\n"
        "   sec 9 0 0 8 0 ;\n sec 10 0 0 9 0 ;\n sec 11 0 0 10 0 ;\n"
        "  end c2_def ;\n"
        " end main_body ;\n"
        " begin orientation ;\n begin base ;\n body bar ;\n inipos 0 0 0 ;\n"
        "  body_eulerang 0 0 0 ;\n end base ;\n end orientation ;\n"
        " begin constraint ;\n begin fix0 ;\n body bar ;\n end fix0 ;\n end constraint ;\n"
        "end new_vrc_structure ;\n"
        "exit ;\n");
    auto& s = core::structure_state().structure;
    ASSERT_EQ(s.NBODY, 2);
    ASSERT_GE(s.NCSTR, 2);  // the clamp and the weld between the two bodies
    const body::body_type& tip = s.BODY[1];
    // Tip: the frame origin of the second body plus its last node's axial displacement.
    const double z_tip = tip.QALL(2) + 5.0 + tip.QALL(tip.NDOF - 4);
    const double expected = L + m * g * L * L / (2.0 * E * A);
    EXPECT_NEAR(z_tip, expected, 1e-3 * m * g * L * L / (2.0 * E * A));

    // The clamp carries the whole weight m g L.
    const constraint::constraint_type* clamp = nullptr;
    for (const auto& c : s.CSTR)
        if (c.type == 3) clamp = &c;
    ASSERT_NE(clamp, nullptr);
    EXPECT_NEAR(std::abs(clamp->LAMBDA[2]), m * g * L, 1e-4 * m * g * L);
}
