// Superelements in runs of the program: the cantilever under its own weight reduced to its tip.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

// The self-weight cantilever (5 m, 10 elements, clamped, dt 0.002 s) with a superelement
// block built at 0.1 s: tip node 11 as the interface, its six static shapes, the superelement
// file under se/. `body` names the interface body.
std::string selfweight_superelement(ModelRun& run, const std::string& body) {
    std::string vrc = run.text("selfweight.vrc");
    const std::string block = "begin superelement;\n  init_at 0.1;\n  name ./se/selfweight.se;\n"
                              "  begin body_iface_nodes;\n    nnodes 1;\n    body_node " + body +
                              " 11;\n  end body_iface_nodes;\n  static_shapes 1 2 3 4 5 6;\nend superelement;\n";
    vrc.insert(vrc.rfind("exit;"), block);
    std::ofstream(run.dir() / "se.vrc") << vrc;
    return "se.vrc";
}

}  // namespace

// From the build on the structure is frozen: the tip position of the steps from the build on is
// the one of the build step.
TEST(SuperelementRun, FreezesTheStructureFromTheBuild) {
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
}

// An interface body that the structure does not have stops the run when it is built, naming it.
TEST(SuperelementRun, UnknownInterfaceBodyStops) {
    ModelRun run("validation_cantilever");
    EXPECT_EQ(run.run(selfweight_superelement(run, "tower")), 1);
    EXPECT_NE(run.output().find("*** ERROR *** Superelement 1: interface body tower is not a body of the structure"),
              std::string::npos)
        << run.output();
}

// The slender tube cantilever (10 m, 20 elements, EI = 3.54504e5 N m^2, m = 11.714 kg/m)
// reduced to its tip node 21 with its static shapes and eigen shapes 1 and 2. The static
// report lists the 120 independent coordinates as "modes" of eigenvalue i, fd = fn = 1/(2 pi)
// Hz without decrement, with a mode file for each of the six shapes; the eigen report starts
// with the first bending pair, (1.875104)^2 sqrt(EI/m) / (2 pi L^2) = 0.97348 Hz.
TEST(SuperelementRun, ShapeReportsOfTheFamilies) {
    ModelRun run("validation_cantilever");
    std::string vrc = run.text("free_response.vrc");
    vrc.replace(vrc.find("time_stop 3.0;"), 14, "time_stop 0.02;");
    vrc.insert(vrc.rfind("exit;"), "begin superelement;\n  init_at 0.01;\n  name ./se/tube.se;\n"
                                   "  begin body_iface_nodes;\n    nnodes 1;\n    body_node rod 21;\n"
                                   "  end body_iface_nodes;\n  static_shapes 1 2 3 4 5 6;\n  eigen_shapes 1 2;\n"
                                   "end superelement;\n");
    std::ofstream(run.dir() / "se.vrc") << vrc;
    ASSERT_EQ(run.run("se.vrc"), 0) << run.output() << run.text("log/free_response.log");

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

// The shape file of the slender tube cantilever (10 m, 20 elements) reduced to its tip node
// 21: its folder is made, and shape 1, the tip's unit motion along body x (global -z) with its
// rotation held, is the clamped-guided shape: half of it at mid-span (node 11), where the
// slope is 1.5/L = 0.15 rad about global y.
TEST(SuperelementRun, ShapeFileOfTheStaticShapes) {
    ModelRun run("validation_cantilever");
    std::string vrc = run.text("free_response.vrc");
    vrc.replace(vrc.find("time_stop 3.0;"), 14, "time_stop 0.02;");
    vrc.insert(vrc.rfind("exit;"), "begin superelement;\n  init_at 0.01;\n  name ./se/tube.se;\n"
                                   "  write_shapes ./shapes/se.txt;\n  begin body_iface_nodes;\n    nnodes 1;\n"
                                   "    body_node rod 21;\n  end body_iface_nodes;\n  static_shapes 1 2 3 4 5 6;\n"
                                   "end superelement;\n");
    std::ofstream(run.dir() / "se.vrc") << vrc;
    ASSERT_EQ(run.run("se.vrc"), 0) << run.output() << run.text("log/free_response.log");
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
