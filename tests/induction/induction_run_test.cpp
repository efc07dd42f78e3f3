// Induction through the program: the rigid two-bladed rotor of tests/models/induction_run
// (10 m radius, 4.8 rad/s, blades of constant lift 0.8 without drag in 8 m/s along the rotor
// axis). At the steady state every point of the momentum grid must hold the induction factor
// that the a-CT relation in force gives for its thrust coefficient, whichever relation the
// input chose; the azimuth-mean load evens the grid out in a sheared wind; the near wake that
// method 2 adds stays out of the section's three-dimensional flow and keeps the rotor's thrust
// near that of momentum theory with Prandtl's tip loss.
#include <cmath>
#include <functional>
#include <string>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

constexpr int kRadii = 12;
constexpr double kPi = 3.141592653589793;

// The grid of the last scan: non-dimensional radii, thrust coefficients, axial induced
// velocities and axial free winds, point (sector i, radius j) at i * kRadii + j.
struct Grid {
    int azimuths = 8;
    std::vector<double> x, ct, u, wind;
    explicit Grid(const ResultFile& r, int nazi = 8) : azimuths(nazi) {
        const std::vector<double>& last = r.rows.back();
        const int first_radius = r.find("Grid radius nd    1"), first_ct = r.find("Grid ct, azi   1 rad   1");
        const int first_u = r.find("Grid induc_u, azi   1 rad   1");
        const int first_wind = r.find("Grid wsp polar wsp_a    , azi   1 rad   1");
        EXPECT_GT(first_radius * first_ct * first_u * first_wind, 0);
        for (int j = 0; j < kRadii; ++j) x.push_back(last.at(static_cast<std::size_t>(first_radius - 1 + j)));
        for (int k = 0; k < kRadii * azimuths; ++k) {
            ct.push_back(last.at(static_cast<std::size_t>(first_ct - 1 + k)));
            u.push_back(last.at(static_cast<std::size_t>(first_u - 1 + k)));
            wind.push_back(last.at(static_cast<std::size_t>(first_wind - 1 + 2 * k)));  // axial of (a, t)
        }
    }
};

}  // namespace

// The grid's axial induced velocity is -a V with a = K1 + K2 CT + K3 CT^2 + K4 CT^3 of the
// point's radius (no skew in axial flow, the dynamic inflow settled after 25 s): the default
// cubic without a file, K2 = 0.2 + 0.2 r/R from a linear table of two rows, and Akima splines
// through four rows of coefficients linear in r/R (which the splines reproduce). A factor that
// a controller imposes through `bem_grid_a` (0.05 on a grid of 2 azimuths) holds whatever the
// point's thrust.
TEST(InductionRun, ACtRelationOfTheFileDrivesTheGrid) {
    struct Case {
        const char* model;
        std::function<double(double, double)> a;
        int nazi;
    };
    const Case cases[] = {
        {"rotor", [](double, double c) { return 0.246 * c + 0.0586 * c * c + 0.0883 * c * c * c; }, 8},
        {"act_linear", [](double x, double c) { return (0.2 + 0.2 * x) * c; }, 8},
        {"act_akima", [](double x, double c) { return 0.01 + (0.3 - 0.1 * x) * c + 0.05 * c * c + 0.02 * c * c * c; }, 8},
        {"imposed_a", [](double, double) { return 0.05; }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ModelRun run("induction_run");
        fs::copy_file(CTRLPLUG_LIBRARY, run.dir() / "ctrlplug.so");
        const ResultFile r = run.run_and_read(std::string(c.model) + ".vrc", std::string("res/") + c.model);
        ASSERT_FALSE(r.rows.empty());
        const Grid g(r, c.nazi);
        for (int i = 0; i < c.nazi; ++i)
            for (int j = 0; j < kRadii; ++j) {
                const int k = i * kRadii + j;
                ASSERT_NEAR(g.wind[static_cast<std::size_t>(k)], 8.0, 1e-6);
                const double want = c.a(g.x[static_cast<std::size_t>(j)], g.ct[static_cast<std::size_t>(k)]);
                EXPECT_GT(g.ct[static_cast<std::size_t>(k)], 0.1);
                EXPECT_NEAR(-g.u[static_cast<std::size_t>(k)] / 8.0, want, 2e-5 * want) << "sector " << i + 1 << " radius " << j + 1;
            }
    }
}

// In a wind sheared by the power law the free wind of the grid points varies by +-7 % over
// the outer radius. Loaded with each radius's azimuth-mean free wind the grid's thrust
// coefficients are the same at every azimuth (the tangential induction, normalised by the
// point's own wind, leaves a trace of 1e-3); loaded with their own winds they are largest
// where the wind is weakest.
TEST(InductionRun, MeanAverageLoadEvensTheGridOverTheAzimuth) {
    for (const bool mean : {true, false}) {
        SCOPED_TRACE(mean ? "use_mean_average_load" : "own winds");
        ModelRun run("induction_run");
        if (!mean) run.replace("mean_load.vrc", "    use_mean_average_load;\n", "");
        const Grid g(run.run_and_read("mean_load.vrc", "res/mean_load"));
        for (const int j : {3, 7, kRadii - 1}) {
            double lo = 1e9, hi = -1e9, wind_lo = 1e9, wind_hi = -1e9;
            int weakest = -1, largest = -1;
            for (int i = 0; i < g.azimuths; ++i) {
                const double ct = g.ct[static_cast<std::size_t>(i * kRadii + j)];
                const double w = g.wind[static_cast<std::size_t>(i * kRadii + j)];
                if (ct > hi) hi = ct, largest = i;
                lo = std::min(lo, ct);
                if (w < wind_lo) wind_lo = w, weakest = i;
                wind_hi = std::max(wind_hi, w);
            }
            EXPECT_GT(wind_hi - wind_lo, 0.02 * 8.0 * g.x[static_cast<std::size_t>(j)]) << j;
            if (mean) {
                EXPECT_LT(hi - lo, 2e-3 * hi) << j;
            } else {
                EXPECT_GT(hi - lo, 0.1 * hi * g.x[static_cast<std::size_t>(j)]) << j;
                EXPECT_EQ(largest, weakest) << j;
            }
        }
    }
}

// The section at 6.5 m of blade 1 (quarter-chord point 0.15 m ahead of the blade's axis, so
// that it moves outwards at 0.72 m/s besides its 36.2 m/s round the axis): in section
// components u = wind + induced velocity - section velocity gives the relative speed in the
// profile plane, |(u1, u2)|, with the whole induced velocity; the three-dimensional speed |u|
// and the side slip atan2(-u3, -u1) with the momentum part alone. The momentum part is the
// induced velocity of the aero_mr family. Before 10 s both are the same; after it the near
// wake adds some 0.4 m/s, which the three-dimensional flow leaves out.
TEST(InductionRun, NearWakeIsLeftOutOfTheThreeDimensionalFlow) {
    ModelRun run("induction_run");
    const ResultFile r = run.run_and_read("nearwake.vrc", "res/nearwake");
    const auto t = r.series("Time");
    const auto vrel = r.series("Relative velocity of blade  1");
    const auto vrel3d = r.series("Relative velocity (3D) of blade  1");
    const auto slip = r.series("Side slip angle of blade  1");
    std::vector<double> w[3], v[3], all[3], bem[3];
    for (int k = 0; k < 3; ++k) {
        const char axis = static_cast<char>('x' + k);
        w[k] = r.series(std::string("Wind speed V") + axis + " of blade  1");
        v[k] = r.series(std::string("Aero velocity V") + axis + " of blade  1");
        const int first = r.find(std::string("Induced wsp V") + axis + " of blade  1");
        ASSERT_GT(first, 0);
        all[k] = r.column(first);
        bem[k] = r.column(first + 3);  // the aero_mr channels follow the three of the aero family
    }
    ASSERT_EQ(t.size(), 220u);
    double near_wake = 0.0, left_out = 1e9;
    for (std::size_t n = 0; n < t.size(); ++n) {
        double u_all[3], u_bem[3], d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            u_all[k] = w[k][n] + all[k][n] - v[k][n];
            u_bem[k] = w[k][n] + bem[k][n] - v[k][n];
            d2 += (all[k][n] - bem[k][n]) * (all[k][n] - bem[k][n]);
        }
        const double full = std::sqrt(u_all[0] * u_all[0] + u_all[1] * u_all[1] + u_all[2] * u_all[2]);
        const double without = std::sqrt(u_bem[0] * u_bem[0] + u_bem[1] * u_bem[1] + u_bem[2] * u_bem[2]);
        SCOPED_TRACE(t[n]);
        EXPECT_NEAR(vrel[n], std::hypot(u_all[0], u_all[1]), 2e-4);
        EXPECT_NEAR(vrel3d[n], without, 2e-4);
        EXPECT_NEAR(slip[n], std::atan2(-u_bem[2], -u_bem[0]) * 180.0 / kPi, 2e-4);
        if (t[n] <= 10.0 + 1e-9) {
            EXPECT_LT(std::sqrt(d2), 1e-6);
        } else {
            near_wake = std::max(near_wake, std::sqrt(d2));
            if (t[n] > 10.2) left_out = std::min(left_out, std::abs(vrel3d[n] - full));
        }
    }
    EXPECT_GT(near_wake, 0.3);
    EXPECT_GT(left_out, 0.05);
}

// Method 2 reduces the grid's loads by the far-wake factor so that the grid and the near wake
// together induce what the unreduced loads would: in steady flow the rotor's thrust settles
// within 3 % of the momentum thrust with Prandtl's tip loss (the tip vortex being part of the
// near wake), below the thrust without tip loss.
TEST(InductionRun, NearWakeCouplingKeepsTheMomentumThrust) {
    const auto thrust = [](const char* method, const char* tiploss) {
        ModelRun run("induction_run");
        run.replace("rotor.vrc", "  time_stop 25.0;", "  time_stop 40.0;");
        run.replace("rotor.vrc", "  induction_method 1;", std::string("  induction_method ") + method + ";");
        run.replace("rotor.vrc", "  tiploss_method 0;", std::string("  tiploss_method ") + tiploss + ";");
        const ResultFile r = run.run_and_read("rotor.vrc", "res/rotor");
        const auto T = r.series("Aero rotor thrust");
        return T.empty() ? 0.0 : T.back();
    };
    const double near_wake = thrust("2", "0"), prandtl = thrust("1", "1"), no_tip_loss = thrust("1", "0");
    EXPECT_NEAR(near_wake / prandtl, 1.0, 0.03);
    EXPECT_LT(near_wake, no_tip_loss);
    EXPECT_LT(prandtl, no_tip_loss);
}
