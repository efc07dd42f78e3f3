// A whole run inside the test process with a load model of our own: load points on a clamped
// cantilever carry a uniform load through a soil-type load link (created, given its added
// matrices and applied in every residual pass by the core), against beam theory and the clamp
// reactions. Model: tests/models/force_validation/distributed.vrc.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "body/body.hpp"
#include "constraint/structure.hpp"
#include "core/command_file_fixture.hpp"
#include "core/stop.hpp"
#include "hydro/hydro.hpp"
#include "sim/run_phases.hpp"
#include "sim/time_loop.hpp"
#include "support/run_states.hpp"

using namespace ardvane;
using ardvane::testing::CapturedMessages;
using ardvane::testing::InDir;
using ardvane::testing::ScratchDir;

// Uniform load q along global z on a 6 m cantilever along global x (E I = 2e7, k G A = 4e8):
// tip deflection q L^4 / (8 E I) + q L^2 / (2 k G A); the clamp holds the force q L along z
// and the moment (0, -q L^2 / 2, 0).
TEST(LinkRun, CantileverUnderAUniformLoadThroughALoadLink) {
    const double q = 1000.0, L = 6.0, EI = 2e7, kGA = 4e8;
    ardvane::testing::reset_run_states();
    ScratchDir dir;
    CapturedMessages messages;
    for (const auto& f : std::filesystem::directory_iterator(ARDVANE_TEST_MODELS "/force_validation"))
        std::filesystem::copy_file(f.path(), dir.dir() / f.path().filename());
    InDir in(dir.dir());
    core::READINPUT("distributed.vrc");

    // One element of load points at uneven curve positions, main-body axes (along z). The
    // soil element has no sections of its own, so the soil model leaves the points' loads alone.
    auto& soil = hydro::hydro_state().SOIL_OBJECT;
    soil = std::make_unique<hydro::soil_type>();
    auto& e = soil->ELM.emplace_back();
    e.mbdy_name = "beam";
    for (double z : {0.0, 0.4, 1.7, 2.0, 3.3, 5.1, 6.0}) {
        auto& p = e.SECLINKS.emplace_back();
        p.R0 = Vec3(0, 0, z);
        p.ZSEC = z;
    }
    core::INITIALIZE();
    EXPECT_TRUE(messages.has("Creating link between structure and soil"));
    // The load, in section axes, of a global q along z at the initial section frames (small
    // rotations follow the section, a second-order effect).
    for (auto& p : e.SECLINKS) p.FDIST = p.TSEC_T * Vec3(0, 0, q);
    try {
        core::SIMULATE();
    } catch (const StopRun& stop) {
        FAIL() << stop.message;
    }

    const auto& s = core::structure_state().structure;
    const body::body_type& b = s.BODY[0];
    const auto& last = b.ELEM.back();
    const double xy[2] = {0.0, 0.0};
    Vec3 pos, vel, acc;
    body::BODY_GET_STATE(b, last, last.LENGTH, xy, true, false, false, pos, vel, acc);
    const double delta = q * L * L * L * L / (8 * EI) + q * L * L / (2 * kGA);
    EXPECT_NEAR(pos.z(), delta, 1e-4 * delta);
    EXPECT_NEAR(pos.x(), L, 1e-4);

    ASSERT_GE(s.NCSTR, 1);
    const auto& clamp = s.CSTR[0];
    const Vec3 force(clamp.LAMBDA[0], clamp.LAMBDA[1], clamp.LAMBDA[2]);
    const Vec3 moment = clamp.B[0]->AMAT * Vec3(clamp.LAMBDA[3], clamp.LAMBDA[4], clamp.LAMBDA[5]);
    EXPECT_NEAR(force.z(), q * L, 1e-4 * q * L);
    EXPECT_NEAR(force.y(), 0.0, 1e-6 * q * L);
    // The load follows the sections as they rotate by theta(x): along the beam it adds
    // -q int theta dx = -q (delta - q L^2 / (2 k G A)), sampled linearly between load points.
    const double axial = -q * (delta - q * L * L / (2 * kGA));
    EXPECT_NEAR(force.x(), axial, 0.05 * std::abs(axial));
    EXPECT_LT((moment - Vec3(0, -q * L * L / 2, 0)).norm(), 1e-4 * q * L * L / 2);
}
