// Wake meandering from the command line: tests/models/wake_meandering.
#include "validation/validation_support.hpp"

using namespace ardvane::validation;

TEST(WakeMeandering, SubBlockReadFromTheCommandFile) {
    ModelRun run("wake_meandering");
    EXPECT_EQ(run.run("wake_input.vrc"), 0) << run.output();
    EXPECT_NE(run.output().find("Dynamic wake meandering model is on"), std::string::npos) << run.output();
    // The search is for exact text, so the spelling "succes" has to match what the program prints,
    // letter for letter.
    EXPECT_NE(run.output().find("Wake commands read with succes"), std::string::npos);
    EXPECT_NE(run.output().find("Mann commands read with succes"), std::string::npos);
    EXPECT_EQ(run.output().find("*** ERROR ***"), std::string::npos);

    // This run's exit code is not checked: its output alone decides, and must hold both the Wake
    // error and the Wind success message, in either order.
    run.run("wake_incomplete.vrc");
    EXPECT_NE(run.output().find("*** ERROR *** Not all needed Wake commands present - error"), std::string::npos)
        << run.output();
    EXPECT_NE(run.output().find("Wind commands read with succes"), std::string::npos);
}
