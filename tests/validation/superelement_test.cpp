// Superelements in runs of the program: the cantilever under its own weight reduced to its tip.
#include <fstream>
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
