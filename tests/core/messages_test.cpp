#include <gtest/gtest.h>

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
