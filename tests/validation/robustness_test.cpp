// Bad inputs made from the pendulum example: the program must end (no hang), never die on a
// signal, and stop with code 1 and an error line naming the problem.
#include <sys/wait.h>

#include <climits>
#include <functional>
#include <regex>

#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "results/sel_file.hpp"
#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

const fs::path kExamples = fs::path(ARDVANE_TEST_MODELS) / ".." / ".." / "examples";
const char* const kModel = "pendulum/pendulum.vrc";
const char* const kSections = "data/pendulum.st";

struct Outcome {
    bool exited = false;  // false: killed by a signal or by the time limit
    int code = -1;
    std::string text;     // console and log file
};

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// Replaces the first match of `pattern` in the file (`by` is a regex format: $$ for a $); fails the test when there is none, so that
// a case never passes on an unchanged model.
void replace_in(const fs::path& p, const std::string& pattern, const std::string& by) {
    const std::string text = read_text(p);
    const std::regex re(pattern);
    ASSERT_TRUE(std::regex_search(text, re)) << pattern << " not in " << p;
    write_text(p, std::regex_replace(text, re, by, std::regex_constants::format_first_only));
}

// Runs the pendulum example, shortened to a few steps and changed by `spoil`, in a folder of its
// own, under a time limit of 20 s.
Outcome run_spoilt(const std::function<void(const fs::path& model_dir)>& spoil) {
    ModelRun run(kExamples, "robust");
    const fs::path vrc = run.dir() / kModel;
    replace_in(vrc, R"(time_stop [0-9.]+;)", "time_stop 0.05;");
    spoil(run.dir());
    const std::string command = "cd '" + vrc.parent_path().string() + "' && timeout -s KILL 20 '" ARDVANE_EXE "' '" +
                                vrc.filename().string() + "' > console.txt 2>&1";
    const int status = std::system(command.c_str());
    Outcome out;
    // The shell reports a child killed by signal s as 128 + s.
    out.exited = WIFEXITED(status) && WEXITSTATUS(status) < 128;
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.text = read_text(vrc.parent_path() / "console.txt") + read_text(vrc.parent_path() / "log" / "pendulum.log");
    return out;
}

// Changes every station row of the section file by `edit` on its numbers.
void edit_stations(const fs::path& dir, const std::function<void(std::vector<std::string>&)>& edit) {
    const fs::path st = dir / kSections;
    std::istringstream in(read_text(st));
    std::string line, out;
    while (std::getline(in, line)) {
        if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-')) {
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string x; words >> x;) w.push_back(x);
            edit(w);
            line.clear();
            for (const auto& x : w) line += x + " ";
        }
        out += line + "\n";
    }
    write_text(st, out);
}

}  // namespace

// A table of bad inputs, each with the words its error line must carry.
TEST(Robustness, BadInputsStopWithCodeOneAndANamedError) {
    const auto in_model = [](std::string pattern, std::string by) {
        return [=](const fs::path& dir) { replace_in(dir / kModel, pattern, by); };
    };
    const auto in_sections = [](std::string pattern, std::string by) {
        return [=](const fs::path& dir) { replace_in(dir / kSections, pattern, by); };
    };
    const auto column = [](std::size_t c, std::string value) {
        return [=](const fs::path& dir) { edit_stations(dir, [&](std::vector<std::string>& w) { w.at(c) = value; }); };
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        const char* message;
    } cases[] = {
        // Command file structure.
        {"missing end of new_vrc_structure", in_model(R"(end new_vrc_structure;)", ""),
         "End of file reached inside the new_vrc_structure block"},
        {"nested blocks never closed", in_model(R"(exit;)", "begin output;\nbegin foo;\nbegin bar;\n"),
         "End of file reached inside the output block"},
        {"continue_in_file to a missing file", in_model(R"(exit;)", "continue_in_file ./nosuch.vrc;\nexit;"),
         "Error opening file: ./nosuch.vrc"},
        {"continue_in_file to itself", in_model(R"(exit;)", "continue_in_file ./pendulum.vrc;\nexit;"),
         "is continued in a file that is already open"},
        {"force block without its end swallowing the output block",
         in_model(R"(begin output;)", "begin force;\nbegin base;\nname f;\nmbdy rod;\nnode 3;\nforce 1 0 0;\n"
                                      "end base;\nbegin output;"),
         "End of file reached inside the force block"},
        {"force block with two sub-blocks",
         in_model(R"(begin output;)", "begin force;\nbegin base;\nname f;\nmbdy rod;\nnode 3;\nforce 1 0 0;\n"
                                      "end base;\nbegin base;\nname g;\nend base;\nend force;\nbegin output;"),
         "Command after the sub-block of a force block is not read"},
        {"empty command file", [](const fs::path& dir) { write_text(dir / kModel, ""); },
         "No simulation block with a time_stop was read from pendulum.vrc"},
        {"zero time step", in_model(R"(deltat 0.01;)", "deltat 0;"), "deltat must be positive"},
        {"visualization window of more steps than an int holds",
         in_model(R"(time_stop 0.05;)", "time_stop 0.05;\n  visualization ./vis.hdf5 -1e300 10;"),
         "Visualization file ./vis.hdf5: 2147483647 steps of the structure do not fit in memory"},
        // Main bodies and their centre lines.
        {"duplicate main-body name", in_model(R"(name rod;)", "name support;"),
         "Two main bodies have the name support"},
        {"zero-length centre line", in_model(R"(sec 2 0 0 1.0 0;)", "sec 2 0 0 0.0 0;"), "length of structure less than"},
        {"huge section count", in_model(R"(nsec 2;)", "nsec 2000000000;"),
         "Not all needed topologi_c2def_input commands present"},
        {"huge section number under a huge section count",
         in_model(R"(nsec 2;\s*sec 1 0 0 0.0 0;)", "nsec 2000000000;\nsec 2000000000 0 0 0.0 0;"),
         "c2_def section number 2000000000: an array of that many values"},
        {"node count beyond memory", in_model(R"(node_distribution c2_def;)", "node_distribution uniform 1e12;"),
         "Main body support: its 2147483647 nodes do not fit in memory"},
        {"more bodies than elements", in_model(R"(nbodies 2;)", "nbodies 50;"),
         "More bodies than elements on main_body: rod"},
        // Names that no main body has.
        {"constraint on an unknown main body", in_model(R"(mbdy support;\s*end fix0;)", "mbdy nosuch;\nend fix0;"),
         "Main body not found, name: nosuch"},
        {"orientation with an unknown mother", in_model(R"(mbdy1 support last;)", "mbdy1 nosuch last;"),
         "Main body not found, name: nosuch"},
        {"output sensor on an unknown main body", in_model(R"(mbdy state pos rod)", "mbdy state pos nosuch"),
         "Main body not found, name: nosuch"},
        {"copy of an unknown main body", in_model(R"(name rod;)", "name rod;\ncopy_main_body nosuch;"),
         "Main body not found, name: nosuch"},
        // A blade-data library that does not load leaves the main body without a centre line.
        {"missing blade-data library",
         in_model(R"(sec 6 0 0 10.0 0;\s*end c2_def;)", "sec 6 0 0 10.0 0;\nend c2_def;\nexternal_bladedata_dll 1 1 ./nosuch.so;"),
         "Main body rod has no valid centre line (c2_def) - it cannot be divided into bodies"},
        // Section files.
        {"missing section file", [](const fs::path& dir) { fs::remove(dir / kSections); },
         "opening timoschenko data file ../data/pendulum.st"},
        {"empty section file", [](const fs::path& dir) { write_text(dir / kSections, ""); },
         "End-of-file before main set #1 was found"},
        {"huge station count", in_sections(R"(\$1 2)", "$$1 2000000000"), "is incomplete: end of file"},
        {"short station row", in_sections(R"(\n1 71.51835676 0 0)", "\n1 71.51835676 0"), "is incomplete"},
        {"text instead of a number", column(3, "abc"), "\"abc\" is not a number"},
        {"NaN in a station", column(8, "nan"), "\"nan\" is not a number"},
        {"z not increasing", in_sections(R"(\n1 71)", "\n0 71"), "Z not continously increasing"},
        {"zero modulus of elasticity", column(8, "0"), "modulus of elasticity 0 is not positive"},
        {"zero area", column(15, "0"), "area 0 is not positive"},
        {"negative mass per length", column(1, "-5"), "mass per length -5 is negative"},
    };
    for (const Case& c : cases) {
        const Outcome out = run_spoilt(c.spoil);
        EXPECT_TRUE(out.exited) << c.what << ": killed or hung\n" << out.text;
        EXPECT_EQ(out.code, 1) << c.what << "\n" << out.text;
        EXPECT_NE(out.text.find(c.message), std::string::npos) << c.what << ": no \"" << c.message << "\"\n" << out.text;
    }
}

// The command file cut after every line: the program always ends by itself with code 0 or 1; a
// cut inside an open block is an error that names the block, a file cut before its simulation
// block is complete runs nothing and fails, and every stop says why.
TEST(Robustness, TruncatedCommandFileAtEveryLine) {
    const std::string full = read_text(kExamples / kModel);
    std::vector<std::string> lines;
    std::istringstream in(full);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    int depth = 0;  // blocks open after the kept lines
    bool simulation_read = false;
    for (std::size_t keep = 0; keep <= lines.size(); ++keep) {
        if (keep > 0) {
            std::string first;
            std::istringstream(lines[keep - 1]) >> first;
            if (first == "begin") ++depth;
            if (first == "end") --depth;
            if (lines[keep - 1].find("end simulation;") != std::string::npos) simulation_read = true;
        }
        std::string text;
        for (std::size_t i = 0; i < keep; ++i) text += lines[i] + "\n";
        const Outcome out = run_spoilt([&](const fs::path& dir) {
            write_text(dir / kModel, std::regex_replace(text, std::regex(R"(time_stop [0-9.]+;)"), "time_stop 0.05;"));
        });
        SCOPED_TRACE("cut after line " + std::to_string(keep));
        EXPECT_TRUE(out.exited) << out.text;
        EXPECT_TRUE(out.code == 0 || out.code == 1) << out.code << "\n" << out.text;
        if (out.code == 1) {
            EXPECT_NE(out.text.find("*** ERROR ***"), std::string::npos) << out.text;
        }
        if (depth > 0) {
            EXPECT_EQ(out.code, 1) << out.text;
            EXPECT_NE(out.text.find("End of file reached inside the"), std::string::npos) << out.text;
        } else if (!simulation_read) {
            EXPECT_EQ(out.code, 1) << out.text;
            EXPECT_NE(out.text.find("No simulation block with a time_stop"), std::string::npos) << out.text;
        }
    }
}

// The output window of a run of 1e300 s in steps of 0.01 s (or of any step count beyond the int
// range) ends at the largest step index instead of wrapping round to a negative one.
TEST(Robustness, OutputWindowOfAnEndlessRunStaysInRange) {
    ardvane::core::output_type block;
    ardvane::core::fix_output_window(block, 1e300, 0.01);
    EXPECT_EQ(block.ISTART, 1);
    EXPECT_EQ(block.ISTOP, INT_MAX);

    ardvane::core::output_type timed;
    timed.time_given = true;
    timed.time_start = 1e299;
    timed.time_end = 1e300;
    ardvane::core::fix_output_window(timed, 1e300, 0.01);
    EXPECT_EQ(timed.ISTART, INT_MAX);
    EXPECT_EQ(timed.ISTOP, INT_MAX);

    // The result files of such a window: scans and duration stay in range and positive.
    block.NSTEP = 1;
    EXPECT_EQ(ardvane::results::planned_scans(block), INT_MAX);
    EXPECT_NEAR(ardvane::results::planned_duration(block, 0.01), 0.01 * INT_MAX, 1.0);
}

// A binary result file is held in memory for its whole window: a run far too long for that
// stops with a named error instead of a bare allocation failure. (2.1e9 steps still fit the
// step counter; their 9 channels take 75 GB.)
TEST(Robustness, BinaryOutputBeyondMemoryIsNamed) {
    const Outcome out = run_spoilt([](const fs::path& dir) {
        replace_in(dir / kModel, R"(time_stop 0.05;)", "time_stop 2.1e7;");
        replace_in(dir / kModel, R"(filename ./res/pendulum;)", "filename ./res/pendulum;\n  data_format ardvane_binary;");
    });
    EXPECT_TRUE(out.exited) << out.text;
    EXPECT_EQ(out.code, 1) << out.text;
    EXPECT_NE(out.text.find("channels do not fit in memory"), std::string::npos) << out.text;
}

// Load elements whose section counts would take more memory than one array of the model may:
// the count is refused by name before anything is allocated. For `auto` the count is that of
// the placed sections: 500 000 divisions of each of the pile's ten intervals (its eleven nodes
// and two table rows) make 5 000 011 sections of about 1 kB.
TEST(Robustness, HugeLoadSectionCountsAreRefused) {
    const struct {
        const char* model;
        const char* vrc;
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        {"morison", "pile.vrc", "hydrosections uniform 21;", "hydrosections uniform 1e9;",
         "*** ERROR *** hydrosections uniform 1000000000: an array of that many values"},
        {"morison", "pile.vrc", "hydrosections uniform 21;", "hydrosections auto 1e9;",
         "*** ERROR *** hydrosections auto 1000000000: an array of that many values"},
        {"morison", "pile.vrc", "hydrosections uniform 21;", "hydrosections auto 500000;",
         "*** ERROR *** load sections of hydrosections auto 5000011: an array of that many values"},
        {"soil_pile", "pile.vrc", "soilsections uniform 21;", "soilsections uniform 1e9;",
         "*** ERROR *** soilsections uniform 1000000000: an array of that many values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        ModelRun run(c.model);
        run.replace(c.vrc, c.from, c.to);
        EXPECT_EQ(run.run(c.vrc), 1) << run.output();
        EXPECT_NE(run.output().find(c.message), std::string::npos) << run.output();
    }
}
