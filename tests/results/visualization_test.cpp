#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "aero/aero.hpp"
#include "body/body.hpp"
#include "constraint/constraint_input.hpp"
#include "sim/output_support.hpp"
#include "extsys/esys.hpp"
#include "results/hdf5_reader.hpp"
#include "results/visualization.hpp"
#include "topology/topologi_typesnvars.hpp"

using namespace ardvane;
using namespace ardvane::testing;

namespace {

std::string padded(const std::string& s, std::size_t width = 256) { return s + std::string(width - s.size(), ' '); }

// Runs the program on a model of tests/models/visualization in a scratch folder; its exit code.
int run_model(const ScratchDir& dir, const std::string& model) {
    for (const char* f : {"motion.vrc", "stopped.vrc", "tube.st"}) {
        std::filesystem::copy_file(std::string(ARDVANE_TEST_MODELS) + "/visualization/" + f, dir.path(f));
    }
    const std::string command = "cd '" + dir.dir().string() + "' && '" + ARDVANE_EXE + "' " + model + " > run.log 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Euler parameters (scalar first) of a turn by `angle` about a unit axis.
Eigen::Vector4d turn(double angle, const Eigen::Vector3d& axis) {
    Eigen::Vector4d e;
    e << std::cos(angle / 2), std::sin(angle / 2) * axis;
    return e;
}

// The parameters of turning first by b, then by a.
Eigen::Vector4d product(const Eigen::Vector4d& a, const Eigen::Vector4d& b) {
    const Eigen::Vector3d va = a.tail<3>(), vb = b.tail<3>();
    Eigen::Vector4d e;
    e << a(0) * b(0) - va.dot(vb), a(0) * vb + b(0) * va + va.cross(vb);
    return e;
}

}  // namespace

// A clamped tower and a shaft of two bodies turned at 1 rad/s about global z by a bearing3,
// three steps of 0.1 s.
TEST(Visualization, StructureAndMotionOfARun) {
    ScratchDir dir;
    ASSERT_EQ(run_model(dir, "motion.vrc"), 0) << dir.path("run.log");
    H5Reader r(dir.path("vis/motion.hdf5"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.attr_double("/", "time_start"), 0.0);
    EXPECT_EQ(r.attr_double("/", "time_step"), 0.1);
    EXPECT_EQ(r.attr_double("/", "time_stop"), 0.3);
    EXPECT_EQ(r.attr_text("/", "ground"), "earth");

    // The two clamps, the weld between the shaft's bodies and the bearing.
    EXPECT_EQ(r.dims("constraints/fix0"), std::vector<hsize_t>{2});
    EXPECT_EQ(r.dims("constraints/fix1"), std::vector<hsize_t>{1});
    EXPECT_FALSE(r.exists("constraints/bearing1"));
    EXPECT_EQ(r.texts("constraints/bearing3"),
              std::vector<std::string>{padded("type=Bearing3,name='shaft_rot',from_mb='stub',from_node=2,to_mb='shaft',"
                                              "to_node=1,vector='0 0 1',omega=1",
                                              1024)});

    // Tower: one body, its drawing profile stretched from 10 to its 50 m, clamped at inipos.
    const std::string tower = "structure/tower/" + padded("tower");
    EXPECT_EQ(r.attr_int("structure/tower", "nbodies"), 1);
    EXPECT_EQ(r.attr_text("structure/tower", "profile_type"), "cylinder");
    EXPECT_EQ(r.doubles("structure/tower/profile_param"), (std::vector<double>{0, 5, 50, 3}));
    EXPECT_EQ(r.attr_int(tower, "id"), 1);
    EXPECT_EQ(r.attr_text(tower, "constraint").size(), 1024u);
    EXPECT_EQ(r.doubles(tower + "/node_positions"), (std::vector<double>{0, 0, 0, 0, 0, 25, 0, 0, 50}));
    const std::vector<double> tes = r.doubles(tower + "/Tes");
    ASSERT_EQ(r.dims(tower + "/Tes"), (std::vector<hsize_t>{2, 9}));
    for (int k = 0; k < 2; ++k) {
        const Eigen::Map<const Eigen::Matrix3d> axes(tes.data() + 9 * k);  // columns: the three axes
        EXPECT_TRUE((axes.transpose() * axes).isIdentity(1e-12));
        EXPECT_TRUE(axes.col(2).isApprox(Eigen::Vector3d(0, 0, 1), 1e-12));  // along the element
    }
    // Four steps stored (the initial state and three steps) of the five columns held.
    ASSERT_EQ(r.dims(tower + "/position"), (std::vector<hsize_t>{4, 3}));
    EXPECT_TRUE(r.stored_as(tower + "/position", H5T_IEEE_F32LE));
    EXPECT_EQ(r.doubles(tower + "/position"), (std::vector<double>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(r.dims(tower + "/displacement"), (std::vector<hsize_t>{4, 6}));

    // Shaft: two bodies named by their blank-padded names; a tube section draws a cylinder
    // along its 0.5 m, of the drawing diameter 2 sqrt(2 sqrt(Ix^2 + Iy^2) / A + A / (2 pi))
    // of the tube's section (tube.st: Ix = Iy = 9.588926177e-05 m^4, A = 0.009110618695 m^2).
    EXPECT_EQ(r.attr_int("structure/shaft", "nbodies"), 2);
    EXPECT_EQ(r.attr_text("structure/shaft", "profile_type"), "cylinder");
    const std::vector<double> profile = r.doubles("structure/shaft/profile_param");
    ASSERT_EQ(profile.size(), 4u);
    EXPECT_EQ(profile[0], 0.0);
    EXPECT_EQ(profile[2], 0.5);
    const double I = 9.588926177e-05, A = 0.009110618695;
    const double D = 2 * std::sqrt(2 * std::sqrt(2 * I * I) / A + A / (2 * M_PI));
    EXPECT_NEAR(profile[1], D, 1e-7 * D);
    EXPECT_EQ(profile[3], profile[1]);
    const std::string shaft1 = "structure/shaft/" + padded("shaft_1");
    const std::string shaft2 = "structure/shaft/" + padded("shaft_2");
    EXPECT_EQ(r.attr_int(shaft1, "id"), 3);
    EXPECT_EQ(r.attr_int(shaft2, "id"), 4);
    EXPECT_EQ(r.doubles(shaft2 + "/node_positions"), (std::vector<double>{0, 0, 0, 0, 0, 0.25}));

    // The shaft starts tilted 20 degrees about x and turns by omega t about global z. The
    // stub's tip rings by a few microradians under the shaft's inertia loads and tilts the
    // bearing with it; turning in the other order would be off by 1e-2.
    const std::vector<double> e0 = r.doubles(shaft1 + "/initial_orientation");
    const Eigen::Vector4d tilt = turn(20 * M_PI / 180, Eigen::Vector3d::UnitX());
    ASSERT_EQ(e0.size(), 4u);
    EXPECT_TRUE(Eigen::Vector4d(e0[0], e0[1], e0[2], e0[3]).isApprox(tilt, 1e-12));
    const std::vector<double> e = r.doubles(shaft1 + "/orientation");
    ASSERT_EQ(e.size(), 16u);
    for (int k = 0; k < 4; ++k) {
        const Eigen::Vector4d expected = product(turn(1.0 * 0.1 * k, Eigen::Vector3d::UnitZ()), tilt);
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(e[4 * k + j], expected(j), 1e-5) << k << " " << j;
    }
}

// A run stopped in its first step keeps the initial state and that step.
TEST(Visualization, StoppedRunKeepsItsSteps) {
    ScratchDir dir;
    EXPECT_EQ(run_model(dir, "stopped.vrc"), 1);
    H5Reader r(dir.path("vis/stopped.hdf5"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.dims("structure/tower/" + padded("tower") + "/orientation"), (std::vector<hsize_t>{2, 4}));
}

TEST(Visualization, ConstraintTexts) {
    constraint::constraint_input_type ci;
    ci.CTR_FIX0_INPUT.resize(1);
    ci.CTR_FIX0_INPUT[0].name = "tower";
    ci.CTR_FIX0_INPUT[0].disable_at = 2.5;
    ci.CTR_FIX1_INPUT.resize(1);
    ci.CTR_FIX1_INPUT[0] = {"hub", "blade1", 3, 1, 0, 0, -1.0, false};
    ci.CTR_FIX2_INPUT.resize(2);
    ci.CTR_BEA1_INPUT.resize(1);
    ci.CTR_BEA1_INPUT[0].name = "pitch1";
    ci.CTR_BEA1_INPUT[0].mbdy1_name = "hub";
    ci.CTR_BEA1_INPUT[0].mbdy2_name = "blade1";
    ci.CTR_BEA1_INPUT[0].node1 = 2;
    ci.CTR_BEA1_INPUT[0].node2 = 1;
    ci.CTR_BEA1_INPUT[0].bearing_vector = Vec3(0, 0.1, -1);
    ci.CTR_BEA2_INPUT = ci.CTR_BEA1_INPUT;
    ci.CTR_BEA2_INPUT[0].disable_at = 12.0;
    ci.CTR_BEA3_INPUT = ci.CTR_BEA1_INPUT;
    ci.CTR_BEA3_INPUT[0].omegas = -0.3;
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"fix0", {"type=Fix0,to_mb='tower',disable_at=2.5"}},
        {"fix1", {"type=Fix1,from_mb='hub',from_node=3,to_mb='blade1',to_node=1,disable_at=-1"}},
        {"fix2", {"type=Fix2", "type=Fix2"}},
        {"bearing1",
         {"type=Bearing1,name='pitch1',from_mb='hub',from_node=2,to_mb='blade1',to_node=1,vector='0 0.1 -1',"
          "disable_at=-1"}},
        {"bearing2",
         {"type=Bearing2,name='pitch1',from_mb='hub',from_node=2,to_mb='blade1',to_node=1,vector='0 0.1 -1',"
          "disable_at=12"}},
        {"bearing3",
         {"type=Bearing3,name='pitch1',from_mb='hub',from_node=2,to_mb='blade1',to_node=1,vector='0 0.1 -1',"
          "omega=-0.3"}},
    };
    for (const auto& [kind, texts] : cases) {
        std::vector<std::string> expected;
        for (const std::string& t : texts) expected.push_back(padded(t, 1024));
        EXPECT_EQ(results::visualization_constraint_texts(ci, kind), expected) << kind;
    }
}

namespace {

// A visual procedure of an external system: mode 2 the header 7, 8, 9; mode 1 the time and
// twice the time.
void visual(void** /*inst*/, std::int32_t* mode, double* values) {
    const double t = core::global_vars().GLOBAL_TIME;
    if (*mode == 2) {
        values[0] = 7, values[1] = 8, values[2] = 9;
    } else {
        values[0] = t, values[1] = 2 * t;
    }
}

// The visualization of a run of external systems only, with a bearing3 in the input, stepped
// through the window by hand; with an output block S = 4 columns, without one S = 1.
void visualize_floater(std::deque<body::body_type>& bodies, const std::string& file, bool with_output) {
    auto& top = topology::topology_state();
    top.STRUCTURE_INPUT = std::make_unique<topology::structure_input_type>();
    top.STRUCTURE_INPUT->CONSTRAINT = std::make_shared<constraint::constraint_input_type>();
    top.STRUCTURE_INPUT->CONSTRAINT->CTR_BEA3_INPUT.resize(1);
    extsys::esys_type& sys = extsys::esys_state().ESYSS.emplace_back();
    sys.NAME = "floater";
    sys.DLL_NAME = "lib/floater.so ";
    sys.VISUAL_NAME = "vis_proc";
    sys.NVIS = 2;
    sys.NVIS_HEADER = 3;
    sys.VISUAL_PROC = visual;
    if (with_output) core::INC_OUTPUTS(core::output_lists().OUTPUT);
    core::global_vars().GLOBAL_DELTAT = 0.1;
    results::INIT_VISUALIZATION(bodies, {}, {file, 0.0, 0.2, 0.3});
    results::STRUCTURE_VISUALIZATION(bodies, file);
    for (int n = 1; n <= 3; ++n) {
        core::global_vars().GLOBAL_TIME = 0.1 * n;
        results::visualization_output_step(false);
    }
}

}  // namespace

TEST(Visualization, ExternalSystemsAndStepColumns) {
    ScratchDir dir;
    InDir in(dir.dir());
    std::deque<body::body_type> bodies;
    for (const bool with_output : {true, false}) {
        OutputRun run;
        topology::reset_topology_state();
        extsys::reset_esys_state();
        const std::string file = with_output ? "a.hdf5" : "b.hdf5";
        visualize_floater(bodies, file, with_output);
        EXPECT_EQ(results::visualization_state().S, with_output ? 4 : 1);
        EXPECT_TRUE(results::visualization_state().saved);

        H5Reader r(file);
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(r.exists("constraints/bearing3"));
        EXPECT_FALSE(r.exists("constraints/fix0"));
        EXPECT_FALSE(r.exists("constraints/fix1"));
        const std::string g = "extsys/" + padded("floater");
        EXPECT_EQ(r.attr_text(g, "dll_name"), "lib/floater.so");
        EXPECT_EQ(r.attr_text(g, "proc_name_visual"), "vis_proc");
        EXPECT_EQ(r.doubles(g + "/header"), (std::vector<double>{7, 8, 9}));
        EXPECT_EQ(r.doubles(g + "/initial_data"), (std::vector<double>{0, 0}));
        // Values by rows, steps by columns: t = 0, 0.1, 0.2 (the stop); without an output
        // block only the initial state.
        if (with_output) {
            ASSERT_EQ(r.dims(g + "/data"), (std::vector<hsize_t>{2, 3}));
            const std::vector<double> d = r.doubles(g + "/data");
            const double expected[6] = {0, 0.1, 0.2, 0, 0.2, 0.4};
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(d[k], expected[k], 1e-15) << k;
        } else {
            EXPECT_EQ(r.dims(g + "/data"), (std::vector<hsize_t>{2, 1}));
        }
        EXPECT_EQ(core::message_state().write_failures, 0);
    }
    topology::reset_topology_state();
    extsys::reset_esys_state();
    results::reset_visualization_state();
}

// A main body that carries a blade is drawn by the blade's sections: span position, chord and
// thickness / 100, before its tube-like cross-section; another main body gets no profile.
TEST(Visualization, BladeProfileFromTheAerodynamicSections) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    auto& top = topology::topology_state();
    top.STRUCTURE_INPUT = std::make_unique<topology::structure_input_type>();
    topology::mainbody_type& blade = top.STRUCTURE_INPUT->MAIN_BODY.emplace_back();
    blade.BODY_NR_VEC = {1};
    blade.TIMOSCHENKO_INPUT = std::make_shared<topology::timoschenko_input_type>();
    blade.TIMOSCHENKO_INPUT->ROW.resize(2);
    blade.TIMOSCHENKO_INPUT->ROW[0][1] = 50.0;
    top.STRUCTURE_INPUT->MAIN_BODY.emplace_back().BODY_NR_VEC = {2};
    std::deque<body::body_type> bodies(2);
    auto& rotors = aero::aero_state().ROTORS_GL;
    rotors = std::make_unique<aero::rotors_type>();
    std::vector<aero::aero_section_type>& sec = rotors->ROTOR.emplace_back().BLADE.emplace_back().SEC;
    sec.resize(3);
    const float chord[3] = {3, 2, 1}, thickness[3] = {100, 50, 24};
    for (int k = 0; k < 3; ++k) {
        sec[k].S = 10.0 * k;
        sec[k].PROFDATA = std::make_unique<aero::profile_table_type>();
        sec[k].PROFDATA->CHORD = chord[k];
        sec[k].PROFDATA->THICKNESS = thickness[k];
    }
    std::vector<loadlink::rotorlink_type> links(1);
    links[0].BLADELINKS.resize(1);
    links[0].BLADELINKS[0].BODY = {&bodies[0]};
    core::global_vars().GLOBAL_DELTAT = 0.1;
    results::INIT_VISUALIZATION(bodies, links, {"blade.hdf5", 0.0, 0.1, 0.1});

    EXPECT_EQ(bodies[0].VISUALIZATION_PROFILE_TYPE, "blade");
    Eigen::MatrixXd expected(3, 3);
    expected << 0, 3, 1, 10, 2, 0.5, 20, 1, 0.24;
    EXPECT_TRUE(bodies[0].VISUALIZATION_PROFILE_PARAM.isApprox(expected, 1e-12));
    EXPECT_EQ(bodies[0].BODY_NR_VEC, std::vector<int>{1});
    EXPECT_TRUE(bodies[1].VISUALIZATION_PROFILE_TYPE.empty());
    results::reset_visualization_state();
    aero::reset_aero_state();
    topology::reset_topology_state();
}
