// The force block: reading, placement on main bodies, fixed forces against a cantilever, force
// libraries (a linear spring of our own) with their apparent stiffness and output channels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/command_file_fixture.hpp"
#include "core/output_driver.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "link_fixture.hpp"
#include "platform/dynlib.hpp"
#include "topology/mainbody.hpp"
#include "topology/topologi_typesnvars.hpp"

using namespace link_test;
using ardvane::StopRun;
using namespace ardvane::loadlink;

namespace {

const std::string SPRING = std::string(FORCESPRING_DIR) + "/forcespring.so";

// Access to the counters of the spring library (the program loads the same file, so the
// same instance).
struct Spring {
    platform::dll_handle h = platform::LOADDLL(SPRING);
    template <class F>
    F get(const char* name) {
        return platform::load_procedure<F>(h, name);
    }
    void reset() { get<void (*)()>("spring_reset")(); }
    int updates() { return get<int (*)()>("spring_update_calls")(); }
    int inits() { return get<int (*)()>("spring_init_calls")(); }
    int labels(int i) { return get<int (*)(int)>("spring_label_calls")(i); }
    double first_time() { return get<double (*)()>("spring_first_time")(); }
    double last_time() { return get<double (*)()>("spring_last_time")(); }
    double k() { return get<double (*)()>("spring_k")(); }
    const double* first_R() { return get<const double* (*)()>("spring_first_R")(); }
    // The motion handed to the last update: 0 r, 1 v, 2 a, 3 omega, 4 alpha.
    Vec3 last(int which) { return Eigen::Map<const Vec3>(get<const double* (*)(int)>("spring_last_motion")(which)); }
    Mat3 last_R() { return Eigen::Map<const Mat3>(get<const double* (*)(int)>("spring_last_motion")(5)); }
};

struct ForceTest : LinkTest {
    void SetUp() override {
        LinkTest::SetUp();
        reset_force_state();
        topology::reset_topology_state();
        spring.reset();
    }
    void TearDown() override {
        reset_force_state();
        topology::reset_topology_state();
        LinkTest::TearDown();
    }
    // A main body `name` made of the given bodies (registered for the lookups).
    void main_body(const std::string& name, const std::vector<body_type*>& bs) {
        auto& mb = topology::INC_MAIN_BODY(input);
        mb.NAME = name;
        mb.NBODY = static_cast<int>(bs.size());
        mb.NNODES = 1;
        for (auto* b : bs) {
            mb.NNODES += b->NELEM;
            body::body_state().BODIES.push_back(b);
            mb.BODY_NR_VEC.push_back(b->NUMBER);
        }
    }
    // Reads the force blocks of `text` (each after its `begin force ;` line) as the input
    // reader does.
    void read(const std::string& text) {
        const std::string file = dir.write("forces.htc", text + "exit;\n");
        ardvane::testing::OpenCommandFile cf(file);
        for (;;) {
            const core::words_type w = cf.next();
            if (w.word[1] == "exit") break;
            if (w.word[1] == "begin" && w.word[2] == "force") FORCE_CLASS_INPUT(cf.mf);
        }
    }
    // The spring library as an input file names it: a link in the scratch folder, since
    // the input cuts names at blanks and the library's own path (the clone's) may hold some.
    std::string spring_in_input() {
        const std::filesystem::path link = dir.dir() / "forcespring.so";
        if (!std::filesystem::is_symlink(link)) std::filesystem::create_symlink(SPRING, link);
        return "'" + link.string() + "'";
    }
    ardvane::testing::ScratchDir dir;
    topology::structure_input_type input;
    Spring spring;
};

}  // namespace

// Two blocks of the two kinds and one of an unknown kind: one list entry each, in order; the
// base record numbers base forces only; keywords fill the records.
TEST_F(ForceTest, BlocksFillTheForceList) {
    read("begin force ;\n"
         "  begin base ;\n"
         "    name f1 ;\n"
         "    mbdy tower ;\n"
         "    node 7.9 ;\n"
         "    force 1 2 3 ;\n"
         "    moment 4 5 6 ;\n"
         "  end base ;\n"
         "end force ;\n"
         "begin force ;\n"
         "  begin dll ;\n"
         "    dll 'Spring.dll' ;\n"
         "    init myinit 42 ;\n"
         "    update upd ;\n"
         "    output_label lab ;\n"
         "    body blade1 ;\n"
         "    node 3 ;\n"
         "  end dll ;\n"
         "end force ;\n"
         "begin force ;\n"
         "  begin something ;\n"
         "    force 1 1 1 ;\n"
         "  end something ;\n"
         "end force ;\n");
    auto& st = force_state();
    ASSERT_EQ(st.FORCE_CLASSS.size(), 3u);
    const auto& b = st.FORCE_CLASSS[0];
    const auto& d = st.FORCE_CLASSS[1];
    const auto& x = st.FORCE_CLASSS[2];
    EXPECT_EQ(b.ID, 1);
    EXPECT_EQ(d.ID, 2);
    EXPECT_EQ(x.ID, 3);
    ASSERT_TRUE(b.PBASE && !b.PDLL && d.PDLL && !d.PBASE && !x.PBASE && !x.PDLL);
    EXPECT_EQ(b.PBASE->ID, 1);
    EXPECT_EQ(b.PBASE->NAME, "f1");
    EXPECT_EQ(b.PBASE->MBDY_NAME, "tower");
    EXPECT_EQ(b.PBASE->NODE, 7);
    EXPECT_EQ(b.PBASE->FORCE, Vec3(1, 2, 3));
    EXPECT_EQ(b.PBASE->MOMENT, Vec3(4, 5, 6));
    EXPECT_EQ(d.PDLL->BASE->ID, 0);
    EXPECT_EQ(d.PDLL->DLL_NAME, "Spring.dll");
    EXPECT_EQ(d.PDLL->INIT_NAME, "myinit");
    EXPECT_EQ(d.PDLL->INIT_STRING.substr(0, 3), "42 ");
    EXPECT_EQ(d.PDLL->INIT_STRING.size(), 256u);
    EXPECT_EQ(d.PDLL->UPDATE_NAME, "upd");
    EXPECT_EQ(d.PDLL->OUTPUT_NAME, "output");
    EXPECT_EQ(d.PDLL->OUTPUT_LABEL_NAME, "lab");
    EXPECT_EQ(d.PDLL->BASE->MBDY_NAME, "blade1");
    EXPECT_EQ(d.PDLL->BASE->NODE, 3);
    EXPECT_EQ(FORCE_CLASS_GETNAME(d), "");
    EXPECT_TRUE(has("Unknown force kind \"something\""));
}

// Input faults: an unknown keyword is reported and reading goes on; numbers that cannot be
// read stop the run once the block is read (a force must not run with a load that was not
// given); the end of the file inside a block is an input error.
TEST_F(ForceTest, InputFaultsAreReported) {
    read("begin force ;\n; a comment before the sub-block\n begin base ;\n forse 1 2 3 ;\n force 1 2 3 ;\n end base ;\nend force ;\n");
    EXPECT_TRUE(has("Unknown command in force block: forse"));
    EXPECT_EQ(force_state().FORCE_CLASSS[0].PBASE->FORCE, Vec3(1, 2, 3));

    for (const char* line : {" force 1 2 ;\n", " moment 1 x 3 ;\n", " node nine ;\n"}) {
        reset_force_state();
        lines.clear();
        EXPECT_THROW(read(std::string("begin force ;\n begin base ;\n") + line +
                          " end base ;\nend force ;\n"),
                     StopRun)
            << line;
        EXPECT_TRUE(has("in command line")) << line;
        EXPECT_EQ(force_state().FORCE_CLASSS[0].PBASE->FORCE, Vec3::Zero());
    }
    reset_force_state();
    EXPECT_THROW(read("begin force ;\n begin base ;\n force 1 2 3 ;\n"), StopRun);
}

// Placement on a main body of two bodies (2 + 2 elements): a shared node belongs to the
// earlier body; the last node lies at the end of the last element; outside nodes stop.
TEST_F(ForceTest, BaseForcesArePlacedOnTheirNodes) {
    body_type& b1 = make_beam(bodies, 2, 2.0, Section(), "t1");
    body_type& b2 = make_beam(bodies, 2, 2.0, Section(), "t2");
    main_body("tower", {&b1, &b2});
    struct Case {
        int node;
        body_type* body;
        int body_node, elem;
        double pos;
    } cases[] = {{1, &b1, 1, 1, 0.0}, {3, &b1, 3, 2, 1.0}, {4, &b2, 2, 2, 0.0}, {5, &b2, 3, 2, 1.0}};
    for (const Case& c : cases) {
        force_base_type f;
        f.MBDY_NAME = "tower";
        f.NODE = c.node;
        FORCE_BASE_INITIALISE(f);
        EXPECT_EQ(f.BODY, c.body) << c.node;
        EXPECT_EQ(f.BODY_NODE, c.body_node) << c.node;
        EXPECT_EQ(f.ELEM_NR, c.elem) << c.node;
        EXPECT_DOUBLE_EQ(f.ELEM_POS, c.pos) << c.node;
    }
    // `node last` is the main body's last node.
    read("begin force ;\n begin base ;\n mbdy tower ;\n node last ;\n end base ;\nend force ;\n");
    force_base_type& last = *force_state().FORCE_CLASSS.back().PBASE;
    FORCE_BASE_INITIALISE(last);
    EXPECT_EQ(last.NODE, 5);
    EXPECT_EQ(last.BODY, &b2);
    EXPECT_EQ(last.BODY_NODE, 3);

    for (int node : {0, 6}) {
        force_base_type f;
        f.ID = 4;
        f.MBDY_NAME = "tower";
        f.NODE = node;
        lines.clear();
        EXPECT_THROW(FORCE_BASE_INITIALISE(f), StopRun);
        EXPECT_TRUE(has("ERROR: Body not found (FORCE_BASE_INITIALISE)"));
        EXPECT_TRUE(has("Main Body Name : tower"));
        EXPECT_TRUE(has("********************"));
    }
    force_base_type f;
    f.MBDY_NAME = "nowhere";
    f.NODE = 1;
    EXPECT_THROW(FORCE_BASE_INITIALISE(f), StopRun);
}

// A fixed tip force on a cantilever (frame held): delta = P L^3/(3 E I) + P L/(k G A); a tip
// moment M gives the rotation M L / (E I). The loads are applied in every pass, not once.
TEST_F(ForceTest, FixedTipForceBendsACantilever) {
    const Section s;
    const double L = 3.0, P = 500.0, M = 200.0;
    body_test::set_newmark(0.27, 0.51, 0.02);
    body_type& b = make_beam(bodies, 3, L, s, "beam");
    body_test::start_up(b);
    main_body("beam", {&b});
    read("begin force ;\n begin base ;\n mbdy beam ;\n node 4 ;\n force 500 0 0 ;\n end base ;\nend force ;\n"
         "begin force ;\n begin base ;\n mbdy beam ;\n node 4 ;\n moment 0 200 0 ;\n end base ;\nend force ;\n");
    for (auto& fc : force_state().FORCE_CLASSS) FORCE_CLASS_INITIALISE(fc);
    for (int pass = 0; pass < 2; ++pass) {
        clear_loads(bodies);
        FORCE_CLASS_UPDATE_ALL(0.0);
    }
    b.Q() = b.KQQ.ldlt().solve(b.QEXTQ());
    const double EI = s.E * s.I, kGA = s.k * s.G * s.A;
    const double delta = P * L * L * L / (3 * EI) + P * L / kGA + M * L * L / (2 * EI);
    EXPECT_NEAR(b.QALL(6 + 12), delta, 1e-9 * delta);
    const double rot = P * L * L / (2 * EI) + M * L / EI;
    EXPECT_NEAR(b.QALL(6 + 12 + 4), rot, 1e-9 * rot);
}

// A spring library F = -k (r - r0) at the frame origin of a stiff body: apparent stiffness k on
// the three translation rows and columns and nothing else, no damping; loaded and initialised
// once; 2n + 2 update calls at time 0 with R = I at the first; labels asked once per channel.
TEST_F(ForceTest, SpringLibraryGivesItsStiffness) {
    const double k = 2500.0;
    body_type& b = make_beam(bodies, 1, 1.0, shear_stiff(), "rigid");
    body_test::set_newmark(0.27, 0.51, 0.02);
    body_test::start_up(b);
    b.QALL.head<3>() = Vec3(10, 20, 30);
    main_body("rigid", {&b});
    read("begin force ;\n begin dll ;\n name spring ;\n dll " + spring_in_input() + " ;\n"
         " init init 2500 ;\n output_label output_label ;\n mbdy rigid ;\n node 1 ;\n"
         " end dll ;\nend force ;\n");
    auto& fc = force_state().FORCE_CLASSS[0];
    FORCE_CLASS_INITIALISE(fc);
    force_dll_type& f = *fc.PDLL;
    const int n = b.NDOF;
    EXPECT_EQ(spring.inits(), 1);
    EXPECT_EQ(spring.k(), k);
    EXPECT_EQ(spring.updates(), 2 * n + 2);
    EXPECT_EQ(spring.first_time(), 0.0);
    EXPECT_EQ(spring.last_time(), 0.0);
    EXPECT_NEAR((Eigen::Map<const Mat3>(spring.first_R()) - Mat3::Identity()).norm(), 0.0, 1e-12);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(spring.labels(i), 1);
    EXPECT_EQ(f.BASE->NOUT, 3);
    EXPECT_EQ(f.BASE->OUTLABEL[1].substr(0, 14), "spring force y");

    MatX expected = MatX::Zero(n, n);
    expected.topLeftCorner<3, 3>() = k * Mat3::Identity();
    EXPECT_NEAR((*b.KADD - expected).norm(), 0.0, 1e-6 * k);
    EXPECT_NEAR(b.CADD->norm(), 0.0, 1e-6 * k);
    EXPECT_EQ(b.QALL.head<3>(), Vec3(10, 20, 30));

    // Static equilibrium with a load P: the displacement P / k, and the library's force
    // balances P there.
    const Vec3 P(100, -50, 25);
    const Vec3 x = b.KADD->topLeftCorner<3, 3>().ldlt().solve(P);
    EXPECT_NEAR((x - P / k).norm(), 0.0, 1e-9 * P.norm() / k);
    b.QALL.head<3>() += x;
    clear_loads(bodies);
    FORCE_CLASS_UPDATE_ALL(1.5);
    EXPECT_NEAR((b.QEXTALL.head<3>() + P).norm(), 0.0, 1e-6 * P.norm());
    EXPECT_EQ(spring.last_time(), 1.5);
}

// The motion a library force receives at the tip of a rigid body of length L that moves and
// turns: with the tip p = (0, 0, L) in body axes, rigid-body kinematics give r = r0 + A p,
// v = v0 + A (w x p), a = a0 + A (w' x p + w x (w x p)), the angular velocity A w and
// acceleration A w' in global components (w, w' the frame's in its own axes), and the turn
// of the point since initialisation, R = A A_init^T.
TEST_F(ForceTest, LibraryForceSeesTheMotionOfItsPoint) {
    const double L = 2.0;
    body_type& b = make_beam(bodies, 1, L, shear_stiff(), "rigid");
    body_test::set_newmark(0.27, 0.51, 0.02);
    body_test::start_up(b);
    main_body("rigid", {&b});
    read("begin force ;\n begin dll ;\n name spring ;\n dll " + spring_in_input() + " ;\n"
         " mbdy rigid ;\n node 2 ;\n end dll ;\nend force ;\n");
    for (auto& fc : force_state().FORCE_CLASSS) FORCE_CLASS_INITIALISE(fc);
    const Mat3 A_init = b.AMAT;

    const Vec3 r0(1, -2, 3), v0(0.4, 0.1, -0.2), a0(-1, 0.5, 2), w(0.3, -0.7, 0.2), wd(1.1, 0.4, -0.6);
    b.EULER = core::SUMROTREL(b.EULER, core::EAA2EP(Vec4(0.0, 0.6, 0.8, 0.5)));
    b.AMAT = core::CAMAT(b.EULER);
    b.QALL.head<3>() = r0;
    b.QALLDOT.head<3>() = v0;
    b.QALLDOT.segment<3>(3) = w;
    b.QALLDOT2.head<3>() = a0;
    b.QALLDOT2.segment<3>(3) = wd;
    clear_loads(bodies);
    FORCE_CLASS_UPDATE_ALL(0.7);
    const Mat3& A = b.AMAT;
    const Vec3 p(0, 0, L);
    EXPECT_NEAR((spring.last(0) - (r0 + A * p)).norm(), 0.0, 1e-12);
    EXPECT_NEAR((spring.last(1) - (v0 + A * w.cross(p))).norm(), 0.0, 1e-12);
    EXPECT_NEAR((spring.last(2) - (a0 + A * (wd.cross(p) + w.cross(w.cross(p))))).norm(), 0.0, 1e-12);
    EXPECT_NEAR((spring.last(3) - A * w).norm(), 0.0, 1e-12);
    EXPECT_NEAR((spring.last(4) - A * wd).norm(), 0.0, 1e-12);
    EXPECT_NEAR((spring.last_R() - A * A_init.transpose()).norm(), 0.0, 1e-12);
}

// Library faults stop the run with the library error block and a stop line naming the library
// and the reason; a library without an output
// procedure has no channels and no message.
TEST_F(ForceTest, LibraryFaultsStopTheRun) {
    body_type& b = make_beam(bodies, 1, 1.0, Section(), "m");
    main_body("m", {&b});
    struct Case {
        std::string dll, init, update, label, message;
    } cases[] = {
        {"no_such_library.so", "", "update", "", "DLL could not be loaded (FORCE_DLL_INITIALISE)"},
        {SPRING, "noinit", "update", "", "Init procedure could not be loaded (FORCE_DLL_INITIALISE)"},
        {SPRING, "", "noupdate", "", "Update procedure could not be loaded (FORCE_DLL_INITIALISE)"},
        {SPRING, "", "update", "nolabel", "Output label procedure could not be loaded (FORCE_DLL_INITIALISE)"},
        {"", "", "update", "", "DLL could not be loaded (FORCE_DLL_INITIALISE)"},
    };
    for (const Case& c : cases) {
        reset_force_state();
        lines.clear();
        force_dll_type& f = FORCE_DLL_ADD();
        f.DLL_NAME = c.dll;
        f.INIT_NAME = c.init;
        f.UPDATE_NAME = c.update;
        f.OUTPUT_LABEL_NAME = c.label;
        f.BASE->MBDY_NAME = "m";
        f.BASE->NODE = 1;
        try {
            FORCE_DLL_INITIALISE(f);
            ADD_FAILURE() << c.message;
        } catch (const StopRun& s) {
            EXPECT_EQ(s.code, 1);
            // The stop's own line: the library and the reason, for the console.
            EXPECT_EQ(s.message.rfind("*** ERROR *** Force library " + c.dll + ": " + c.message, 0), 0u) << s.message;
        }
        EXPECT_TRUE(has("ERROR: " + c.message)) << c.message;
        EXPECT_TRUE(has("DLL name : " + c.dll));
        EXPECT_TRUE(has("Procedure name : " + c.update));
    }
    reset_force_state();
    lines.clear();
    force_dll_type& f = FORCE_DLL_ADD();
    f.DLL_NAME = SPRING;
    f.OUTPUT_NAME = "nooutput";
    f.BASE->MBDY_NAME = "m";
    f.BASE->NODE = 2;
    body_test::set_newmark(0.27, 0.51, 0.02);
    body_test::start_up(b);
    FORCE_DLL_INITIALISE(f);
    EXPECT_EQ(f.BASE->NOUT, 0);
    EXPECT_TRUE(lines.empty());
}

// Force sensors: a library force with three channels and "only 2" takes three sensors and
// writes the second only; the library is loaded (and initialised) by the sensor definition
// and not again at initialisation. A base force or an unknown name is a command-line error;
// a sensor before any force block says so.
TEST_F(ForceTest, SensorsOfALibraryForce) {
    core::output_type out;
    core::words_type w;
    core::GETWORDS2("force spring only 2 # my spring", w);
    EXPECT_THROW(FORCE_CLASS_OUTPUT_DEF(w, *std::make_unique<core::masterfile_type>(), out),
                 StopRun);
    EXPECT_TRUE(has("*** ERROR *** Force module sensor used before defined"));

    body_type& b = make_beam(bodies, 1, 1.0, Section(), "m");
    main_body("m", {&b});
    read("begin force ;\n begin base ;\n name fixed ;\n mbdy m ;\n node 2 ;\n end base ;\nend force ;\n"
         "begin force ;\n begin dll ;\n name spring ;\n dll " + spring_in_input() + " ;\n"
         " init init 800 ;\n mbdy m ;\n node 2 ;\n end dll ;\nend force ;\n");
    core::masterfile_type mf;
    mf.filename = "main.htc";
    mf.line_number = 17;
    FORCE_CLASS_OUTPUT_DEF(w, mf, out);
    ASSERT_EQ(out.NSENSOR(), 3);
    EXPECT_EQ(spring.inits(), 1);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(out.SENSOR[j].WORDS[1], "force");
        EXPECT_EQ(out.SENSOR[j].WORDS[2], "spring");
        EXPECT_EQ(out.SENSOR[j].ONLY_EXCL, j != 1);
    }
    for (const char* line : {"force fixed", "force nosuch"}) {
        core::words_type w2;
        core::GETWORDS2(line, w2);
        lines.clear();
        EXPECT_THROW(FORCE_CLASS_OUTPUT_DEF(w2, mf, out), StopRun) << line;
        EXPECT_TRUE(has("*** ERROR ***  in command line 17 Masterfile name: main.htc")) << line;
    }

    body_test::set_newmark(0.27, 0.51, 0.02);
    body_test::start_up(b);
    for (auto& fc : force_state().FORCE_CLASSS) FORCE_CLASS_INITIALISE(fc);
    EXPECT_EQ(spring.inits(), 1);

    // Values: the spring pulled by 0.01 along y gives -8 on channel 2.
    b.QALL(7) += 0.01;
    clear_loads(bodies);
    FORCE_CLASS_UPDATE_ALL(0.1);
    out.DATA_FORMAT = "ardvane_dll";
    core::UPDATE_OUTPUT_NUMBERS(out);
    out.OV.assign(out.NCHANNEL, core::channel_type{});
    ASSERT_EQ(out.NCHANNEL, 1);
    FORCE_CLASS_OUTPUT_CALC(core::output_mode::later, out, true);
    EXPECT_EQ(out.OV[0].NAME, "FORCE spring   2");
    EXPECT_EQ(out.OV[0].UNIT, "?");
    EXPECT_NEAR(out.OV[0].VALUE, -800.0 * 0.01, 1e-9);
}
