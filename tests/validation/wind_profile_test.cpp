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

// tests/models/wind_profile/gusts.vrc: each of the five gusts on U = 10 m/s, starting at
// T0 = 0.5 s and lasting T = 1 s, against its closed form at the wind centre, 10 m downwind of
// it (where the gust travelling with the wind arrives 1 s later) and 20 m below it, with
// s = t - T0 - (the travel time):
// - eog (A = 5 m/s): u = U - 0.37 A sin(3 pi s / T) (1 - cos(2 pi s / T)) for 0 <= s <= T;
// - edc (30 deg): the direction turns by 0.5 theta (1 - cos(pi s / T)) from +y toward -x and
//   holds theta after the gust, at the speed U;
// - ecg (A = 3 m/s): u = U + 0.5 A (1 - cos(pi s / T)), and U + A after the gust;
// - ecd: the two together;
// - ews (A = 0.02 1/s, phi = 0: largest straight below the centre): u = U + r A (1 - cos(2 pi
//   s / T)) at the distance r = 20 m below the centre, nothing at the centre.
TEST(WindProfile, GustsFromTheCommandLine) {
    const double pi = 3.141592653589793, T0 = 0.5, Uw = 10.0;
    struct Case {
        const char* line;
        double (*speed)(double s, double r);  // along the wind at time s after the start, r m below the centre
        double (*turn)(double s);             // direction [deg]
    };
    const Case cases[] = {
        {"iec_gust eog 5 0 0.5 1.0;",
         [](double s, double) {
             return s < 0 || s > 1.0 ? 10.0
                                     : 10.0 - 0.37 * 5 * std::sin(3 * 3.141592653589793 * s) *
                                                  (1 - std::cos(2 * 3.141592653589793 * s));
         },
         [](double) { return 0.0; }},
        {"iec_gust edc 0 30 0.5 1.0;", [](double, double) { return 10.0; },
         [](double s) { return s < 0 ? 0.0 : s > 1.0 ? 30.0 : 15.0 * (1 - std::cos(3.141592653589793 * s)); }},
        {"iec_gust ecg 3 0 0.5 1.0;",
         [](double s, double) {
             return s < 0 ? 10.0 : s > 1.0 ? 13.0 : 10.0 + 1.5 * (1 - std::cos(3.141592653589793 * s));
         },
         [](double) { return 0.0; }},
        {"iec_gust ecd 3 30 0.5 1.0;",
         [](double s, double) {
             return s < 0 ? 10.0 : s > 1.0 ? 13.0 : 10.0 + 1.5 * (1 - std::cos(3.141592653589793 * s));
         },
         [](double s) { return s < 0 ? 0.0 : s > 1.0 ? 30.0 : 15.0 * (1 - std::cos(3.141592653589793 * s)); }},
        {"iec_gust ews 0.02 0 0.5 1.0;",
         [](double s, double r) {
             return s < 0 || s > 1.0 ? 10.0 : 10.0 + r * 0.02 * (1 - std::cos(2 * 3.141592653589793 * s));
         },
         [](double) { return 0.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const bool travels = std::string(c.line).find("eog") != std::string::npos;
        const bool shear = std::string(c.line).find("ews") != std::string::npos;
        ModelRun run("wind_profile");
        run.replace("gusts.vrc", "iec_gust eog 5 0 0.5 1.0;", c.line);
        const ResultFile r = run.run_and_read("gusts.vrc", "res/gusts");
        ASSERT_EQ(r.nchannels, 12);
        ASSERT_EQ(r.rows.size(), 50u);  // every step from 0.05 s to 2.5 s
        for (const auto& row : r.rows) {
            const double t = row[0], s = t - T0;
            SCOPED_TRACE(t);
            const double d = c.turn(s) * pi / 180.0;
            // At the centre: the speed along the turned direction.
            const double u = c.speed(s, 0.0);
            EXPECT_NEAR(row[1], -u * std::sin(d), 2e-5 * Uw);
            EXPECT_NEAR(row[2], u * std::cos(d), 2e-5 * Uw);
            EXPECT_NEAR(row[3], 0.0, 1e-5);
            EXPECT_NEAR(row[10], u, 2e-5 * Uw);
            EXPECT_NEAR(row[11], c.turn(s), 1e-4);
            // 10 m downwind, 1 s later for the travelling gust.
            const double down = c.speed(travels ? s - 1.0 : s, 0.0);
            EXPECT_NEAR(std::hypot(row[4], row[5]), down, 2e-5 * Uw);
            // 20 m below the centre.
            EXPECT_NEAR(std::hypot(row[7], row[8]), c.speed(s, shear ? 20.0 : 0.0), 2e-5 * Uw);
        }
    }
}

// tests/models/extsys_keywords/wind_control.vrc: a controller (the test library, echo mode)
// hands the wind actions 2 m/s of extra speed along the wind and a direction of pi/2; the
// mean wind of 8 m/s from global +y becomes 10 m/s from the first step on, turned to -x.
TEST(WindProfile, WindActionsOfAControllerFromTheCommandLine) {
    ModelRun run("extsys_keywords");
    fs::copy_file(CTRLPLUG_LIBRARY, run.dir() / "ctrlplug.so");
    const ResultFile r = run.run_and_read("wind_control.vrc", "res/wind_control");
    ASSERT_EQ(r.rows.size(), 3u);
    for (const auto& row : r.rows) {
        EXPECT_NEAR(row[1], -10.0, 1e-5) << row[0];
        EXPECT_NEAR(row[2], 0.0, 1e-5) << row[0];
        EXPECT_NEAR(row[3], 0.0, 1e-5) << row[0];
    }
}
