// Damaged copies of the 5 MW example (the rated case with its controller library, shortened to
// a few steps), one per class of bad input: the program never dies on a signal or runs on,
// a damage it cannot run with stops with code 1 and its reason on the console, and a damage
// it reads on from ends with code 0 and the errors of the log counted on the console.
#include <sys/wait.h>

#include <functional>
#include <regex>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

const fs::path kExample = fs::path(ARDVANE_TEST_MODELS) / ".." / ".." / "examples" / "nrel5mw";
const char* const kModel = "steady_11.4.vrc";

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the first match of `pattern` in the file; fails the test when there is none, so that a
// case never passes on an undamaged model.
void replace_in(const fs::path& p, const std::string& pattern, const std::string& by) {
    const std::string text = read_text(p);
    const std::regex re(pattern);
    ASSERT_TRUE(std::regex_search(text, re)) << pattern << " not in " << p;
    std::ofstream(p) << std::regex_replace(text, re, by, std::regex_constants::format_first_only);
}

struct Outcome {
    bool exited = false;  // false: killed by a signal or by the time limit
    int code = -1;
    std::string console;  // standard output and standard error
    std::string log;
};

// Runs the example, shortened to 0.1 s and damaged by `damage`, in a folder of its own, under a
// time limit of 60 s.
Outcome run_damaged(const std::function<void(const fs::path& dir)>& damage) {
    ModelRun run(kExample, "bad_input");
    replace_in(run.dir() / kModel, R"(time_stop [0-9.]+;)", "time_stop 0.1;");
    damage(run.dir());
    const std::string command = "cd '" + run.dir().string() + "' && timeout -s KILL 60 '" ARDVANE_EXE "' " + kModel +
                                " > console.txt 2>&1";
    const int status = std::system(command.c_str());
    Outcome out;
    // The shell reports a child killed by signal s as 128 + s.
    out.exited = WIFEXITED(status) && WEXITSTATUS(status) < 128;
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.console = read_text(run.dir() / "console.txt");
    out.log = read_text(run.dir() / "log" / "steady_11.4.log");
    return out;
}

std::function<void(const fs::path&)> in_file(const std::string& file, const std::string& pattern,
                                             const std::string& by) {
    return [=](const fs::path& dir) { replace_in(dir / file, pattern, by); };
}

}  // namespace

TEST(BadInput, EveryClassEndsLoudly) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        int code;
        const char* console;  // on the console, as the last line written before the closing lines
    } cases[] = {
        // The library writes 7 returned values and 1 init value whatever the input declares.
        {"controller writing past arraysizes_update (5 of 7)",
         in_file("control.inc", "arraysizes_update 5 7;", "arraysizes_update 5 5;"), 1,
         "*** ERROR *** DLL ./lib/baseline_control.so, procedure update: it wrote up to value 7 of the returned values, "
         "whose declared size is 5 (arraysizes_update) - stopping"},
        {"controller writing one value past arraysizes_update",
         in_file("control.inc", "arraysizes_update 5 7;", "arraysizes_update 5 6;"), 1,
         "it wrote up to value 7 of the returned values, whose declared size is 6 (arraysizes_update)"},
        {"controller init writing into an empty vector",
         in_file("control.inc", "arraysizes_init 1 1;", "arraysizes_init 1 0;"), 1,
         "procedure init: it wrote up to value 1 of the returned values, whose declared size is 0 (arraysizes_init)"},
        {"type2_dll block that gave up on an unreadable number",
         in_file("control.inc", "arraysizes_update 5 7;", "arraysizes_update 5 x;"), 1,
         "*** ERROR *** DLL ./lib/baseline_control.so: its type2_dll sub-block was not read whole"},
        {"controller array of 2^31 values", in_file("control.inc", "arraysizes_init 1 1;", "arraysizes_init 1 1e308;"),
         1, "*** ERROR *** arraysizes_init 1e+308: an array of that many values (8 bytes each) would exceed the limit "
            "of 1 GiB for one array of the model"},
        {"aerodynamic sections beyond the limit", in_file("aero.inc", "aerosections 40;", "aerosections 1e9;"), 1,
         "*** ERROR *** aerodynamic sections of a blade 1000000000: an array of that many values"},
        {"blades beyond the limit", in_file("aero.inc", "nblades 3;", "nblades 1e9;"), 1,
         "*** ERROR *** nblades 1000000000: an array of that many values"},
        {"tower drag sections beyond the limit",
         in_file("data/tower_drag.inc", "aerodrag_sections uniform 45;", "aerodrag_sections uniform 1e9;"), 1,
         "*** ERROR *** aerodrag_sections uniform 1000000000: an array of that many values"},
        // A blade on a blade_c2_def curve whose link names no main body to carry it is carried
        // by a main body named blade_c2_def, which the model has not.
        {"blade on its curve without a carrying main body",
         [](const fs::path& dir) {
             replace_in(dir / "aero.inc", "link 1 mbdy_c2_def blade1;", "link 1 blade_c2_def;");
             replace_in(dir / "aero.inc", "end aero;",
                        "end aero;\nbegin blade_c2_def;\n  blade 0 4;\n  sec 1 0 0 0 0;\n  sec 2 0 0 20 0;\n"
                        "  sec 3 0 0 40 0;\n  sec 4 0 0 61.5 0;\nend blade_c2_def;");
         },
         1, "*** ERROR *** Main body not found, name: blade_c2_def"},
        {"time_stop beyond the step counter", in_file(kModel, "time_stop 0.1;", "time_stop 1e308;"), 1,
         "*** ERROR *** time_stop 1e+308 in steps of 0.02 takes inf time steps, more than the step counter holds "
         "(2147483647)"},
        {"truncated controller library",
         [](const fs::path& dir) {
             const fs::path lib = dir / "lib" / "baseline_control.so";
             fs::resize_file(lib, fs::file_size(lib) / 2);
         },
         1, "its segments reach beyond the end of the file"},
        {"orientation sub-block lost", in_file("structure.inc", R"(begin orientation;[\s\S]*end orientation;)", ""), 1,
         "*** ERROR *** In topologi, orientation not defined!"},
        // A stop whose reason is not an error line: the console shows the log lines it has not seen.
        {"iteration limit",
         in_file(kModel, "convergence_limits 100 1 1e-7;", "convergence_limits 1e-30 1e-30 1e-30;\n  max_iterations 2;"),
         1, "Maximum iterations exceeded ! Stopping\nTime step : 1"},
        // Not-a-number words are unreadable numbers: the wind block reports it and reads on.
        {"wind speed -inf", in_file(kModel, "wsp 11.4;", "wsp -inf;"), 0,
         "*** ERROR *** Error reading parameters in command line: wsp -inf"},
        // Element and node numbers beyond the int range are clamped: the sensor finds no body
        // and writes zeros, and its channel texts are made without overflowing the int.
        {"force sensor at element 1e308, node -1e308",
         in_file("channels.inc", "mbdy momentvec towertop 1 1 towertop", "mbdy momentvec towertop 1e308 -1e308 towertop"),
         0, "*** ERROR *** Error finding body based on main body name and element number, name: towertop 2147483647"},
        // An emptied include leaves its part of the model out: the run says so in its count.
        {"emptied aerodynamics file", [](const fs::path& dir) { std::ofstream(dir / "aero.inc"); }, 0,
         "Log file ./log/steady_11.4.log: 0 errors, 1 warning\n"},
        {"nan in the section data", in_file("data/tower.st", R"(\n8\.76 )", "\nnan "), 1, "\"nan\" is not a number"},
    };
    const std::regex summary(R"(\nLog file \./log/steady_11\.4\.log: ([0-9]+) errors?, [0-9]+ warnings?\n$)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = run_damaged(c.damage);
        ASSERT_TRUE(out.exited) << "killed or hung\n" << out.console;
        // A build with the sanitizers reports what the run must never do.
        EXPECT_EQ(out.console.find("runtime error:"), std::string::npos) << out.console;
        EXPECT_EQ(out.console.find("AddressSanitizer"), std::string::npos) << out.console;
        EXPECT_EQ(out.code, c.code) << out.console;
        EXPECT_NE(out.console.find(c.console), std::string::npos) << "no \"" << c.console << "\"\n" << out.console;
        // Every run closes with the count of the log's errors, and every error line of the log
        // is on the console too.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out.console, m, summary)) << out.console;
        int errors = 0;
        for (std::size_t at = out.log.find("*** ERROR ***"); at != std::string::npos;
             at = out.log.find("*** ERROR ***", at + 1)) {
            const std::string line = out.log.substr(at, out.log.find('\n', at) - at);
            EXPECT_NE(out.console.find(line), std::string::npos) << line;
            ++errors;
        }
        EXPECT_EQ(std::stoi(m[1]), errors) << out.console;
        if (c.code == 1) {
            EXPECT_NE(out.console.find("*** ERROR *** The run stopped with code 1 (see the log file ./log/steady_11.4.log)"),
                      std::string::npos)
                << out.console;
        }
    }
}

// The classes of bad input of the elastic bodies, on damaged copies of the clamped cantilever
// under a tip force (tests/models/mbdy_cantilever/tipforce.vrc): what the run cannot go on with
// stops it with code 1 and the reason naming the body or the line, what it reads on from is
// reported in the log and the run ends with code 0.
TEST(BadInput, BodyClassesOfACantilever) {
    struct Case {
        const char* what;
        const char* pattern;  // replaced in tipforce.vrc
        const char* by;
        int code;
        const char* text;  // on the console (code 1) or in the log (code 0)
    } cases[] = {
        {"newmark sub-block without deltat", "    deltat 0.002;\n", "    beta 0.27;\n", 1,
         "*** ERROR *** Not all needed Newmark input commands present - error"},
        {"beta zero", "    deltat 0.002;\n", "    deltat 0.002;\n    beta 0;\n", 1, "*** ERROR *** Newmark beta must be positive"},
        {"unreadable Newmark value", "    deltat 0.002;\n", "    deltat 0.002;\n    gamma half;\n", 0,
         "*** ERROR *** Error reading parameters in command line: gamma half"},
        {"unknown Newmark command", "    deltat 0.002;\n", "    deltat 0.002;\n    alpha 0.1;\n", 0,
         "*** ERROR ***  in command line 9 Masterfile name: tipforce.vrc"},
        {"mass and damping left out of the iteration matrix", "    deltat 0.002;\n", "    deltat 0.002;\n    bdynamic 0;\n", 1,
         "*** ERROR *** Condensed effective matrix of the reference coordinates is singular or not positive definite "
         "(status 1) in body: beam_1"},
        {"damping of both signs", "    damping 0 0 0 0.02 0.02 0.02;", "    damping_stiffprop 0.01 -0.01 0.01 0.01 0.01 0.01;", 1,
         "*** ERROR *** MATRIX IS NOT DEFINITE: DAMPING MATRIX IN BODY: beam_1"},
        {"negative concentrated mass", "    gravity 0;\n", "    gravity 0;\n    concentrated_mass 4 0 0 0 -500 0 0 0;\n", 1,
         "*** ERROR *** MATRIX IS NOT DEFINITE: MASS MATRIX IN BODY: beam_1"},
        {"body sensor short of a number", "  general time;\n", "  general time;\n  body forcevec 1 1 1;\n", 0,
         "*** ERROR *** Output sensor neglected"},
        {"unknown body sensor", "  general time;\n", "  general time;\n  body forcevect 1 1 1 1;\n", 0,
         "*** ERROR *** Output sensor neglected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelRun run("mbdy_cantilever");
        const std::string file = "tipforce.vrc";
        std::string text = run.text(file);
        const auto at = text.find(c.pattern);
        ASSERT_NE(at, std::string::npos) << c.pattern;
        text.replace(at, std::string(c.pattern).size(), c.by);
        std::ofstream(run.dir() / file) << text;
        const int code = run.run("tipforce.vrc");
        EXPECT_EQ(code, c.code) << run.output();
        const std::string where = c.code == 1 ? run.output() : run.text("log/tipforce.log");
        EXPECT_NE(where.find(c.text), std::string::npos) << "no \"" << c.text << "\" in\n" << where;
    }
}
