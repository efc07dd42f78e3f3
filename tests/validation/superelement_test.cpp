// Superelements in runs of the program: cantilevers of tests/models/validation_cantilever
// reduced to their tip nodes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

// The model `vrc` of the folder with a superelement block before its exit line, a time_stop
// of its own when `time_stop` is given, written as se.vrc.
std::string with_superelement(ModelRun& run, const std::string& vrc_name, const std::string& block,
                              const std::string& time_stop = "") {
    std::string vrc = run.text(vrc_name);
    if (!time_stop.empty()) vrc.replace(vrc.find("time_stop 3.0;"), 14, "time_stop " + time_stop + ";");
    vrc.insert(vrc.rfind("exit;"), "begin superelement;\n" + block + "end superelement;\n");
    std::ofstream(run.dir() / "se.vrc") << vrc;
    return "se.vrc";
}

// The interface of a superelement: node `node` of body `body`, with its six static shapes.
std::string tip_interface(const std::string& body, int node) {
    return "  begin body_iface_nodes;\n    nnodes 1;\n    body_node " + body + " " + std::to_string(node) +
           ";\n  end body_iface_nodes;\n  static_shapes 1 2 3 4 5 6;\n";
}

// The self-weight cantilever (5 m, 10 elements, clamped, dt 0.002 s, 0.5 s) built at 0.1 s with
// its tip node as the interface and its root node 1 as output node.
std::string selfweight_superelement(ModelRun& run, const std::string& body) {
    return with_superelement(run, "selfweight.vrc",
                             "  init_at 0.1;\n  name ./se/selfweight.se;\n" + tip_interface(body, 11) +
                                 "  begin output;\n    nout 1;\n    body_node beam 1;\n  end output;\n");
}

// The slender tube cantilever (10 m, 20 elements) built at 0.01 s of a run of 0.02 s with its
// tip node 21 as the interface and `more` lines.
std::string tube_superelement(ModelRun& run, const std::string& more) {
    return with_superelement(run, "free_response.vrc",
                             "  init_at 0.01;\n  name ./se/tube.se;\n" + tip_interface("rod", 21) + more, "0.02");
}

}  // namespace

// From the build on the structure is frozen: the tip position of the steps from the build on is
// the one of the build step. The superelement file holds the head (N = NOUT = 6) and one record
// of the reduced loads per step from the build on: the weight q = m g = 71.518 x 9.81 N/m acts
// along body -x (body x points up), so FR1 = -q L/2 = -1753.98 N.
TEST(SuperelementRun, FreezesTheStructureAndWritesTheReducedLoads) {
    ModelRun run("validation_cantilever");
    const ResultFile r = run.run_and_read(selfweight_superelement(run, "beam"), "res/selfweight");
    ASSERT_EQ(r.rows.size(), 250u);
    const auto t = r.series("Time"), z = r.series("pos-z");
    std::size_t build = 0;
    while (build < t.size() && t[build] < 0.1 - 1e-9) ++build;
    ASSERT_LT(build, t.size());
    EXPECT_NE(z[build], 0.0);  // the beam was moving under its weight until then
    for (std::size_t i = build; i < z.size(); ++i) EXPECT_EQ(z[i], z[build]) << t[i];
    EXPECT_NE(run.text("log/selfweight.log").find("*** INFO *** Superelement 1 is built at time 0.1"), std::string::npos);

    const std::size_t records = t.size() - build;
    ASSERT_EQ(records, 201u);
    const std::string file = run.text("se/selfweight.se");
    const std::size_t head = 8 + 24 * 36 + 8 * 36;
    ASSERT_EQ(file.size(), head + 48 * records);
    const double fr1 = -71.51835676 * 9.81 * 5.0 / 2.0;
    ASSERT_NEAR(fr1, -1753.99, 0.005);
    for (std::size_t k = 0; k < records; ++k) {
        double value = 0.0;
        std::memcpy(&value, file.data() + head + 48 * k, sizeof value);
        EXPECT_NEAR(value, fr1, 1e-5 * std::abs(fr1)) << k;
    }
}

// An interface body that the structure does not have stops the run when it is built, naming it.
TEST(SuperelementRun, UnknownInterfaceBodyStops) {
    ModelRun run("validation_cantilever");
    EXPECT_EQ(run.run(selfweight_superelement(run, "tower")), 1);
    EXPECT_NE(run.output().find("*** ERROR *** Superelement 1: interface body tower is not a body of the structure"),
              std::string::npos)
        << run.output();
}

// The slender tube cantilever (EI = 3.54504e5 N m^2, m = 11.714 kg/m) with its static shapes
// and eigen shapes 1 and 2. The static report lists the 120 independent coordinates as
// "modes" of eigenvalue i, fd = fn = 1/(2 pi) Hz without decrement, with a mode file for each of
// the six shapes; the eigen report starts with the first bending pair,
// (1.875104)^2 sqrt(EI/m) / (2 pi L^2) = 0.97348 Hz.
TEST(SuperelementRun, ShapeReportsOfTheFamilies) {
    ModelRun run("validation_cantilever");
    const std::string vrc = tube_superelement(run, "  eigen_shapes 1 2;\n");
    ASSERT_EQ(run.run(vrc), 0) << run.output() << run.text("log/free_response.log");

    // Report lines: "Mode nr:", the number, ":  ", then fd, fn and the decrement.
    auto modes = [&](const std::string& report) {
        std::vector<std::vector<double>> rows;
        std::istringstream in(run.text(report));
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("Mode nr:", 0) != 0) continue;
            std::istringstream values(line.substr(line.rfind(":  ") + 3));
            std::vector<double> v(3);
            values >> v[0] >> v[1] >> v[2];
            rows.push_back(v);
        }
        return rows;
    };
    const auto statics = modes("modes_static/static.dat");
    ASSERT_EQ(statics.size(), 120u);
    for (const auto& m : statics) {
        EXPECT_EQ(m[0], 1.59155e-1);
        EXPECT_EQ(m[1], 1.59155e-1);
        EXPECT_EQ(m[2], 0.0);
    }
    int files = 0;
    for (const auto& f : fs::directory_iterator(run.dir() / "modes_static"))
        files += f.path().filename().string().rfind("mode00", 0) == 0;
    EXPECT_EQ(files, 6);
    for (int k = 1; k <= 6; ++k)
        EXPECT_TRUE(fs::exists(run.dir() / "modes_static" / ("mode00" + std::to_string(k) + "_  0.16Hz.dat"))) << k;

    const double ei = 2.1e11 * M_PI / 64.0 * (std::pow(0.1, 4) - std::pow(0.09, 4)), m = 11.71421361;
    const double f1 = std::pow(1.875104, 2) * std::sqrt(ei / m) / (2.0 * M_PI * 100.0);
    ASSERT_NEAR(f1, 0.97348, 1e-5);
    const auto eigen = modes("modes_eigen/eigen.dat");
    ASSERT_GE(eigen.size(), 2u);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(eigen[static_cast<std::size_t>(i)][1], f1, 0.005 * f1) << i;
}

// The shape file of the tube cantilever: its folder is made, and shape 1, the tip's unit motion
// along body x (global -z) with its rotation held, is the clamped-guided shape: half of it at
// mid-span (node 11), where the slope is 1.5/L = 0.15 rad about global y.
TEST(SuperelementRun, ShapeFileOfTheStaticShapes) {
    ModelRun run("validation_cantilever");
    const std::string vrc = tube_superelement(run, "  write_shapes ./shapes/se.txt;\n");
    ASSERT_EQ(run.run(vrc), 0) << run.output() << run.text("log/free_response.log");
    std::vector<std::string> lines;
    std::istringstream in(run.text("shapes/se.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u * 22u);
    auto field = [&](int node, int i) { return std::stod(lines[static_cast<std::size_t>(node)].substr(15 * i, 15)); };
    const double tip_t[3] = {0.0, 0.0, -1.0}, mid_t[3] = {0.0, 0.0, -0.5}, mid_r[3] = {0.0, 0.15, 0.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(field(21, 3 + i), tip_t[i], 1e-12);
        EXPECT_NEAR(field(11, 3 + i), mid_t[i], 1e-12);
        EXPECT_NEAR(field(11, 6 + i), mid_r[i], 1e-3);
    }
}

// An external system in the superelement: a chain of three masses of the test library
// (m = 2 kg, springs k = 200 N/m, the first to the ground, weights m g = 20 N) beside the
// self-weight cantilever, the coordinate of its last mass in the interface after the beam's tip.
// The interface-unit static shape of that coordinate moves the masses by 1/3, 2/3 and 1, so
// KR77 = k/3 and MR77 = 14 m/9, and nothing couples it to the beam's shapes. In the frozen steps
// the chain's loads are its residual with the sign changed, f - K q (no rates): on the shape,
// FR7 = 2 (-m g) - (k/3) q3 with q3 the last mass's position at the build.
TEST(SuperelementRun, ExternalSystemInTheInterface) {
    ModelRun run("validation_cantilever");
    fs::copy_file(MSDPLUG_LIBRARY, run.dir() / "msdplug.so");
    std::string vrc = run.text("selfweight.vrc");
    vrc.replace(vrc.find("end new_vrc_structure;"), 22,
                "  begin ext_sys;\n    name chain;\n    dll ./msdplug.so;\n    ndata 5;\n    data n 3;\n"
                "    data m 2;\n    data k 200;\n    data g 10;\n    data x0 0 0 0;\n  end ext_sys;\nend new_vrc_structure;");
    vrc.replace(vrc.find("end output;"), 11, "  esys chain;\nend output;");
    std::ofstream(run.dir() / "chain.vrc") << vrc;
    const std::string block = "  init_at 0.1;\n  name ./se/chain.se;\n  begin body_iface_nodes;\n    nnodes 1;\n"
                              "    body_node beam 11;\n  end body_iface_nodes;\n  begin esys_iface_nodes;\n"
                              "    nnodes 1;\n    esys_node chain 3;\n  end esys_iface_nodes;\n"
                              "  static_shapes 1 2 3 4 5 6 7;\n";
    const ResultFile r = run.run_and_read(with_superelement(run, "chain.vrc", block), "res/selfweight");
    const std::string file = run.text("se/chain.se");
    constexpr int N = 7;
    const std::size_t head = 8 + 24 * N * N;
    ASSERT_GT(file.size(), head);
    std::int32_t n = 0;
    std::memcpy(&n, file.data(), sizeof n);
    ASSERT_EQ(n, N);
    auto at = [&](std::size_t offset) {
        double v = 0.0;
        std::memcpy(&v, file.data() + offset, sizeof v);
        return v;
    };
    // Column-major N x N matrices: MR from byte 4, KR from 4 + 16 N^2.
    auto mr = [&](int i, int j) { return at(4 + 8 * static_cast<std::size_t>(i + N * j)); };
    auto kr = [&](int i, int j) { return at(4 + 16 * N * N + 8 * static_cast<std::size_t>(i + N * j)); };
    const double m = 2.0, k = 200.0, g = 10.0;
    EXPECT_NEAR(kr(6, 6), k / 3, 1e-9 * k);
    EXPECT_NEAR(mr(6, 6), 14 * m / 9, 1e-9 * m);
    for (int j = 0; j < 6; ++j) {
        EXPECT_NEAR(kr(6, j), 0.0, 1e-9 * kr(j, j)) << j;
        EXPECT_NEAR(mr(6, j), 0.0, 1e-9 * mr(j, j)) << j;
    }

    const auto t = r.series("Time");
    std::size_t build = 0;
    while (build < t.size() && t[build] < 0.1 - 1e-9) ++build;
    ASSERT_LT(build, t.size());
    const double q3 = r.column(7)[build];  // channels: time, the tip position (3), the chain's positions
    EXPECT_LT(q3, -0.01);                  // the chain was falling
    const double fr7 = 2 * (-m * g) - k / 3 * q3;
    const std::size_t records = (file.size() - head) / (8 * N);
    ASSERT_EQ(records, t.size() - build);
    for (std::size_t rec = 1; rec < records; ++rec)
        EXPECT_NEAR(at(head + 8 * N * rec + 8 * 6), fr7, 1e-6 * (std::abs(fr7) + 40.0)) << rec;
}

namespace {

// The error count of the console's closing line for the log file `log` ("Log file <log>: 3
// errors, 0 warnings"); -1 when there is no such line.
int closing_error_count(const std::string& console, const std::string& log) {
    const std::regex line("Log file " + std::regex_replace(log, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          R"(: ([0-9]+) errors?, [0-9]+ warnings?)");
    std::smatch m;
    return std::regex_search(console, m, line) ? std::stoi(m[1]) : -1;
}

}  // namespace

// A stored basic superelement damaged one item at a time: the run stops at its start with
// code 1, the message on the console and counted in the log's closing line, before a result
// file is written. The self-weight cantilever's file (N = 6 static shapes, no output nodes,
// NR = 66) holds N at byte 0 and MR from byte 4; a 32-bit -1 at byte 8 is the high half of
// MR(1,1), a NaN; RMATR starts at byte 8 + 24 N^2 + 4 = 876.
TEST(SuperelementRun, DamagedBasicFileStopsBeforeTheResultFiles) {
    ModelRun run("validation_cantilever");
    const std::string vrc = with_superelement(
        run, "selfweight.vrc", "  init_at 0.1;\n  basic_se ./se/basic.se;\n  name ./se/selfweight.se;\n" + tip_interface("beam", 11));
    ASSERT_EQ(run.run(vrc), 0) << run.output();
    const std::string stored = run.text("se/basic.se");
    ASSERT_GE(stored.size(), 876u + 8 * 66 * 6);
    auto with = [&](std::size_t offset, auto value) {
        std::string b = stored;
        std::memcpy(b.data() + offset, &value, sizeof value);
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"-1 at byte 8", with(8, std::int32_t{-1}),
         "*** ERROR *** Superelement 1: the basic superelement file ./se/basic.se: entry (1, 1) of the reduced mass "
         "matrix MR at byte 4 is not finite"},
        {"N = -1", with(0, std::int32_t{-1}),
         "*** ERROR *** Superelement 1: the basic superelement file ./se/basic.se: the number of shapes N at byte 0 "
         "is -1"},
        {"inf in RMATR", with(876 + 8 * 100, std::numeric_limits<double>::infinity()),
         "*** ERROR *** Superelement 1: the basic superelement file ./se/basic.se: entry (35, 2) of the reduction "
         "basis RMATR at byte 1676 is not finite (inf)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(run.dir() / "res");
        std::ofstream(run.dir() / "se/basic.se", std::ios::binary) << c.bytes;
        EXPECT_EQ(run.run(vrc), 1);
        EXPECT_NE(run.output().find(c.message), std::string::npos) << run.output();
        EXPECT_GE(closing_error_count(run.output(), "./log/selfweight.log"), 1) << run.output();
        EXPECT_FALSE(fs::exists(run.dir() / "res/selfweight.sel"));
        EXPECT_FALSE(fs::exists(run.dir() / "res/selfweight.dat"));
    }
}

// Fewer shapes than interface coordinates: two interface nodes (12 coordinates) and six static
// shapes stop the build with the superelement's own message, code 1, on the console and counted
// in the log's closing line.
TEST(SuperelementRun, FewerShapesThanInterfaceCoordinatesStops) {
    ModelRun run("validation_cantilever");
    const std::string vrc = with_superelement(run, "selfweight.vrc",
                                              "  init_at 0.1;\n  name ./se/selfweight.se;\n  begin body_iface_nodes;\n"
                                              "    nnodes 2;\n    body_node beam 6;\n    body_node beam 11;\n"
                                              "  end body_iface_nodes;\n  static_shapes 1 2 3 4 5 6;\n");
    EXPECT_EQ(run.run(vrc), 1);
    EXPECT_NE(run.output().find("ERROR: NOF deflection shapes must be GE to NOF interface nodes (STOP in MODULE "
                                "SUPERELEMENT)"),
              std::string::npos)
        << run.output();
    EXPECT_GE(closing_error_count(run.output(), "./log/selfweight.log"), 1) << run.output();
}
