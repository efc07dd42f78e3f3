// The wave body's instance: its data lines, mass matrix, orientation, hydrostatics and added
// mass, the step of its integrator, and the input it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin_test_support.hpp"
#include "plugins/pelagor/pelagor_body.hpp"
#include "wave_body_fixture.hpp"

using namespace ardvane;
using namespace ardvane::pelagor;
using namespace pelagor_test;

namespace {

class WaveBody : public ::testing::Test {
protected:
    plugin_test::ScratchDir dir;
    plugin_test::InDir in{dir.dir()};
    void SetUp() override {
        reset_pelagor_state();
        use_fake_host();
        // Hydrostatics of heave and pitch; added mass of heave at infinite frequency (with its
        // zero-frequency and one wave period) and of roll-pitch at infinite frequency only.
        write_wamit("wb", "3 3 1.0\n5 5 2.5 extra text\n7 7 9.0\n",
                    {{-1, 3, 3, 600}, {0, 3, 3, 500}, {8, 3, 3, 550, 2}, {0, 4, 5, -3}},
                    {{10, 0, 3, 1.0, 0.0}});
    }
};

}  // namespace

// The minimum: the WAMIT files and the step. Zero mass and inertia, the default gravity and
// density, identity orientation at the origin, and the sizes the program sizes its arrays by.
TEST_F(WaveBody, Defaults) {
    Sizes s;
    pelagor_body_type& b = init_body({"wamit_file wb", "time_step 0.05", "end", "mass 7"}, s);
    EXPECT_EQ(std::vector<int>({s.nr, s.nq, s.nout, s.nvis, s.nvis_header}), std::vector<int>({6, 0, 37, 12, 6}));
    EXPECT_EQ(b.MASS, 0.0);  // read no further than END
    EXPECT_EQ(b.M, Mat6::Zero());
    EXPECT_EQ(b.GRAVITY, 9.82);
    EXPECT_EQ(b.DENSITY, 1025.0);
    EXPECT_EQ(b.EULER(), Vec4(1, 0, 0, 0));
    EXPECT_EQ(b.INI_POS, Vec3::Zero());
    EXPECT_EQ(b.NEWMARK.deltat, 0.05);
    EXPECT_EQ(b.NEWMARK.n, 4);
    EXPECT_EQ(b.NEWMARK.PREDX, b.NEWMARK.X);
}

// The rigid-body mass matrix about the body origin: the radii of gyration, and the
// parallel-axis term MASS (|c|^2 I - c c^T) of the centre of gravity c; keywords in upper or
// lower case, a mixed-case one skipped.
TEST_F(WaveBody, MassMatrix) {
    const pelagor_body_type& b0 = init_body({"wamit_file wb", "time_step 0.05", "MASS 1000", "rij_cog 1 1 10",
                                             "RIJ_COG 3 3 5", "Mass 3"});
    EXPECT_EQ(b0.M(3, 3), 1.0e5);
    EXPECT_EQ(b0.M(5, 5), 25000.0);
    EXPECT_EQ(b0.M(0, 0), 1000.0);
    const pelagor_body_type& b = init_body({"wamit_file wb", "time_step 0.05", "mass 1000", "rij_cog 1 1 10",
                                            "rij_cog 3 3 5", "cog 0 0 2"});
    EXPECT_EQ(b.M(3, 3), 1.0e5 + 1000.0 * 4.0);
    EXPECT_EQ(b.M(4, 4), 1000.0 * 4.0);
    EXPECT_EQ(b.M(5, 5), 25000.0);
    EXPECT_EQ((b.M.topRightCorner<3, 3>()), Mat3::Zero());  // coupling blocks come with the first update
    EXPECT_EQ((b.M.bottomRightCorner<3, 3>()), (b.M.bottomRightCorner<3, 3>().transpose()));
}

// Orientation, directions and points: a rotation vector in degrees, a negligible one, the
// last of several INIT_ROT lines; the wave direction in radians; the buoyancy centre in the
// waterplane whatever a third value says, and the buoyancy moment about the body origin.
TEST_F(WaveBody, OrientationAndPoints) {
    const double c45 = std::cos(pelagor_test::PI / 4);
    const pelagor_body_type& b = init_body({"wamit_file wb", "time_step 0.05", "init_rot 0 0 90", "wave_dir 180",
                                            "cob 1.5, -2.0, 7.0", "buoy 1000"});
    EXPECT_NEAR((b.NEWMARK.X[0]), c45, 1e-15);
    EXPECT_EQ(b.NEWMARK.X[1], 0.0);
    EXPECT_EQ(b.NEWMARK.X[2], 0.0);
    EXPECT_NEAR((b.NEWMARK.X[3]), c45, 1e-15);
    EXPECT_EQ(b.WAVE_DIR, pelagor_test::PI);
    EXPECT_EQ(b.COB, Vec3(1.5, -2.0, 0.0));
    EXPECT_EQ(b.MBUOY, Vec3(-2000.0, -1500.0, 0.0));
    EXPECT_EQ(init_body({"wamit_file wb", "time_step 0.05", "cob_xy 1.5 -2.0"}).COB, Vec3(1.5, -2.0, 0.0));
    EXPECT_EQ(init_body({"wamit_file wb", "time_step 0.05", "init_rot 1e-9 0 0"}).EULER(), Vec4(1, 0, 0, 0));
    // Several lines: the last one alone when it is not zero, else what the earlier ones composed.
    const Vec4 last = init_body({"wamit_file wb", "time_step 0.05", "init_rot 90 0 0", "init_rot 0 0 90"}).EULER();
    EXPECT_NEAR(last(3), c45, 1e-15);
    EXPECT_EQ(last(1), 0.0);
    const Vec4 kept = init_body({"wamit_file wb", "time_step 0.05", "init_rot 0 90 0", "init_rot 0 0 0"}).EULER();
    EXPECT_NEAR(kept(2), c45, 1e-15);
}

// Hydrostatics from the ".hst" rows times rho g (rows outside the six modes skipped, text after
// the values ignored); the infinite-frequency added mass from the period-0 rows times rho.
TEST_F(WaveBody, HydrostaticsAndAddedMass) {
    const pelagor_body_type& b = init_body({"wamit_file wb", "time_step 0.05", "density 1000", "gravity 9.81"});
    Mat6 K = Mat6::Zero();
    K(2, 2) = 1000.0 * 9.81;
    K(4, 4) = 2.5 * 1000.0 * 9.81;
    EXPECT_EQ(b.KHYD, K);
    Mat6 A = Mat6::Zero();
    A(2, 2) = 500.0 * 1000.0;
    A(3, 4) = -3.0 * 1000.0;
    EXPECT_EQ(b.MADD(), A);
}

// Each body starts from the defaults, whatever an earlier body gave; the records stay where
// they are as bodies are added.
TEST_F(WaveBody, BodiesAreIndependent) {
    const pelagor_body_type& first = init_body({"wamit_file wb", "time_step 0.05", "cog 1 2 3", "init_rot 0 0 45",
                                                "cob 4 5", "mass 10"});
    const pelagor_body_type* address = &first;
    const pelagor_body_type& second = init_body({"wamit_file wb", "mass 10", "time_step 0.05"});
    EXPECT_EQ(second.COG, Vec3::Zero());
    EXPECT_EQ(second.COB, Vec3::Zero());
    EXPECT_EQ(second.EULER(), Vec4(1, 0, 0, 0));
    EXPECT_EQ(&pelagor_state().bodies.front(), address);
    EXPECT_EQ(first.COG, Vec3(1, 2, 3));
    EXPECT_TRUE(is_wave_body(&first));
    EXPECT_TRUE(is_wave_body(&second));
    EXPECT_FALSE(is_wave_body(&first.RADIATION));
    // Nor does a body inherit the step an earlier one gave.
    expect_refused([] { init_body({"wamit_file wb"}); },
                   "*** ERROR *** pelagor: TIME_STEP is missing or not positive, and the simulation's time step is "
                   "not known yet",
                   "no step of its own");
}

// The step: TIME_STEP when it agrees with the simulation's, the simulation's when it is not
// given; refused when it differs, or when neither is known.
TEST_F(WaveBody, TimeStep) {
    use_fake_host(0.01);
    EXPECT_EQ(init_body({"wamit_file wb"}).NEWMARK.deltat, 0.01);
    EXPECT_EQ(init_body({"wamit_file wb", "time_step -1"}).NEWMARK.deltat, 0.01);
    EXPECT_EQ(init_body({"wamit_file wb", "time_step 0.01"}).DIFFRACTION.DT, 0.01);
    EXPECT_EQ(init_body({"wamit_file wb", "time_step 0.01"}).RADIATION.DT, 0.01);
    expect_refused([] { init_body({"wamit_file wb", "time_step 0.02"}); },
                   "*** ERROR *** pelagor: TIME_STEP 0.020000 differs from the simulation's time step 0.010000",
                   "another step");
    use_fake_host(0.0);
    expect_refused([] { init_body({"wamit_file wb"}); },
                   "*** ERROR *** pelagor: TIME_STEP is missing or not positive, and the simulation's time step is "
                   "not known yet",
                   "no step");
}

// Data the init refuses, each with its message; a refused body is not kept.
TEST_F(WaveBody, RefusedData) {
    std::filesystem::copy_file("wb.1", "no3.1");
    std::filesystem::copy_file("wb.hst", "no3.hst");
    std::filesystem::copy_file("wb.hst", "no1.hst");
    const struct {
        std::vector<std::string> lines;
        const char* message;
    } cases[] = {
        {{"wamit_file wb", "time_step 0.05", "mass heavy"},
         "*** ERROR *** pelagor: data line 3 ('mass heavy'): cannot read 'heavy' as the value asked for"},
        {{"wamit_file wb", "time_step 0.05", "cog 1 2"}, "*** ERROR *** pelagor: data line 3 ('cog 1 2'): a value is missing"},
        {{"wamit_file wb", "rij_cog 4 1 2", "time_step 0.05"},
         "*** ERROR *** pelagor: data line 2 ('rij_cog 4 1 2'): the indices 4 1 must lie in 1..3"},
        {{"wamit_file wb", "time_step 0.05", "damp 1 7 2"},
         "*** ERROR *** pelagor: data line 3 ('damp 1 7 2'): the indices 1 7 must lie in 1..6"},
        {{"wamit_file wb", "time_step 0.05", "stif 0 1 2"},
         "*** ERROR *** pelagor: data line 3 ('stif 0 1 2'): the indices 0 1 must lie in 1..6"},
        {{"wamit_file wb", "time_step 0.05", "quad_drag 1 1.5 2"},
         "*** ERROR *** pelagor: data line 3 ('quad_drag 1 1.5 2'): cannot read '1.5' as the value asked for"},
        {{"wamit_file wb", "time_step 0.05", "irf_time_span -1"},
         "*** ERROR *** pelagor: data line 3 ('irf_time_span -1'): the span must not be negative"},
        {{"time_step 0.05"}, "*** ERROR *** pelagor: the data lines name no WAMIT_FILE"},
        {{"wamit_file none", "time_step 0.05"}, "*** ERROR *** pelagor: the WAMIT file none.hst cannot be opened"},
        {{"wamit_file no3", "time_step 0.05"}, "*** ERROR *** pelagor: the WAMIT file no3.3 cannot be opened"},
        {{"wamit_file no1", "time_step 0.05"}, "*** ERROR *** pelagor: the WAMIT file no1.3 cannot be opened"},
    };
    for (const auto& c : cases) expect_refused([&] { init_body(c.lines); }, c.message, c.lines.back());
    // Hydrostatics: a mode number that is none, and a coefficient whose dimensional value is not
    // a number (the line of the entry's last value is named).
    for (const auto& [hst, message] :
         {std::pair{"3 3 1.0\n-1 3 2.0\n", "*** ERROR *** pelagor: WAMIT file bad.hst, line 2: the mode number -1 lies "
                                           "outside 1..999999"},
          std::pair{"3 3 1.0\n5 5 1e306\n5 5 1e307\n",
                    "*** ERROR *** pelagor: WAMIT file bad.hst, line 3: the restoring coefficient is too large: times "
                    "density and gravity it is not a finite number"}}) {
        std::ofstream("bad.hst") << hst;
        std::filesystem::copy_file("wb.1", "bad.1", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file("wb.3", "bad.3", std::filesystem::copy_options::overwrite_existing);
        expect_refused([&] { init_body({"wamit_file bad", "time_step 0.05"}); }, message, hst);
    }
    std::filesystem::copy_file("wb.3", "no1.3");
    expect_refused([&] { init_body({"wamit_file no1", "time_step 0.05"}); },
                   "*** ERROR *** pelagor: the WAMIT file no1.1 cannot be opened", "no .1");
    EXPECT_TRUE(pelagor_state().bodies.empty());
}
