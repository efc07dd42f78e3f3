// The program run as users run it: command line, console output, log file and exit code.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "core/command_file_fixture.hpp"

using ardvane::testing::file_text;
using ardvane::testing::ScratchDir;

namespace {

struct RunResult {
    std::string output;  // standard output and standard error
    int code = -1;
};

// Runs the program with `args` in the folder `dir`.
RunResult run_program(const std::filesystem::path& dir, const std::string& args) {
    const std::string command = "cd '" + dir.string() + "' && '" ARDVANE_EXE "' " + args + " 2>&1";
    RunResult r;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    const int status = ::pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

TEST(Program, WithoutArgumentsPrintsVersionAndUsage) {
    ScratchDir dir;
    const RunResult r = run_program(dir.dir(), "");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.output,
              "Ardvane2MB version: Ardvane2MB 12.4\n"
              "Wrong number of arguments: Usage: <exe file> <vrc file>\n");
    EXPECT_EQ(run_program(dir.dir(), "a.vrc b c").code, 1);
}

TEST(Program, MissingModelStops) {
    ScratchDir dir;
    const RunResult r = run_program(dir.dir(), "nothere.vrc");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("Opening main command file: nothere.vrc\nError opening file: nothere.vrc\n"),
              std::string::npos)
        << r.output;
}

// Refused blocks are reported, their lines are met one by one as unknown commands, and the
// run goes on to write its result file.
TEST(Program, RefusedBlocksAreReportedAndTheRunGoesOn) {
    ScratchDir dir;
    std::filesystem::copy_file(ARDVANE_TEST_MODELS "/simulation_log/refused_blocks.vrc", dir.dir() / "model.vrc");
    const RunResult r = run_program(dir.dir(), "model.vrc");
    EXPECT_EQ(r.code, 0) << r.output;
    const std::string log = file_text(dir.dir() / "log/refused_blocks.log");
    auto count = [&](const std::string& text) {
        int n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("*** ERROR *** Old_vrc_structure formate no longer valid"), 1) << log;
    EXPECT_EQ(count("*** ERROR *** blade_c2_input requested without prior information of blade numbers - error"), 1);
    const std::string unknown = "*** ERROR *** Command unknown and ignored. Line number: ";
    EXPECT_EQ(count(unknown), 5);  // nbodies, end; nsec, sec, end
    for (int line : {13, 14, 17, 18, 19}) EXPECT_EQ(count(unknown + std::to_string(line) + " "), 1) << line;
    EXPECT_EQ(count("Simulation commands read with succes"), 1);
    EXPECT_NE(r.output.find("7 errors, 0 warnings"), std::string::npos) << r.output;
    const std::string dat = file_text(dir.dir() / "res/refused_blocks.dat");
    EXPECT_EQ(std::count(dat.begin(), dat.end(), '\n'), 2) << dat;  // two steps of 0.02 s
}

// An error before the simulation block opens the log is on the console, in the log after its
// header and in the closing count.
TEST(Program, ErrorBeforeTheLogIsCountedThere) {
    ScratchDir dir;
    std::ofstream(dir.dir() / "model.vrc")
        << "stray_before 1;\n" << file_text(ARDVANE_TEST_MODELS "/simulation_log/model.vrc");
    const RunResult r = run_program(dir.dir(), "model.vrc");
    EXPECT_EQ(r.code, 0) << r.output;
    const std::string error = "*** ERROR *** Command unknown and ignored. Line number: 1 ";
    EXPECT_NE(r.output.find(error), std::string::npos) << r.output;
    const std::string log = file_text(dir.dir() / "out/model.log");
    EXPECT_NE(log.find(error), std::string::npos) << log;
    EXPECT_NE(r.output.find("Log file out/model.log: 2 errors, 0 warnings"), std::string::npos) << r.output;
}

TEST(Program, ModelWithLogFile) {
    ScratchDir dir;
    std::filesystem::copy_file(ARDVANE_TEST_MODELS "/simulation_log/model.vrc", dir.dir() / "model.vrc");
    const RunResult r = run_program(dir.dir(), "model.vrc ignored");  // a second argument is not used
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("Ardvane2MB version: Ardvane2MB 12.4\n"
                            "Opening main command file: model.vrc\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Logfile: out/model.log is open for log outputs\n"), std::string::npos) << r.output;

    const std::string log = file_text(dir.dir() / "out" / "model.log");
    const std::string rule(120, '_');
    const std::regex expected(rule + "\n +Version ID : Ardvane2MB 12.4\n +Log file output\n"
                              " +Time : \\d\\d:\\d\\d:\\d\\d\n +Date : \\d\\d:\\d\\d\\.\\d{4}\n" + rule + "\n"
                              "Continue on no convergence = true\n"
                              "Newmark commands read with succes\n"
                              "Simulation commands read with succes\n"
                              "\\*\\*\\* ERROR \\*\\*\\* Command unknown and ignored\\. Line number: 10 Masterfile name: model\\.vrc\n"
                              "Initialization of structure\n"
                              "Initialization of wind\n"
                              "Starting simulation\n"
                              "(Global time = [0-9.e+-]+ Iter = 0\n)+"
                              "Elapsed time : [0-9.e+-]+\n");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

TEST(Program, FatalErrorAfterTheLogOpensReachesTheConsoleToo) {
    ScratchDir dir;
    std::filesystem::copy_file(ARDVANE_TEST_MODELS "/fatal_after_log/model.vrc", dir.dir() / "model.vrc");
    const RunResult r = run_program(dir.dir(), "model.vrc");
    EXPECT_EQ(r.code, 1) << r.output;
    const std::string log = file_text(dir.dir() / "log" / "model.log");
    const std::size_t at = log.rfind("*** ERROR ***");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string fatal = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(r.output.find(fatal + "\n*** ERROR *** The run stopped with code 1 (see the log file log/model.log)\n"),
              std::string::npos)
        << r.output;
}

// A file of the run that cannot be written whole (here one that leads to a full device) is
// reported by name and the run ends with code 1; the other files are written as usual. The
// report goes to the log when there is one, and the console points there.
TEST(Program, IncompleteOutputFileFailsTheRun) {
    struct Case {
        const char* model;     // folder of tests/models
        const char* vrc;
        const char* full;      // the file that cannot be written
        const char* console;   // expected on the console
        const char* file;      // another file of the run, or none
        const char* text;      // expected in it
    } cases[] = {
        {"output_general", "model.vrc", "results/general_ascii.dat",
         "*** ERROR *** Error writing file ./results/general_ascii.dat - the file is incomplete\n",
         "results/general_bin.sel", "Scale factors:"},
        {"simulation_log", "model.vrc", "out/model.log",
         "*** ERROR *** Error writing the log file out/model.log - it is incomplete\n", nullptr, nullptr},
        {"mbdy_cantilever", "selfweight.vrc", "reports/beam.txt",
         "*** ERROR *** Output files are incomplete (see the log file ./log/selfweight.log)\n", "log/selfweight.log",
         "*** ERROR *** Error writing file ./reports/beam.txt - the file is incomplete\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::filesystem::copy(std::filesystem::path(ARDVANE_TEST_MODELS) / c.model, dir.dir(),
                              std::filesystem::copy_options::recursive);
        const std::filesystem::path full = dir.dir() / c.full;
        std::filesystem::create_directories(full.parent_path());
        std::filesystem::create_symlink("/dev/full", full);
        const RunResult r = run_program(dir.dir(), c.vrc);
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_NE(r.output.find(c.console), std::string::npos) << r.output;
        if (c.file) {
            EXPECT_NE(file_text(dir.dir() / c.file).find(c.text), std::string::npos) << c.file;
        }
    }
}

TEST(Program, StopWrittenOnlyToTheLogLeavesAConsoleLine) {
    ScratchDir dir;
    std::filesystem::copy_file(ARDVANE_TEST_MODELS "/stopped_with_log/model.vrc", dir.dir() / "model.vrc");
    const RunResult r = run_program(dir.dir(), "model.vrc");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(file_text(dir.dir() / "log" / "model.log").find("Maximum iterations exceeded ! Stopping"),
              std::string::npos);
    EXPECT_NE(r.output.find("*** ERROR *** The run stopped with code 1 (see the log file log/model.log)\n"
                            "Log file log/model.log: 1 error, 0 warnings\n"),
              std::string::npos)
        << r.output;
}

// A plug-in library that stops the run ends the process inside its call (here the mooring
// library on a start-state file cut short): the log still gets an error line for the stop and
// the console the closing count, so the run is not reported clean.
TEST(Program, StopInsideALibraryIsCountedInTheLog) {
    ScratchDir dir;
    std::string model = file_text(ARDVANE_TEST_MODELS "/elasticbar/seabed.vrc");
    auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = model.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        model.replace(at, from.size(), to);
    };
    replace("  time_stop 20;", "  time_stop 0.1;\n  logfile ./log/model.log;");
    replace("read_write_initcond 0 1;", "read_write_initcond 1 0;");
    std::ofstream(dir.dir() / "model.vrc") << model;
    std::ofstream(dir.dir() / "Tethrin_init.dat") << "0 0.5\n";
    const RunResult r = run_program(dir.dir(), "model.vrc");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_TRUE(std::regex_search(r.output, std::regex(R"(\*\*\* ERROR \*\*\* .*Tethrin_init\.dat)"))) << r.output;
    const std::string stop = "*** ERROR *** A library ended the run from inside its call (its reason is on the console)";
    EXPECT_NE(file_text(dir.dir() / "log" / "model.log").find(stop + "\n"), std::string::npos);
    EXPECT_NE(r.output.find(stop + "\nLog file ./log/model.log: 1 error, 0 warnings\n"), std::string::npos) << r.output;
}
