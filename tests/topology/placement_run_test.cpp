// A whole run of the program on an orientation tree (tests/models/topology_placement): the
// frames, velocities and spins the bodies start with, read from the body report, against the
// rigid placement worked out by hand.
#include <cmath>
#include <map>
#include <sstream>

#include "core/rotations.hpp"
#include "core/types.hpp"
#include "validation/validation_support.hpp"

using namespace ardvane::validation;
using ardvane::Mat3;
using ardvane::Vec3;
using ardvane::core::rot_x;
using ardvane::core::rot_y;

namespace {

struct start_state {
    Vec3 position, velocity, spin;  // spin in body axes
    Mat3 A;                         // body axes in global axes, by columns
};

std::vector<double> numbers_in(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

Vec3 vec_after(const std::string& line, std::size_t from) {
    const auto v = numbers_in(line.substr(from));
    return v.size() == 3 ? Vec3(v[0], v[1], v[2]) : Vec3::Constant(std::nan(""));
}

// Body name -> its start state, from the blocks of the body initial-data report.
std::map<std::string, start_state> start_states(const std::string& report) {
    std::istringstream in(report);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::map<std::string, start_state> states;
    const std::string heading = " with the name :";
    for (std::size_t i = 0; i + 15 < lines.size(); ++i) {
        const auto at = lines[i].find(heading);
        if (lines[i].rfind("Body data for body number :", 0) != 0 || at == std::string::npos) continue;
        start_state& s = states[lines[i].substr(at + heading.size())];
        s.position = vec_after(lines[i + 1], 38);
        s.velocity = vec_after(lines[i + 2], 38);
        s.spin = vec_after(lines[i + 3], 38);
        for (int r = 0; r < 3; ++r) s.A.row(r) = vec_after(lines[i + 13 + static_cast<std::size_t>(r)], 0).transpose();
    }
    return states;
}

}  // namespace

// The hub spins at w = 2 rad/s about global z from the origin. A child takes its mother's
// frame turned by its own rotation, its joint node at the mother's node (plus the offset in
// the mother's axes), the velocity w x r of its origin, the spin A^T w in its own axes plus its
// own relative spin:
//   arm1: A = Ry(90), origin (0, 0, 1) at the hub's top, velocity 0, spin (-2, 0, 0);
//   arm2: A = Ry(180), origin (2.5, 0, 1), 0.5 m beyond arm1's end, velocity (0, 5, 0), spin
//         (0, 0, -2);
//   arm3: A = Rx(90), its last node at the hub's foot: origin (0, 2, 0), velocity (-4, 0, 0),
//         spin (0, 2, 0) + its own 3 rad/s about x.
TEST(PlacementRun, EveryBodyStartsOnItsRelativeOrientation) {
    const double pi = M_PI;
    ModelRun run("topology_placement");
    ASSERT_EQ(run.run("placement.vrc"), 0) << run.output();
    EXPECT_EQ(run.output().find("unused relative orientations"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("Error finding body"), std::string::npos) << run.output();
    const auto states = start_states(run.text("reports/body.txt"));
    ASSERT_EQ(states.size(), 4u);
    const struct {
        const char* name;
        Vec3 position, velocity, spin;
        Mat3 A;
    } expected[] = {
        {"hub", Vec3::Zero(), Vec3::Zero(), Vec3(0, 0, 2), Mat3::Identity()},
        {"arm1", Vec3(0, 0, 1), Vec3::Zero(), Vec3(-2, 0, 0), rot_y(pi / 2)},
        {"arm2", Vec3(2.5, 0, 1), Vec3(0, 5, 0), Vec3(0, 0, -2), rot_y(pi)},
        {"arm3", Vec3(0, 2, 0), Vec3(-4, 0, 0), Vec3(3, 2, 0), rot_x(pi / 2)},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(states.count(e.name));
        const start_state& s = states.at(e.name);
        // The report writes five digits.
        EXPECT_LT((s.position - e.position).norm(), 1e-5) << s.position.transpose();
        EXPECT_LT((s.velocity - e.velocity).norm(), 1e-5) << s.velocity.transpose();
        EXPECT_LT((s.spin - e.spin).norm(), 1e-5) << s.spin.transpose();
        EXPECT_LT((s.A - e.A).norm(), 1e-5) << s.A;
    }
}
