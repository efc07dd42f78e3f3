// Damaged copies of the small models that run the plug-in libraries, one damage of the files and
// data they read at a time (the wave body's WAMIT files, a mooring line's data and its start
// state, an anchor line's table, the mooring system and its line characteristics): each run
// stops with code 1 and the plug-in's reason on the console, naming the file and the line,
// before a result is written; the log's closing count holds the stop.
#include <functional>
#include <regex>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

struct Case {
    const char* what;
    const char* model;  // folder of tests/models
    const char* vrc;
    std::function<void(ModelRun&)> damage;
    const char* console;  // on the console
};

// `from` replaced by `to` in the file `name` of the model.
std::function<void(ModelRun&)> in_file(const std::string& name, const std::string& from, const std::string& to) {
    return [=](ModelRun& run) { run.replace(name, from, to); };
}

}  // namespace

TEST(PluginFiles, DamagedFilesStopTheRunBeforeItsResults) {
    const Case cases[] = {
        {"WAMIT heading beyond a turn", "wave_body", "heave.vrc",
         in_file("wamit/spar.3", "1.2566370614359172E+02 9.000000E+01 3", "1.2566370614359172E+02 1e308 3"),
         "*** ERROR *** pelagor: WAMIT file ./wamit/spar.3, line 2: the wave heading 1e+308 deg lies outside -360..360"},
        {"WAMIT added mass of 1e308", "wave_body", "heave.vrc",
         in_file("wamit/spar.1", "  0.000000E+00  1  1  5.0000000000000000E+02", "  0.000000E+00  1  1  1e308"),
         "*** ERROR *** pelagor: WAMIT file ./wamit/spar.1, line 2, modes (1, 1): the coefficients are too large: "
         "made dimensional, they are not finite numbers"},
        {"WAMIT mode -1", "wave_body", "heave.vrc",
         in_file("wamit/spar.1", "  -1.000000E+00  1  1  5", "  -1.000000E+00  -1  1  5"),
         "*** ERROR *** pelagor: WAMIT file ./wamit/spar.1, line 1: the mode number -1 lies outside 1..999999"},
        {"WAMIT restoring of 1e308", "wave_body", "heave.vrc", in_file("wamit/spar.hst", "3 3 1.000000E+02", "3 3 1e308"),
         "*** ERROR *** pelagor: WAMIT file ./wamit/spar.hst, line 1: the restoring coefficient is too large: times "
         "density and gravity it is not a finite number"},
        {"memory span of 1e9 s", "wave_body", "heave.vrc", in_file("heave.vrc", "irf_time_span 5;", "irf_time_span 1e9;"),
         "*** ERROR *** pelagor: the diffraction kernels' lags from -1000000000 to 1000000000 s in steps of 0.01 s "
         "number 200000000001: an array of that many values (8 bytes each) would exceed the limit of 1 GiB"},
        // The program would allocate 720 GB for the line's three dense matrices.
        {"mooring line of 100000 elements", "elasticbar", "seabed.vrc",
         in_file("seabed.vrc", "nelem 10;", "nelem 100000;"),
         "*** ERROR *** elasticbar: nelem 100000 gives 300003 states, whose matrices hold 90001800009: an array of "
         "that many values (8 bytes each) would exceed the limit of 1 GiB for one array of the model"},
        {"seabed transition of 1e-310 m", "elasticbar", "seabed.vrc",
         in_file("seabed.vrc", "bottom_prop 30 1 1;", "bottom_prop 30 1e-310 1;"),
         "*** ERROR *** elasticbar: the seabed's stiffness and damping, from the bar's wet weight over the transition "
         "depth of bottom_prop, are not finite numbers"},
        {"start state of 1e200 m", "elasticbar", "seabed.vrc",
         [](ModelRun& run) {
             run.replace("seabed.vrc", "read_write_initcond 0 1;", "read_write_initcond 1 0;");
             std::ofstream file(run.dir() / "Tethrin_init.dat");
             for (int k = 0; k <= 10; ++k) file << " " << (k == 2 ? 1e200 : 10.0 * k) << " 0 29.5\n";
         },
         "*** ERROR *** Tethrin_init.dat, group 1 of 33 values: elasticbar nodes 2 and 3 lie too far apart: the length "
         "of their bar is not a finite number"},
        {"anchor-line table of 1e9 rows", "anchorline", "lookup.vrc", in_file("lines.tab", "4\n", "1000000000\n"),
         "*** ERROR *** anchorlinelookup: table file lines.tab announces 1000000000 rows, more than its"},
        {"mooring system of 1e9 lines", "mooring_force", "cantilever.vrc",
         in_file("mooringsys.dat", "NLINES\n1\n", "NLINES\n1000000000\n"),
         "*** ERROR *** ./mooringsys.dat, line 2: NLINES 1000000000: an array of that many values (24 bytes each) "
         "would exceed the limit of 1 GiB for one array of the model"},
        {"NaN in a line characteristic", "mooring_force", "cantilever.vrc",
         in_file("line.txt", "  100.0        200.0", "  100.0        NaN  "),
         "*** ERROR *** line.txt, line 8: 'NaN' is not a finite number (characteristic 1)"},
        {"line characteristic cut short", "mooring_force", "cantilever.vrc",
         [](ModelRun& run) {
             const std::string text = run.text("line.txt");
             std::ofstream(run.dir() / "line.txt") << text.substr(0, text.find("120.0") + 15);
         },
         "*** ERROR *** line.txt, line 9: the file ends inside a row of five numbers: it is cut short (characteristic 1)"},
        {"distances of a line characteristic out of order", "mooring_force", "cantilever.vrc",
         in_file("line.txt", "  120.0        200.0", "   90.0        200.0"),
         "*** ERROR *** line.txt, line 9: the distances must increase, or decrease, strictly from row to row "
         "(characteristic 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelRun run(c.model);
        c.damage(run);
        EXPECT_EQ(run.run(c.vrc), 1) << run.output();
        EXPECT_NE(run.output().find(c.console), std::string::npos) << "no \"" << c.console << "\"\n" << run.output();
        // A model with a log file closes with the count of its errors, the stop among them.
        if (run.text(c.vrc).find("logfile") != std::string::npos) {
            static const std::regex count(R"(\nLog file [^\n]*: ([0-9]+) errors?, [0-9]+ warnings?\n)");
            std::smatch m;
            ASSERT_TRUE(std::regex_search(run.output(), m, count)) << run.output();
            EXPECT_GE(std::stoi(m[1]), 1) << run.output();
        }
        // Refused at set-up: no result file has a row.
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(run.dir() / "res", ec))
            EXPECT_EQ(fs::file_size(f.path()), 0u) << f.path();
    }
}
