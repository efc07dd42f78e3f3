#include <gtest/gtest.h>

#include <iomanip>

#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"

using namespace ardvane::core;

TEST(Messages, VersionLineHasNoTrailingBlank) {
    reset_message_state();
    std::vector<std::string> lines;
    message_state().capture = &lines;
    ECHO_VERSION();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Ardvane2MB version: Ardvane2MB 12.4");
    EXPECT_EQ(global_vars().VERSION_ID.size(), 64u);
    reset_message_state();
}

TEST(Messages, ShutdownClosersRunOnceInReverseOrder) {
    reset_message_state();
    std::vector<int> order;
    at_shutdown([&] { order.push_back(1); });
    at_shutdown([&] { order.push_back(2); });
    run_shutdown();
    run_shutdown();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

// A message composed after one that changed the stream's number format reads as `cat` reads.
TEST(Messages, EachMessageStartsFromTheDefaultNumberFormat) {
    ardvane::testing::CapturedMessages m;
    msg("a ", std::fixed, std::setprecision(2), 1.0 / 3.0, " ", std::hex, 255);
    msg("b ", 1.0 / 3.0, " ", 255, " ", 1e-20);
    ASSERT_EQ(m.lines.size(), 2u);
    EXPECT_EQ(m.lines[0], "a 0.33 ff");
    EXPECT_EQ(m.lines[1], "b " + cat(1.0 / 3.0, " ", 255, " ", 1e-20));
    EXPECT_EQ(m.lines[1], "b 0.3333333333 255 1e-20");
}
