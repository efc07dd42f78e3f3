/*
 * Feeds the text of `simulation` blocks to SIMINPUT through a scratch file and checks the
 * settings, the messages and the point where reading stops. Results arrive in three global places:
 * the simulation settings, the Newmark record and the message state with its log file. The helper
 * resets the first two before each read, while each test arranges its own message capture. Most
 * message checks compare exact text, so wording is part of what is tested.
 */
#include "sim/simulation_input.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "body/newmark.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/stop.hpp"

using namespace ardvane;
using namespace ardvane::core;
using ardvane::testing::CapturedMessages;
using ardvane::testing::InDir;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::file_text;
using ardvane::testing::ScratchDir;

namespace {

// Each block in these tests carries this nested block, so a test that expects a stop for missing
// commands isolates time_stop as the cause.
const std::string kNewmark = "begin newmark;\ndeltat 0.02;\nend newmark;\n";

// Reads the lines of a `simulation` block (after its `begin` line) from a fresh state and
// returns the first command after the block.
std::string read_simulation(const ScratchDir& dir, const std::string& block) {
    // Some tests read several blocks in a row; without these resets a value from one block would
    // pass for a default or a result of the next.
    reset_simulation_settings();
    body::reset_newmark_state();
    // The extra command behind the block shows where SIMINPUT stopped: getting "after" back means
    // that it consumed the block's end line and nothing beyond it.
    OpenCommandFile file(dir.write("sim.vrc", block + "after;\n"));
    SIMINPUT(file.mf);
    return file.next().word[1];
}

}  // namespace

TEST(SimulationInput, MinimalBlockKeepsTheDefaults) {
    ScratchDir dir;
    CapturedMessages messages;
    EXPECT_EQ(read_simulation(dir, "time_stop 100;\n" + kNewmark + "end simulation;\n"), "after");
    const SimulationSettings& s = simulation_settings();
    EXPECT_EQ(s.time_stop, 100.0);
    EXPECT_EQ(s.solver_relax, 1.0);
    EXPECT_EQ(s.max_iterations, 100);
    EXPECT_EQ(s.solvertype, 1);
    EXPECT_EQ(s.convergence_limits, (std::array<double, 3>{10.0, 1.0, 1e-7}));
    EXPECT_FALSE(s.continue_on_no_convergence);
    EXPECT_FALSE(s.ANIMATION_NAME || s.VISUALIZATION || s.LOGFILE_NAME);
    // The time step of the nested block lands in the Newmark record, not in the simulation
    // settings.
    EXPECT_EQ(body::newmark_state().NEWMARK.deltat, 0.02);
    // The whole list is compared, so an additional message fails the test. The nested block
    // reports first because it ends first.
    EXPECT_EQ(messages.lines, (std::vector<std::string>{"Newmark commands read with succes",
                                                        "Simulation commands read with succes"}));
}

TEST(SimulationInput, Keywords) {
    ScratchDir dir;
    CapturedMessages messages;
    read_simulation(dir,
                    "time_stop 100;\nmax_iterations 12.5;\nsolvertype 2.9;\nsolver_relax 0.8;\n"
                    "on_no_convergence Continue;\nconvergence_limits 1e3 1d-1 1e-6;\nanimation Anim/Run1.dat;\n"
                    "visualization 'Vis.hdf5' 5 1000;\n" +
                        kNewmark + "end simulation;\n");
    const SimulationSettings& s = simulation_settings();
    // Iterations are rounded with halves going away from zero, 12.5 to 13 and below -2.5 to -3,
    // while the solver type is cut to its integer part, 2.9 to 2.
    EXPECT_EQ(s.max_iterations, 13);
    EXPECT_EQ(s.solvertype, 2);
    EXPECT_EQ(s.solver_relax, 0.8);
    EXPECT_TRUE(s.continue_on_no_convergence);
    // The exponent letter d is accepted like e, so 1d-1 reads as 0.1.
    EXPECT_EQ(s.convergence_limits, (std::array<double, 3>{1000.0, 0.1, 1e-6}));
    // An unquoted name is turned to lower case; the quoted 'Vis.hdf5' below keeps its capitals.
    EXPECT_EQ(s.ANIMATION_NAME, "anim/run1.dat");
    ASSERT_TRUE(s.VISUALIZATION);
    EXPECT_EQ(s.VISUALIZATION->filename, "Vis.hdf5");
    EXPECT_EQ(s.VISUALIZATION->start_time, 5.0);
    // The requested stop time of 1000 is limited to the time_stop of 100.
    EXPECT_EQ(s.VISUALIZATION->stop_time, 100.0);
    EXPECT_TRUE(messages.has("Continue on no convergence = true"));

    read_simulation(dir, "time_stop 100;\nmax_iterations -2.5;\nvisualization v.hdf5 5;\non_no_convergence stop;\n"
                         + kNewmark + "end simulation;\n");
    // A negative count is stored as it is read, without a lower limit.
    EXPECT_EQ(simulation_settings().max_iterations, -3);
    // A start time given without a stop time is not used: the 5 is dropped and the range becomes 0
    // to time_stop.
    EXPECT_EQ(simulation_settings().VISUALIZATION->start_time, 0.0);
    EXPECT_EQ(simulation_settings().VISUALIZATION->stop_time, 100.0);
    EXPECT_TRUE(messages.has("Continue on no convergence = false"));

    // A visualization line before time_stop gets the stop time 0.
    read_simulation(dir, "visualization v.hdf5;\ntime_stop 100;\n" + kNewmark + "end simulation;\n");
    EXPECT_EQ(simulation_settings().VISUALIZATION->stop_time, 0.0);
}

TEST(SimulationInput, BadLinesAreReportedAndReadingGoesOn) {
    ScratchDir dir;
    CapturedMessages messages;
    const std::string name = dir.path("sim.vrc");
    EXPECT_EQ(read_simulation(dir, "time_stop 10;\n"                    // 1
                                   "convergence_limits 1 2;\n"          // 2
                                   "max_iterations many;\n"             // 3
                                   "on_no_convergence maybe;\n"         // 4
                                   "begin gravity;\ng 9.81;\nend gravity;\n"  // 5-7: passed over
                                   "frequency 5;\n" +                   // 8
                                       kNewmark + "end simulation;\n"),
              "after");
    const SimulationSettings& s = simulation_settings();
    // Two values instead of three leave the defaults untouched; the 1 and 2 are not stored in
    // part.
    EXPECT_EQ(s.convergence_limits, (std::array<double, 3>{10.0, 1.0, 1e-7}));
    EXPECT_EQ(s.max_iterations, 100);
    EXPECT_EQ(messages.lines, (std::vector<std::string>{
                                  "*** ERROR *** Not correct number of parameters in command line",
                                  "*** ERROR *** Error reading parameters in command line: convergence_limits 1",
                                  "*** ERROR *** Error in command line 2 Masterfile name: " + name,
                                  "*** ERROR *** Error reading parameters in command line: max_iterations many",
                                  "*** ERROR *** Error in command line 3 Masterfile name: " + name,
                                  "Error reading on_no_covergence parameter",
                                  "Error in command line 4 Masterfile name: " + name,
                                  "*** ERROR *** Error in command line 5 Masterfile name: " + name,
                                  "*** ERROR *** Error in command line 8 Masterfile name: " + name,
                                  "Newmark commands read with succes",
                                  "Simulation commands read with succes"}));
}

TEST(SimulationInput, MissingTimeStopStopsTheRun) {
    // An absent time_stop and one whose value is not a number must end the same way: the
    // unreadable line does not count as given.
    for (const std::string block : {"end simulation;\n", "time_stop ten;\nend simulation;\n"}) {
        ScratchDir dir;
        CapturedMessages messages;
        EXPECT_THROW(read_simulation(dir, kNewmark + block), StopRun) << block;
        EXPECT_TRUE(messages.has("*** ERROR *** Not all needed Simulation commands present - error"));
    }
}

TEST(SimulationInput, LogFileInNewFoldersReceivesHeaderAndLaterMessages) {
    ScratchDir dir;
    InDir here(dir.dir());
    reset_message_state();
    std::vector<std::string> out;
    // Only console output is captured here, so that ordinary messages can reach the log file.
    message_state().capture_stdout = &out;
    ECHO_VERSION();
    read_simulation(dir, "time_stop 1;\nlogfile Logs/Run1/case.log;\n" + kNewmark + "end simulation;\n");
    message("after the block");
    // This comes before `out` goes out of scope, since the message state holds its address.
    reset_message_state();

    // The path has been turned to lower case, folders included, and the file is read back under
    // that name.
    EXPECT_EQ(out, (std::vector<std::string>{"Logfile: logs/run1/case.log is open for log outputs"}));
    const std::string log = file_text("logs/run1/case.log");
    const std::string rule(120, '_');
    // Time and date differ from run to run, so only their form is matched. The last line shows
    // that the log stays in use after the block has been read.
    const std::regex header(rule + "\n +Version ID : Ardvane2MB 12.4\n +Log file output\n"
                            " +Time : [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\n"
                            " +Date : [0-3][0-9]:[01][0-9]\\.[0-9]{4}\n" + rule + "\n"
                            "Newmark commands read with succes\nSimulation commands read with succes\n"
                            "after the block\n");
    EXPECT_TRUE(std::regex_match(log, header)) << log;
}

TEST(SimulationInput, LogFileThatCannotBeOpenedLeavesMessagesOnTheConsole) {
    ScratchDir dir;
    InDir here(dir.dir());
    // A folder cannot be opened as a file for writing, which makes the opening fail on purpose.
    std::filesystem::create_directories("taken.log");  // a folder of that name
    CapturedMessages messages;
    read_simulation(dir, "logfile taken.log;\ntime_stop 1;\n" + kNewmark + "end simulation;\n");
    EXPECT_TRUE(messages.has("*** ERROR *** Error opening logfile:taken.log"));
    EXPECT_TRUE(messages.has("Simulation commands read with succes"));
    // time_stop stands after the logfile line in this block, so its value proves that reading
    // continued past the failed opening.
    EXPECT_EQ(simulation_settings().time_stop, 1.0);
    EXPECT_EQ(message_state().log, nullptr);
}
