/*
 * Checks the constants that NEWMARK_INITIALISE derives from beta, gamma and deltat, and how
 * NEWMARK_INPUT reads a newmark sub-block. The tests of the constants fill a local newmark_type,
 * while the reading tests write a scratch command file and inspect the shared newmark_state().
 * That state outlives a test, so each reading test resets it before it reads.
 */
#include "body/newmark.hpp"

#include <gtest/gtest.h>

#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/stop.hpp"

using namespace ardvane;
using ardvane::body::newmark_state;
using ardvane::body::newmark_type;
using ardvane::testing::CapturedMessages;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;

namespace {

// Reads `block` (the lines after `begin newmark;`) and returns the first command after it.
std::string read_newmark(const ScratchDir& dir, const std::string& block) {
    // The block has to bring its own `end newmark;`. The appended command shows where reading
    // stopped: stopping too early or too late would make the next command something other than
    // "after".
    OpenCommandFile file(dir.write("newmark.vrc", block + "after;\n"));
    body::NEWMARK_INPUT(file.mf);
    return file.next().word[1];
}

}  // namespace

TEST(Newmark, ConstantsOfTheTrapezoidalRule) {
    // Clears the global step, so that the 0.2 checked at the end can only come from
    // NEWMARK_INITIALISE.
    core::reset_global_vars();
    newmark_type nm;
    nm.beta = 0.25;
    nm.gamma = 0.5;
    nm.deltat = 0.2;
    body::NEWMARK_INITIALISE(nm);
    EXPECT_NEAR(nm.acc_factor, 100.0, 1e-12);      // 1/(0.25*0.04)
    EXPECT_NEAR(nm.vel_factor, 0.1, 1e-15);        // 0.5*0.2
    EXPECT_NEAR(nm.pred_vel_factor, 0.1, 1e-15);   // 0.5*0.2
    EXPECT_NEAR(nm.pred_pos_factor, 0.01, 1e-15);  // 0.04*0.5*0.5
    EXPECT_NEAR(nm.damp_factor, 10.0, 1e-12);      // 0.5/(0.25*0.2)
    EXPECT_EQ(core::global_vars().GLOBAL_DELTAT, 0.2);
}

TEST(Newmark, PredictorAndCorrectorAreExactForConstantAcceleration) {
    // Motion x = x0 + v0 t + a t^2/2: one step with the rates updated from the constants must
    // land on the exact position and velocity, whatever beta and gamma.
    newmark_type nm;  // beta 0.27, gamma 0.51
    nm.deltat = 0.05;
    body::NEWMARK_INITIALISE(nm);
    const double x0 = 1.3, v0 = -0.7, a = 9.81, dt = nm.deltat;
    // The predictor takes only part of the acceleration term: with beta 0.27 and dt 0.05 its
    // factor is 0.0025 * 0.5 * 0.46 = 0.000575, against 0.00125 in the exact motion. The remaining
    // 0.000675 a times acc_factor = 1/(0.27 * 0.0025) gives back a.
    const double predq = x0 + dt * v0 + nm.pred_pos_factor * a;
    const double predqdot = v0 + nm.pred_vel_factor * a;
    const double x1 = x0 + v0 * dt + 0.5 * a * dt * dt;
    const double acc = nm.acc_factor * (x1 - predq);
    EXPECT_NEAR(acc, a, 1e-9);
    EXPECT_NEAR(predqdot + nm.vel_factor * acc, v0 + a * dt, 1e-12);
}

TEST(Newmark, InitialiseRefusesNonPositiveBetaOrStep) {
    // Each pair breaks one condition and keeps the other valid. Both values stand in the divisor
    // of acc_factor, so zero has no usable result.
    for (const auto& [beta, dt] : {std::pair{0.0, 0.01}, std::pair{-0.25, 0.01}, std::pair{0.25, 0.0}}) {
        newmark_type nm;
        nm.beta = beta;
        nm.deltat = dt;
        EXPECT_THROW(body::NEWMARK_INITIALISE(nm), StopRun) << beta << " " << dt;
    }
}

TEST(Newmark, SubBlockCommands) {
    struct Case {
        const char* block;
        double bdynamic;
        int symmetry;
        bool symmetric_solve;
    };
    // Real input is rounded to the nearest whole number, halves away from zero: 0.4 gives 0, 0.5
    // gives 1 and -0.5 gives -1. Rows without a bdynamic command expect its default of 1.
    const Case cases[] = {
        {"bdynamic 0.4;\n", 0.0, 1, true},
        {"bdynamic 0.5;\n", 1.0, 1, true},
        {"bdynamic -0.5;\n", -1.0, 1, true},
        {"Symmetry 1.4;\n", 1.0, 1, true},
        {"symmetry 2 extra words;\n", 1.0, 2, false},
        {"symmetry 0;\n", 1.0, 0, false},
    };
    for (const Case& c : cases) {
        // Needed for every row: the -1 stored by the third would otherwise show up in the symmetry
        // rows, which expect the default.
        body::reset_newmark_state();
        ScratchDir dir;
        CapturedMessages messages;
        // Also covers command words in capitals, an indented comment and a repeated deltat, of
        // which the last value wins.
        EXPECT_EQ(read_newmark(dir, std::string("BETA 0.3;\n  ; comment\ngamma 0.6;\n") + c.block +
                                        "deltat 0.01;\ndeltat 0.005;\nend newmark;\n"),
                  "after");
        const newmark_type& nm = newmark_state().NEWMARK;
        EXPECT_EQ(nm.beta, 0.3);
        EXPECT_EQ(nm.gamma, 0.6);
        EXPECT_EQ(nm.deltat, 0.005);
        EXPECT_EQ(core::global_vars().GLOBAL_DELTAT, 0.005);
        EXPECT_EQ(nm.bdynamic, c.bdynamic) << c.block;
        EXPECT_EQ(nm.symmetry, c.symmetry) << c.block;
        EXPECT_EQ(nm.symmetric_solve, c.symmetric_solve) << c.block;
        EXPECT_EQ(messages.lines, (std::vector<std::string>{"Newmark commands read with succes"}));
    }
}

TEST(Newmark, UnknownCommandAndBlankLineAreReportedAndPassed) {
    body::reset_newmark_state();
    ScratchDir dir;
    CapturedMessages messages;
    EXPECT_EQ(read_newmark(dir, "alpha 0.1;\n\ndeltat 0.01;\nend newmark;\n"), "after");
    const std::string name = dir.path("newmark.vrc");
    // Neither line ends the reading, so deltat is still taken and the success message follows.
    EXPECT_EQ(messages.lines, (std::vector<std::string>{
                                  "*** ERROR ***  in command line 1 Masterfile name: " + name,
                                  "*** WARNING *** No line termination in command line 2",
                                  "Newmark commands read with succes"}));
}

TEST(Newmark, BadValueIsReportedAndTheSubBlockPassedToItsEnd) {
    body::reset_newmark_state();
    ScratchDir dir;
    CapturedMessages messages;
    // The `end` of the sub-block must not be left to the enclosing reader.
    EXPECT_EQ(read_newmark(dir, "deltat 0.01;\nbeta abc;\ngamma 0.6;\nend newmark;\n"), "after");
    EXPECT_EQ(newmark_state().NEWMARK.deltat, 0.01);
    // Still the default: commands after the bad value are skipped, while the deltat before it is
    // kept.
    EXPECT_EQ(newmark_state().NEWMARK.gamma, 0.51);
    EXPECT_EQ(messages.lines,
              (std::vector<std::string>{"*** ERROR *** Error reading parameters in command line: beta abc"}));
}

TEST(Newmark, InputErrorsThatStopTheRun) {
    const char* const blocks[] = {
        "beta 0.25;\ngamma 0.5;\nend newmark;\n",  // no deltat
        "deltat x;\nend newmark;\n",              // deltat unreadable, hence missing
        "beta 0;\ndeltat 0.01;\nend newmark;\n",
        "deltat -0.01;\nend newmark;\n",
        "deltat 0.01;\n",                          // end of file inside the sub-block
    };
    // In the last block the appended `after;` falls inside the unclosed sub-block, and the file
    // ends there.
    for (const char* block : blocks) {
        body::reset_newmark_state();
        ScratchDir dir;
        CapturedMessages messages;
        EXPECT_THROW(read_newmark(dir, block), StopRun) << block;
    }
    body::reset_newmark_state();
    ScratchDir dir;
    CapturedMessages messages;
    EXPECT_THROW(read_newmark(dir, "gamma 0.5;\nend newmark;\n"), StopRun);
    EXPECT_TRUE(messages.has("*** ERROR *** Not all needed Newmark input commands present - error"));
    // The default step is still in place, so a missing deltat is an error even though the field
    // holds a usable value.
    EXPECT_EQ(newmark_state().NEWMARK.deltat, 0.02);
}
