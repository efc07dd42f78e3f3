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

// With a log file, error and warning lines are counted (also after leading blanks), the
// closing line gives the counts and the name, and the lines after the last error line (the
// last one written to the console as well) can be fetched for a stop that has no text.
TEST(Messages, LogFileCountsErrorsAndKeepsWhatTheConsoleHasNotSeen) {
    reset_message_state();
    ardvane::testing::ScratchDir dir;
    const std::string log = (dir.dir() / "run.log").string();
    ASSERT_TRUE(connect_log(log));
    EXPECT_TRUE(log_lines_not_shown(4).empty());
    message("Reading the model");
    message("*** WARNING *** a warning");
    message(" *** WARNING *** another, indented");
    message("*** ERROR *** the first error");
    message("a line about ***");
    message("*** ERROR *** the last error");
    EXPECT_TRUE(log_lines_not_shown(4).empty());
    message("Maximum iterations exceeded ! Stopping");
    message("Time step : 5");
    EXPECT_EQ(log_lines_not_shown(4), (std::vector<std::string>{"Maximum iterations exceeded ! Stopping", "Time step : 5"}));
    EXPECT_EQ(log_lines_not_shown(1), (std::vector<std::string>{"Time step : 5"}));
    EXPECT_EQ(log_summary(), "Log file " + log + ": 2 errors, 2 warnings");
    message("*** ERROR *** one more");
    message("*** WARNING *** and one");
    EXPECT_EQ(message_state().log_errors, 3);
    EXPECT_EQ(message_state().log_warnings, 3);
    reset_message_state();
    ASSERT_TRUE(connect_log(log));
    message("*** ERROR *** alone");
    EXPECT_EQ(log_summary(), "Log file " + log + ": 1 error, 0 warnings");
    reset_message_state();
}

// Errors and warnings written to the console before the log file opens go into the log after
// it opens and count there; plain lines stay on the console only.
TEST(Messages, LinesBeforeTheLogAreKeptForIt) {
    reset_message_state();
    ardvane::testing::ScratchDir dir;
    const std::string log = (dir.dir() / "run.log").string();
    message("Opening main command file: model.vrc");
    message("*** ERROR *** Command unknown and ignored. Line number: 1");
    message("*** WARNING *** early");
    ASSERT_TRUE(connect_log(log));
    message("header");
    write_lines_before_log();
    message("later");
    EXPECT_EQ(log_summary(), "Log file " + log + ": 1 error, 1 warning");
    reset_message_state();
    EXPECT_EQ(ardvane::testing::file_text(log),
              "header\n*** ERROR *** Command unknown and ignored. Line number: 1\n*** WARNING *** early\nlater\n");
}

// A stop counts as one error whatever its reason: after a reason without the error mark the log
// gets the stop's error line (and the count agrees with the log's error lines), after an error
// line the reason has counted itself.
TEST(Messages, EveryStopCountsAsAnError) {
    ardvane::testing::ScratchDir dir;
    const std::string log = (dir.dir() / "run.log").string();
    struct Case {
        const char* last_line;  // written before the stop; empty: none
        int errors;             // closing count
        bool stop_line;         // the log ends with the stop's own error line
    } cases[] = {
        {"", 1, true},
        {"ERROR: NOF deflection shapes must be GE to NOF interface nodes (STOP in MODULE SUPERELEMENT)", 1, true},
        {"Maximum iterations exceeded ! Stopping", 1, true},
        {"*** ERROR *** the reason", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last_line);
        reset_message_state();
        ASSERT_TRUE(connect_log(log));
        if (*c.last_line) message(c.last_line);
        count_stop(1);
        EXPECT_EQ(message_state().log_errors, c.errors);
        count_stop(1);  // once counted, a second call adds nothing
        EXPECT_EQ(log_summary(), "Log file " + log + ": 1 error, 0 warnings");
        reset_message_state();
        const std::string text = ardvane::testing::file_text(log);
        EXPECT_EQ(text.ends_with("*** ERROR *** The run stopped with code 1\n"), c.stop_line) << text;
    }
}
