// Mooring lines of the mooring library (tethrin.so, found beside the program) in whole runs:
// a line settling onto the seabed, and the refusal of a line that cannot be built.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "results/hdf5_reader.hpp"
#include "validation_support.hpp"

using namespace ardvane::validation;

namespace {

// The last row of a double-precision GTSDF result file (the time channel is stored as the
// blocks' start and step, so the row holds the other channels).
std::vector<double> last_row(const fs::path& file) {
    ardvane::testing::H5Reader r(file.string());
    EXPECT_TRUE(r.ok()) << file;
    if (!r.ok()) return {};
    char block[16];
    std::snprintf(block, sizeof block, "block%04d", r.attr_int("/", "no_blocks") - 1);
    const std::vector<hsize_t> d = r.dims(std::string(block) + "/data");
    const std::vector<double> v = r.doubles(std::string(block) + "/data");
    return std::vector<double>(v.end() - static_cast<std::ptrdiff_t>(d[1]), v.end());
}

// The numbers of the start-state file, in order.
std::vector<double> stored_states(const ModelRun& run) {
    std::ifstream in(run.dir() / "Tethrin_init.dat");
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

}  // namespace

// Ten bars of 10 m (m1 = m2 = 50 kg/m, EA 5e7 N) released level 0.5 m above the seabed at
// zb = 30 with b = 1, zeta_b = 1: a node rests where the contact W d^2 / b^2 (W = 9.81f * 50 *
// 10, d = z - zb + b; an inner node has half of it from each of its bars) carries its weight
// 9.81 * 50 * 10, at d = b (1 - 2e-8): every node at z = zb within 1e-6 m, no axial force.
// The positions are read from the start-state file the line writes at its exit (17 digits).
TEST(Mooring, LineSettlesOntoTheSeabed) {
    ModelRun run("elasticbar");
    ASSERT_EQ(run.run("seabed.vrc"), 0) << run.output();
    const std::vector<double> row = last_row(run.dir() / "res/seabed.hdf5");
    ASSERT_EQ(row.size(), 44u);  // x, y, z and a bar force per node
    const std::vector<double> q = stored_states(run);
    ASSERT_EQ(q.size(), 33u);
    for (int k = 1; k <= 11; ++k) {
        EXPECT_NEAR(q[3 * k - 1], 30.0, 1e-6) << "node " << k;
        EXPECT_NEAR(q[3 * k - 3], 10.0 * (k - 1), 1e-9) << "node " << k;
        EXPECT_EQ(q[3 * k - 2], 0.0);
        EXPECT_NEAR(row[4 * k - 2], q[3 * k - 1], 1e-9) << "the channel of node " << k;
        EXPECT_LT(std::fabs(row[4 * k - 1]), 1e-3) << "the bar force at node " << k;
    }
}

// A line whose data cannot make a line stops the run before the time loop, with code 1 and
// the fault named.
TEST(Mooring, LineWithoutLengthStops) {
    ModelRun run("elasticbar");
    const std::string vrc = run.text("seabed.vrc");
    std::ofstream(run.dir() / "seabed.vrc") << std::regex_replace(vrc, std::regex("end_pos 100 0 29.5"), "end_pos 0 0 29.5");
    EXPECT_EQ(run.run("seabed.vrc"), 1);
    EXPECT_NE(run.output().find(" *** ERROR *** elasticbar: start_pos and end_pos coincide: the line has no length"),
              std::string::npos)
        << run.output();
    EXPECT_EQ(run.output().find("Global time"), std::string::npos);
}
