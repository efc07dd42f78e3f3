// The `mbdy` controller actions: lines read into action entries (one output position each),
// and the loads they put on the bodies.
#include <gtest/gtest.h>

#include <numbers>

#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "mbdy_model.hpp"

using namespace mbdy_test;
using ardvane::StopRun;
using ardvane::testing::CapturedMessages;

namespace {

struct Actions {
    core::action_list_type list;
    void add(const std::string& line, int line_number = 9) {
        core::words_type w;
        core::GETWORDS2(line, w);
        core::masterfile_type mf;
        mf.filename = "ctrl.vrc";
        mf.line_number = line_number;
        topology::MBDY_ACTION_INPUT(w, mf, list);
    }
    // Every entry carried out with output k = values[k-1], as a controller call does.
    void call(const std::vector<double>& values) {
        for (int k = 1; k <= list.count(); ++k) topology::MBDY_ACTION_CALL(k, list, values.at(static_cast<std::size_t>(k - 1)));
    }
    const std::string& kind(int k) const { return list.SENSOR.at(static_cast<std::size_t>(k - 1)).WORDS[2]; }
};

void clear_loads(core::structure_type& s) {
    for (auto& b : s.BODY) b.QEXTALL.setZero();
}

Vec3 frame_force(const body::body_type& b) { return b.QEXTALL.head<3>(); }
Vec3 frame_moment(const body::body_type& b) { return b.QEXTALL.segment<3>(3); }
Vec3 node_force(const body::body_type& b, int node) { return b.QEXTALL.segment<3>(6 * node - 6); }
Vec3 node_moment(const body::body_type& b, int node) { return b.QEXTALL.segment<3>(6 * node - 3); }

}  // namespace

TEST(MbdyActionLines, EveryLineKeepsItsOutputPositions) {
    CapturedMessages messages;
    Actions a;
    a.add("mbdy ignore 3");
    a.add("mbdy force_ext beam 2 -2 global");
    a.add("mbdy stretch beam 2 1 global", 11);        // unknown kind: an entry that does nothing
    a.add("mbdy force_int beam 2 1 global beam");     // node 2 missing: the same
    a.add("mbdy force_ext beam 2 4 global");          // no direction 4
    a.add("mbdy ignore 0");                           // no count below 1
    a.add("mbdy moment_int beam 2 3 global other");   // node 2 and factor may be left out
    a.add("mbdy printvar extra words");
    ASSERT_EQ(a.list.count(), 10);
    for (int k : {1, 2, 3}) EXPECT_EQ(a.kind(k), "ignore");
    EXPECT_EQ(a.list.SENSOR[0].WORDS[1], "mbdy");
    EXPECT_TRUE(a.list.SENSOR[1].WORDS[1].empty());
    EXPECT_EQ(a.kind(4), "force_ext");
    EXPECT_EQ(a.list.SENSOR[3].WORDS[3], "beam");
    EXPECT_EQ(a.list.SENSOR[3].WORDS[4], "global");
    EXPECT_EQ(a.list.SENSOR[3].PARAMS[2], -2.0);
    for (int k : {5, 6, 7, 8}) {
        EXPECT_EQ(a.list.SENSOR[static_cast<std::size_t>(k - 1)].WORDS[1], "mbdy") << k;
        EXPECT_TRUE(a.kind(k).empty()) << k;
    }
    EXPECT_EQ(a.kind(9), "moment_int");
    EXPECT_EQ(a.list.SENSOR[8].WORDS[5], "other");
    EXPECT_EQ(a.list.SENSOR[8].PARAMS[3], 0.0);
    EXPECT_EQ(a.kind(10), "printvar");

    EXPECT_TRUE(messages.has("*** ERROR ***  in command line 11 Masterfile name: ctrl.vrc"));
    EXPECT_EQ(messages.count("Action sensor neglected"), 1);
    EXPECT_TRUE(messages.has("*** ERROR *** Not correct number of parameters in command line"));
    EXPECT_TRUE(messages.has("*** ERROR *** In mbdy actions, direction 4 is not 1, 2 or 3"));
    EXPECT_TRUE(messages.has("*** ERROR *** In mbdy actions, the ignore count 0 is below 1"));
}

TEST(MbdyActionLoads, ExternalLoadsInTheirFrames) {
    // A beam along global x, and a short main body turned 90 degrees about z as a frame.
    Model m(main_body("beam", 2, 5, Vec3::Zero(), Vec3(4, 0, 0), "gravity 0 ;\n") +
            main_body("frame", 1, 2, Vec3::Zero(), Vec3(0, 0, 1)) +
            orientation({{"beam"}, {"frame", "body_eulerang 0 0 90"}}));
    ASSERT_EQ(m.s.NBODY, 3);
    body::body_type& b1 = m.body(1);
    body::body_type& b2 = m.body(2);
    Actions a;
    a.add("mbdy ignore 1");
    a.add("mbdy force_ext beam 1 -2 global");   // node 1: the frame origin of body 1
    a.add("mbdy force_ext beam 3 2.6 local");   // node 3 ends body 1; element 2's axes: z along x
    a.add("mbdy moment_ext beam 4 -0.6 frame"); // frame x is global y
    a.add("mbdy printvar");
    clear_loads(m.s);
    a.call({7, 100, 10, 5, 2.5});

    EXPECT_LT((frame_force(b1) - Vec3(10, -100, 0)).norm(), 1e-12);
    EXPECT_LT((node_force(b1, 3) - Vec3(10, 0, 0)).norm(), 1e-12);
    // Node 4 lies on body 2 (its local node 2): the moment -5 along global y.
    EXPECT_LT((frame_moment(b2) - Vec3(0, -5, 0)).norm(), 1e-12);
    EXPECT_LT((node_moment(b2, 2) - Vec3(0, -5, 0)).norm(), 1e-12);
    ASSERT_EQ(m.messages.out.size(), 1u);
    EXPECT_NE(m.messages.out[0].find("local_test_var ="), std::string::npos);
    EXPECT_NE(m.messages.out[0].find("2.5"), std::string::npos);

    // Loads are added at every call; the residual clears them between evaluations.
    a.call({7, 100, 10, 5, 2.5});
    EXPECT_LT((frame_force(b1) - Vec3(20, -200, 0)).norm(), 1e-12);
}

TEST(MbdyActionLoads, InternalPairsHaveNoResultant) {
    Model m(main_body("beam", 1, 5, Vec3::Zero(), Vec3(4, 0, 0), "gravity 0 ;\n") +
            main_body("other", 1, 3, Vec3::Zero(), Vec3(0, 0, 2)) + orientation({{"beam"}, {"other", "body_eulerpar 1 0 0 0", "0 0 5"}}));
    body::body_type& beam = m.body(1);
    body::body_type& other = m.body(2);
    Actions a;
    a.add("mbdy force_int beam 3 1 global beam 3");        // cancels itself
    a.add("mbdy moment_int beam 5 3 global other");        // node 2 left out: other's frame
    a.add("mbdy moment_int beam 5 3 global other 2 0");    // factor 0 counts as 1
    a.add("mbdy moment_int beam 5 3 global other 3 2.5");
    clear_loads(m.s);
    a.call({50, 0, 0, 0});
    EXPECT_LT(beam.QEXTALL.norm(), 1e-12);

    clear_loads(m.s);
    a.call({0, 4, 0, 0});
    EXPECT_LT((node_moment(beam, 5) - Vec3(0, 0, 4)).norm(), 1e-12);
    EXPECT_LT((frame_moment(other) - Vec3(0, 0, -4)).norm(), 1e-12);
    EXPECT_LT(other.QEXTALL.tail(other.NQ).norm(), 1e-12);  // on the frame only

    clear_loads(m.s);
    a.call({0, 0, 4, 0});
    EXPECT_LT((node_moment(other, 2) - Vec3(0, 0, -4)).norm(), 1e-12);
    clear_loads(m.s);
    a.call({0, 0, 0, 4});
    EXPECT_LT((node_moment(beam, 5) - Vec3(0, 0, 10)).norm(), 1e-12);
    EXPECT_LT((node_moment(other, 3) - Vec3(0, 0, -10)).norm(), 1e-12);
}

TEST(MbdyActionLoads, NodesOutsideTheMainBodyApplyNothing) {
    // "ghost" is a main body without bodies: its axes cannot give a frame.
    Model m(main_body("beam", 1, 5, Vec3::Zero(), Vec3(4, 0, 0), "gravity 0 ;\n") +
            main_body("ghost", 0, 2, Vec3::Zero(), Vec3(1, 0, 0)) + orientation({{"beam"}}));
    Actions a;
    a.add("mbdy force_ext beam 6 1 global");
    a.add("mbdy force_int beam 2 1 global beam 9");  // the second node is checked before the first load
    a.add("mbdy force_ext beam 2 1 ghost");          // applied as a zero load
    clear_loads(m.s);
    a.call({1, 1, 1});
    EXPECT_LT(m.body(1).QEXTALL.norm(), 1e-12);
    EXPECT_TRUE(m.messages.has("*** ERROR *** In mbdy actions, main body beam not found - error"));
    EXPECT_TRUE(m.messages.has("name: beam node:9"));
    EXPECT_TRUE(m.messages.has("*** ERROR ***  finding mbdy ghost in mainbody actions - error"));

    Actions unknown;
    unknown.add("mbdy force_ext tower 2 1 global");
    EXPECT_THROW(unknown.call({1}), StopRun);
}

TEST(MbdyActionLoads, TipForceBendsTheCantilever) {
    // A controller output as a tip force on a clamped beam along x: the tip deflection of a
    // Timoshenko cantilever, F L^3 / (3 E I) + F L / (k G A), read back by a state sensor.
    const double L = 10.0, F = 2000.0;
    Model m(main_body("beam", 1, 11, Vec3::Zero(), Vec3(L, 0, 0), "gravity 0 ;\n") + orientation({{"beam"}}));
    Actions a;
    a.add("mbdy force_ext beam 11 -3 global");
    clear_loads(m.s);
    a.call({-F});
    Model::solve_clamped(m.body(1));
    Channels c;
    c.add("mbdy state pos beam 10 1.0 global");
    const double tip = F * L * L * L / (3 * kE * kI) + F * L / (kK * kG * kA);
    EXPECT_NEAR(c.value(3), tip, 1e-9);
}
