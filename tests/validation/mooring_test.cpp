// The mooring library (tethrin.so, found beside the program) in whole runs: elastic-bar lines
// on the seabed, hanging and drawn into a catenary by the bar constraints, an anchor line
// from a force table, and the refusals of what cannot be built.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "gtsdf_rows.hpp"
#include "validation_support.hpp"

using namespace ardvane::validation;

namespace {

std::vector<double> last_row(const fs::path& file) {
    GtsdfRows r = gtsdf_rows(file);
    return r.rows.empty() ? std::vector<double>{} : r.rows.back();
}

// The numbers of the start-state file, in order.
std::vector<double> stored_states(const ModelRun& run) {
    std::ifstream in(run.dir() / "Tethrin_init.dat");
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

}  // namespace

// Ten bars of 10 m (m1 = m2 = 50 kg/m, EA 5e7 N) released level 0.5 m above the seabed at
// zb = 30 with b = 1, zeta_b = 1: a node rests where the contact W d^2 / b^2 (W = 9.81f * 50 *
// 10, d = z - zb + b; an inner node has half of it from each of its bars) carries its weight
// 9.81 * 50 * 10, at d = b (1 - 2e-8): every node at z = zb within 1e-6 m, no axial force.
// The positions are read from the start-state file the line writes at its exit (17 digits).
TEST(Mooring, LineSettlesOntoTheSeabed) {
    ModelRun run("elasticbar");
    ASSERT_EQ(run.run("seabed.vrc"), 0) << run.output();
    const std::vector<double> row = last_row(run.dir() / "res/seabed.hdf5");
    ASSERT_EQ(row.size(), 44u);  // x, y, z and a bar force per node
    const std::vector<double> q = stored_states(run);
    ASSERT_EQ(q.size(), 33u);
    for (int k = 1; k <= 11; ++k) {
        EXPECT_NEAR(q[3 * k - 1], 30.0, 1e-6) << "node " << k;
        EXPECT_NEAR(q[3 * k - 3], 10.0 * (k - 1), 1e-9) << "node " << k;
        EXPECT_EQ(q[3 * k - 2], 0.0);
        EXPECT_NEAR(row[4 * k - 2], q[3 * k - 1], 1e-9) << "the channel of node " << k;
        EXPECT_LT(std::fabs(row[4 * k - 1]), 1e-3) << "the bar force at node " << k;
    }
}

// A line whose data cannot make a line stops the run before the time loop, with code 1 and
// the fault named.
TEST(Mooring, LineWithoutLengthStops) {
    ModelRun run("elasticbar");
    const std::string vrc = run.text("seabed.vrc");
    std::ofstream(run.dir() / "seabed.vrc") << std::regex_replace(vrc, std::regex("end_pos 100 0 29.5"), "end_pos 0 0 29.5");
    EXPECT_EQ(run.run("seabed.vrc"), 1);
    EXPECT_NE(run.output().find(" *** ERROR *** elasticbar: start_pos and end_pos coincide: the line has no length"),
              std::string::npos)
        << run.output();
    EXPECT_EQ(run.output().find("Global time"), std::string::npos);
}

// A 100 m line of 10 bars (50 kg/m, EA 5e7 N) hanging from its top node: bar e carries the
// weight below its middle, T_e = 9.81 * 50 * 10 * (10.5 - e), as the tension EA eps sqrt(1 +
// 2 eps) of its Green strain eps (the channel is the force EA eps), and is stretched to
// 10 sqrt(1 + 2 eps); the bottom node hangs at the sum of the stretched lengths below the top.
// The top held in space by cstrbarfixedtoglobal, and tied by cstrbarsfixedtobody to the top
// node of a clamped, near-rigid post.
TEST(Mooring, LineHangingFromAPointAndFromAPost) {
    const double EA = 5e7;
    std::vector<double> eps(10), force(10);
    double bottom = 0.0;
    for (int e = 1; e <= 10; ++e) {
        const double T = 9.81 * 50.0 * 10.0 * (10.5 - e);
        double lo = 0.0, hi = 1.0;  // EA x sqrt(1 + 2x) = T, increasing in x
        for (int i = 0; i < 200; ++i) {
            const double x = 0.5 * (lo + hi);
            (EA * x * std::sqrt(1.0 + 2.0 * x) < T ? lo : hi) = x;
        }
        eps[e - 1] = lo;
        force[e - 1] = EA * lo;
        bottom += 10.0 * std::sqrt(1.0 + 2.0 * lo);
    }
    EXPECT_NEAR(bottom, 100.049002, 1e-6);
    for (const char* model : {"hanging", "post"}) {
        ModelRun run("bar_constraints");
        ASSERT_EQ(run.run(std::string(model) + ".vrc"), 0) << run.output();
        const std::vector<double> row = last_row(run.dir() / ("res/" + std::string(model) + ".hdf5"));
        ASSERT_GE(row.size(), 44u);
        for (int e = 1; e <= 10; ++e)  // bar e's force is the fourth value of node e + 1
            EXPECT_NEAR(row[4 * e + 3], force[e - 1], 1e-6 * force[0]) << model << " bar " << e;
        const std::vector<double> q = stored_states(run);
        ASSERT_EQ(q.size(), 33u);
        EXPECT_NEAR(q[2], 0.0, 1e-6) << model;  // the top (the post's top moves by nanometres)
        EXPECT_NEAR(q[32] - q[2], bottom, 1e-5) << model;
        EXPECT_NEAR(q[30], 0.0, 1e-9) << model;
    }
}

// A chain of 20 bars of 5 m (10 kg/m, EA 1e8 N, drag to take the motion out), node 1 held,
// node 21 drawn from (100, 0, 0) to (80, 0, 0) within 10 s by cstrbarinitposition: after
// 60 s it hangs as the discrete chain of 20 links over 80 m (tests/plugins/tethrin/
// elasticbar_test.cpp: H = 3315.5 N, mid-span sag 26.579 m, the first link sqrt(H^2 +
// (9.5 w)^2) = 5718.9 N and the middle ones sqrt(H^2 + (w/2)^2) = 3324.6 N, w = 490.5 N).
TEST(Mooring, ChainDrawnIntoACatenary) {
    ModelRun run("bar_constraints");
    const ResultFile r = run.run_and_read("catenary.vrc", "res/catenary");
    ASSERT_EQ(r.nchannels, 85);
    const std::vector<double>& last = r.rows.back();
    EXPECT_NEAR(last[0], 60.0, 1e-9);
    // Time, then x, y, z and a bar force per node: bar e is the fourth value of node e + 1.
    EXPECT_NEAR(last[8], 5718.9, 0.002 * 5718.9);   // bar 1
    EXPECT_NEAR(last[44], 3324.6, 0.002 * 3324.6);  // bar 10
    EXPECT_NEAR(last[48], 3324.6, 0.002 * 3324.6);  // bar 11
    const std::vector<double> q = stored_states(run);
    ASSERT_EQ(q.size(), 63u);
    EXPECT_NEAR(q[60], 80.0, 1e-9);  // node 21 at its target
    EXPECT_NEAR(q[62], 0.0, 1e-9);
    EXPECT_NEAR(q[0] + q[1] + q[2], 0.0, 1e-9);
    EXPECT_NEAR(q[32] - 0.5 * (q[2] + q[62]), 26.579, 0.002 * 26.579);
}

// An anchor line from the force table e = (0, 2, 4, 6) m, H = (100, 200, 400, 700) N,
// V = (50, 60, 80, 110) N, its upper end starting 100 m from the anchor at the pre-tension
// 300 N (excursion 3 m) and moved 2 sin(pi t / 2) m away by cstrbarlinpos: at t = 1 s the
// excursion is 5 m, R = (400 + 300 / 2, 0, -(80 + 30 / 2)) = (550, 0, -95); at t = 3 s it is
// 1 m, R = (150, 0, -55). The batch library has no visual procedure for the anchor line: the
// program says so and goes on.
TEST(Mooring, AnchorLineFromAForceTable) {
    ModelRun run("anchorline");
    ASSERT_EQ(run.run("lookup.vrc"), 0) << run.output();
    EXPECT_NE(run.output().find("Procedure VISUAL could not be loaded (ESYS_INITIALISE) anchorlinelookup_visual"),
              std::string::npos);
    const GtsdfRows r = gtsdf_rows(run.dir() / "res/lookup.hdf5");
    int checked = 0;
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
        const double t = r.time[i];
        if (std::fabs(t - 1.0) > 1e-9 && std::fabs(t - 3.0) > 1e-9) continue;
        const std::vector<double> expected = t < 2.0 ? std::vector<double>{550, 0, -95} : std::vector<double>{150, 0, -55};
        ASSERT_EQ(r.rows[i].size(), 3u);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.rows[i][k], expected[k], 1e-4) << "t " << t << " channel " << k + 1;
        ++checked;
    }
    EXPECT_EQ(checked, 2);
}

// A table file that is not there stops the run before the time loop with the line's message.
TEST(Mooring, AnchorLineWithoutItsTableStops) {
    ModelRun run("anchorline");
    fs::remove(run.dir() / "lines.tab");
    EXPECT_EQ(run.run("lookup.vrc"), 1);
    EXPECT_NE(run.output().find(" ERROR: File lines.tab does not exist"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("Global time"), std::string::npos);
}

// A bar constraint that cannot be built stops the run before the time loop with code 1: a
// count its kind does not write (refused when it is bound), and a user text without its items
// (refused at its first update, at time 0, before the result files open).
TEST(Mooring, BarConstraintRefusalsStop) {
    struct Case {
        const char* vrc;
        const char* from;
        const char* to;
        const char* message;
    };
    const Case cases[] = {
        {"hanging.vrc", "neq 3;", "neq 6;", " *** ERROR *** cstrbarfixedtoglobal: neq 6 given, the constraint has 3 equations"},
        {"catenary.vrc", "user 80 0 0 10;", "user 80 0;",
         " *** ERROR *** cstrbarinitposition: user text '80 0': a value is missing"},
    };
    for (const Case& c : cases) {
        ModelRun run("bar_constraints");
        const std::string vrc = run.text(c.vrc);
        std::ofstream(run.dir() / c.vrc) << std::regex_replace(vrc, std::regex(c.from), c.to);
        EXPECT_EQ(run.run(c.vrc), 1) << c.vrc;
        EXPECT_NE(run.output().find(c.message), std::string::npos) << run.output();
        EXPECT_EQ(run.output().find("Global time"), std::string::npos) << c.vrc;
        EXPECT_FALSE(fs::exists(run.dir() / "res")) << c.vrc;
    }
}
