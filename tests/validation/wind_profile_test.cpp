// The free wind written by the program from its command line, against the laws of the mean
// wind profile: a run of `simulation`, `wind` and `output` blocks without a structure.
#include <algorithm>
#include <cmath>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

// Wind centre 100 m above the ground, U = 8 m/s at the centre.
constexpr double U = 8.0, zc = 100.0;
double power_law(double h) { return U * std::pow(std::max(h / zc, 1e-6), 0.14); }
double log_law(double h) { return U * std::log(std::max(h, 1e-6) / 0.03) / std::log(zc / 0.03); }

}  // namespace

TEST(WindProfile, PowerAndLogarithmicLawsFromTheCommandLine) {
    struct Case {
        const char* model;
        double (*law)(double);
        int along;         // channel offset of the wind component (0 Vx, 1 Vy)
        double direction;  // of the horizontal wind [deg]
    };
    // The logarithmic case turns the wind by -90 degrees, so that it blows along +x.
    for (const Case& c : {Case{"powerlaw", power_law, 1, 0.0}, Case{"logarithmic", log_law, 0, -90.0}}) {
        SCOPED_TRACE(c.model);
        ModelRun run("wind_profile");
        const ResultFile r = run.run_and_read(std::string(c.model) + ".vrc", std::string("res/") + c.model);
        ASSERT_EQ(r.rows.size(), 3u);
        ASSERT_EQ(r.nchannels, 12);
        const double heights[] = {50.0, 150.0, 0.0};
        for (const auto& row : r.rows) {
            for (int k = 0; k < 3; ++k) {
                const double along = row[static_cast<std::size_t>(1 + 3 * k + c.along)];
                const double across = row[static_cast<std::size_t>(1 + 3 * k + 1 - c.along)];
                EXPECT_NEAR(along, c.law(heights[k]), 2e-5 * std::max(1.0, std::abs(along))) << heights[k];
                EXPECT_NEAR(across, 0.0, 1e-5);
                EXPECT_NEAR(row[static_cast<std::size_t>(3 + 3 * k)], 0.0, 1e-5);
            }
            EXPECT_NEAR(row[10], U, 1e-5);
            EXPECT_NEAR(row[11], c.direction, 1e-4);
        }
        EXPECT_EQ(r.channels[1].name, "WSP gl. coo.,Vx");
        EXPECT_NE(r.channels[1].description.find("of gl. pos    0.00,   0.00, -50.00"), std::string::npos);
    }
    // The values the laws give, written out: 7.260153 and 8.467257 m/s at 50 and 150 m, 1.156352 m/s
    // at the ground for the power law (alpha 0.14), 7.316400 m/s at 50 m for the logarithmic law
    // (z0 = 0.03 m).
    EXPECT_NEAR(power_law(50), 7.260153, 1e-6);
    EXPECT_NEAR(power_law(150), 8.467257, 1e-6);
    EXPECT_NEAR(power_law(0), 1.156352, 1e-6);
    EXPECT_NEAR(log_law(50), 7.316400, 1e-6);
}

// tests/models/wind_profile/ramps_tables.vrc: a user shear table of linear values u = 0.5 +
// h / 200, v = 0.2, w = -0.1 (wind frame: along, lateral, up) times S = U F + A, with a factor
// ramp F (1.2 to 2 over 0.015-0.035 s, 1 before) and an absolute ramp A (1 to 3 m/s over
// 0.005-0.025 s, 0 before). The wind frame's lateral axis is global x, its upward axis -z.
TEST(WindProfile, UserShearTableAndRampsFromTheCommandLine) {
    auto ramp = [](double t, double t0, double t1, double f0, double f1, double before) {
        return t < t0 ? before : t >= t1 ? f1 : f0 + (f1 - f0) * (t - t0) / (t1 - t0);
    };
    ModelRun run("wind_profile");
    const ResultFile r = run.run_and_read("ramps_tables.vrc", "res/ramps_tables");
    ASSERT_EQ(r.rows.size(), 3u);
    ASSERT_EQ(r.nchannels, 7);
    for (const auto& row : r.rows) {
        const double t = row[0];
        const double S = U * ramp(t, 0.015, 0.035, 1.2, 2.0, 1.0) + ramp(t, 0.005, 0.025, 1.0, 3.0, 0.0);
        SCOPED_TRACE(t);
        const double heights[] = {50.0, 150.0};
        for (int k = 0; k < 2; ++k) {
            const auto c = static_cast<std::size_t>(1 + 3 * k);
            EXPECT_NEAR(row[c], 0.2 * S, 1e-4);
            EXPECT_NEAR(row[c + 1], (0.5 + heights[k] / 200.0) * S, 1e-4);
            EXPECT_NEAR(row[c + 2], 0.1 * S, 1e-4);
        }
    }
    // S at the three output times: 9.5, 13.7 and 17.4 m/s.
    EXPECT_NEAR(r.rows.back()[2], 0.75 * 17.4, 1e-4);
}

// tests/models/wind_profile/met_mast.vrc: measured u and v at 50 m and 150 m above the ground,
// one row every 0.02 s, without a mean profile. The free wind is the bilinear interpolation in
// time and height between the rows and levels, the nearest level above the highest.
TEST(WindProfile, MetMastWindInterpolatesRowsAndLevels) {
    // rows[k][level] = {u, v} at t = 0.02 k
    const double rows[3][2][2] = {{{8.0, 0.5}, {10.0, 1.0}}, {{9.0, 0.7}, {12.0, 1.4}}, {{10.0, 0.9}, {14.0, 1.8}}};
    auto measured = [&](double t, double h, int c) {
        const double s = std::min(t / 0.02, 2.0), e = std::clamp((h - 50.0) / 100.0, 0.0, 1.0);
        const int k = std::min(static_cast<int>(s), 1);
        const double a = s - k;
        auto at = [&](int row) { return rows[row][0][c] * (1 - e) + rows[row][1][c] * e; };
        return at(k) * (1 - a) + at(k + 1) * a;
    };
    ModelRun run("wind_profile");
    const ResultFile r = run.run_and_read("met_mast.vrc", "res/met_mast");
    ASSERT_EQ(r.rows.size(), 3u);
    ASSERT_EQ(r.nchannels, 10);
    const double heights[] = {50.0, 100.0, 200.0};
    for (const auto& row : r.rows) {
        SCOPED_TRACE(row[0]);
        for (int k = 0; k < 3; ++k) {
            const auto c = static_cast<std::size_t>(1 + 3 * k);
            EXPECT_NEAR(row[c], measured(row[0], heights[k], 1), 1e-5);  // v along global x
            EXPECT_NEAR(row[c + 1], measured(row[0], heights[k], 0), 1e-5);
            EXPECT_NEAR(row[c + 2], 0.0, 1e-9);
        }
    }
    // Halfway between the first two rows and the two levels: the mean of the four corners.
    EXPECT_NEAR(r.rows[0][5], (8.0 + 10.0 + 9.0 + 12.0) / 4, 1e-5);
}
