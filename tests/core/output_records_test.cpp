/*
 * Checks the records behind output blocks and controller actions: their defaults, growing and
 * shrinking the sensor lists, channel numbering, and the routing of action lines and returned
 * values to their owners. Lists are grown first and their entries filled in afterwards, and
 * `UPDATE_OUTPUT_NUMBERS` then assigns the channels. On the action side, a line is dispatched by
 * its owner word on input, and values are later handed out by their position in the controller's
 * vector.
 */
#include <gtest/gtest.h>

#include "core/command_file_fixture.hpp"
#include "core/output_records.hpp"

using namespace ardvane::core;

TEST(OutputRecords, NewBlockDefaults) {
    std::deque<output_type> list;
    output_type& b = INC_OUTPUTS(list);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(b.FILENAME, "default");
    EXPECT_EQ(b.DATA_FORMAT, "ardvane_ascii");
    EXPECT_EQ(b.ISTART, 1);
    // A stop step of 0 lies before the start step of 1, so a new block has an empty window until
    // one is set.
    EXPECT_EQ(b.ISTOP, 0);
    EXPECT_EQ(b.NSTEP, 1);
    EXPECT_TRUE(b.FIRST);
    EXPECT_EQ(b.NSENSOR(), 0);
    // Appending does not move the records already there.
    output_type* first = &list.front();
    for (int k = 0; k < 100; ++k) INC_OUTPUTS(list);
    EXPECT_EQ(first, &list.front());
}

TEST(OutputRecords, GrowAndShrinkSensorLists) {
    output_type b;
    INC_OUTPUT_SENSOR(b, 3);
    ASSERT_EQ(b.NSENSOR(), 3);
    EXPECT_EQ(b.SENSOR[2].NR, 0);
    EXPECT_TRUE(b.SENSOR[2].WORDS[1].empty());

    INC_OUTPUT_SENSOR(b, 1);
    // The entries are marked 1 to 4, so the 3 found in the third entry after the shrink shows that
    // the last one was dropped.
    for (int k = 0; k < 4; ++k) b.SENSOR[static_cast<std::size_t>(k)].PARAMS[1] = k + 1;
    DECR_OUTPUT_SENSOR(b, 1);
    ASSERT_EQ(b.NSENSOR(), 3);
    EXPECT_EQ(b.SENSOR[2].PARAMS[1], 3.0);

    output_type one;
    INC_OUTPUT_SENSOR(one, 1);
    // Shrinking by more than the length empties the list and does not run below zero.
    DECR_OUTPUT_SENSOR(one, 5);
    EXPECT_EQ(one.NSENSOR(), 0);
    INC_OUTPUT_SENSOR(one, 0);
    EXPECT_EQ(one.NSENSOR(), 0);

    // A list of one is emptied by any shrink, as the action lists are.
    action_list_type actions;
    INC_ACTION_SENSOR(actions, 1);
    // Even a shrink by 0 removes the only entry, so callers must not use it as a call without
    // effect.
    DECR_ACTION_SENSOR(actions, 0);
    EXPECT_EQ(actions.count(), 0);
}

TEST(OutputRecords, ChannelNumbersSkipExcludedSensors) {
    output_type b;
    INC_OUTPUT_SENSOR(b, 4);
    b.SENSOR[0].ONLY_EXCL = true;
    b.SENSOR[2].ONLY_EXCL = true;
    // The 9 is set beforehand to show that numbering leaves an excluded sensor's `NR` as it was
    // and does not reset it to 0.
    b.SENSOR[2].NR = 9;
    UPDATE_OUTPUT_NUMBERS(b);
    EXPECT_EQ(b.SENSOR[1].NR, 1);
    // Sensor 3 is the second one not excluded, so it gets channel 2 and the numbers have no gap.
    EXPECT_EQ(b.SENSOR[3].NR, 2);
    EXPECT_EQ(b.SENSOR[0].NR, 0);
    EXPECT_EQ(b.SENSOR[2].NR, 9);
    EXPECT_EQ(b.NCHANNEL, 2);
}

TEST(OutputRecords, ActionLineOfAnUnknownOrAbsentOwnerTakesNoPosition) {
    // An unknown owner word always; an owner word whose subsystem is not built, while there is one.
    std::vector<std::string> lines{"nonsense 1 2"};
    for (const action_owner_type& o : action_owners()) {
        // A null `input` marks an owner that is not built. The size check takes the first such
        // owner only.
        if (!o.input && lines.size() == 1) lines.push_back(std::string(o.word) + " something 3 tx");
    }
    const int rejected = static_cast<int>(lines.size());
    // The empty line is added after `rejected` was counted: it must give neither an action nor a
    // message.
    lines.emplace_back();
    ardvane::testing::CapturedMessages messages;
    masterfile_type mf;
    mf.filename = "ctrl.vrc";
    mf.line_number = 4;
    action_list_type actions;
    for (const std::string& line : lines) {
        words_type w;
        GETWORDS2(line, w);
        ACTION_INPUT_DISPATCH(w, mf, actions);
    }
    EXPECT_EQ(actions.count(), 0);
    EXPECT_EQ(messages.count("*** ERROR *** Error in command line 4 Masterfile name: ctrl.vrc"), rejected);
    EXPECT_EQ(messages.count("*** ERROR *** Action sensor neglected"), rejected);
    // No action was accepted, so even position 1 is beyond the list.
    const double one[] = {1.0};
    ACTION_CALL_DISPATCH(1, actions, one);  // out of range: nothing
}

// What each kind of owner receives of the returned vector at position 2 of five values:
// element 2, the elements 2 to 5, or all five; a position beyond the vector reaches no one.
namespace {
// The receivers are plain functions without a context argument, so they record through a variable
// at file level. It must be cleared before each call.
std::vector<double> received;
void take_one(int, action_list_type&, double v) { received = {v}; }
void take_many(int, action_list_type&, std::span<const double> v) { received.assign(v.begin(), v.end()); }
}  // namespace

TEST(OutputRecords, ActionOwnersReceiveTheirPartOfTheVector) {
    action_list_type actions;
    INC_ACTION_SENSOR(actions, 6);
    const double vector[] = {1.0, 2.0, 3.0, 4.0, 5.0};
    // Each owner has exactly one receiving function set, and which one it is decides the part of
    // the vector it gets. Members left out of the braces are null.
    const action_owner_type one{"one", nullptr, take_one}, tail{"tail", nullptr, nullptr, take_many},
        whole{"whole", nullptr, nullptr, nullptr, take_many};
    const struct {
        const action_owner_type* owner;
        std::vector<double> expected;
    } cases[] = {{&one, {2.0}}, {&tail, {2.0, 3.0, 4.0, 5.0}}, {&whole, {1.0, 2.0, 3.0, 4.0, 5.0}}};
    for (const auto& c : cases) {
        received.clear();
        // Positions count from 1, so position 2 is `vector[1]`, the value 2.0.
        ACTION_CALL_OWNER(c.owner, 2, actions, vector);
        EXPECT_EQ(received, c.expected) << c.owner->word;
    }
    received.clear();
    // The action list has six entries but the vector only five values, so here it is the vector's
    // length that rules out position 6.
    ACTION_CALL_OWNER(&one, 6, actions, vector);
    EXPECT_TRUE(received.empty());
}
