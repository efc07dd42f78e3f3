// The 5 MW reference turbine of examples/nrel5mw against the published figures of its public
// definition: rotor and tower masses, the clamped blade's first flapwise and edgewise
// frequencies, and the tower's first fore-aft frequency under the nacelle and rotor.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

const fs::path kExample = fs::path(ARDVANE_TEST_MODELS) / ".." / ".." / "examples" / "nrel5mw";

// The published aerodynamic blade nodes: span from the root [m], aerodynamic twist [deg],
// chord [m].
constexpr double kBladeNodes[][3] = {
    {0, 13.308, 3.542},       {1.3667, 13.308, 3.542}, {4.1, 13.308, 3.854},   {6.8333, 13.308, 4.167},
    {10.25, 13.308, 4.557},   {14.35, 11.48, 4.652},   {18.45, 10.162, 4.458}, {22.55, 9.011, 4.249},
    {26.65, 7.795, 4.007},    {30.75, 6.544, 3.748},   {34.85, 5.361, 3.502},  {38.95, 4.188, 3.256},
    {43.05, 3.125, 3.01},     {47.15, 2.319, 2.764},   {51.25, 1.526, 2.518},  {54.6667, 0.863, 2.313},
    {57.4, 0.37, 2.086},      {60.1333, 0.106, 1.419}, {61.4999, 0.106, 1.419},
};

// Column k of the published nodes at span s, linear between the nodes (the last beyond them).
double published(double s, int k) {
    const std::size_t n = std::size(kBladeNodes);
    if (s >= kBladeNodes[n - 1][0]) return kBladeNodes[n - 1][k];
    std::size_t i = 1;
    while (kBladeNodes[i][0] < s) ++i;
    const double* a = kBladeNodes[i - 1];
    const double* b = kBladeNodes[i];
    return a[k] + (b[k] - a[k]) * (s - a[0]) / (b[0] - a[0]);
}

double trapezoid(const std::vector<double>& y, const std::vector<double>& x) {
    double sum = 0.0;
    for (std::size_t i = 1; i < x.size(); ++i) sum += 0.5 * (y[i - 1] + y[i]) * (x[i] - x[i - 1]);
    return sum;
}

// The spanwise table of blade 1 at 19 s of the rigid fixed-speed run (0 deg pitch), against
// independent results:
// - chord and twist at each section against the published blade nodes (the twist of the
//   centre line is the aerodynamic twist with the sign of the centre-line input, and the
//   curve through the nodes may leave the straight lines between them by 0.3 deg);
// - the angle of the inflow to the rotor plane less the angle of attack is the section's
//   geometric angle to the rotor plane, which on a rigid blade at 0 deg pitch is its twist
//   (within 0.15 deg: the centre line, the half-chord line, leaves the pitch axis and turns
//   the section frames a little);
// - Prandtl's tip-loss factor F = 2/pi acos(exp(-B (R - r) / (2 r sin(phi)))) from the flow
//   angle phi of each section's relative flow in the rotor plane (free wind plus induced
//   velocity less the section's velocity), B = 3, R the radius of the last section;
// - the local thrust and torque coefficients integrate over the rotor disc,
//   T = int 0.5 rho V^2 2 pi r CT F dr and Q = int 0.5 rho V^2 2 pi r^2 CQ dr (V the axial wind),
//   to the three blades' axial and tangential section forces, 3 int f_a ds and 3 int r f_t ds,
//   and to the rotor's thrust and torque at that time.
void check_spanwise_table(const ResultFile& r, const SpanTable& t) {
    ASSERT_EQ(t.head.size(), 2u);
    EXPECT_EQ(t.head[1], " # Radial output at time:  19");
    const std::vector<double> s = t.column("Radius_s"), chord = t.column("Chord"), twist = t.column("twist"),
                              alfa = t.column("alfa"), inflow = t.column("Inflow_ang"), radius = t.column("pos_RP z"),
                              ct = t.column("Ct_local"), cq = t.column("Cq_local"), F = t.column("tiploss_f"),
                              wt = t.column("WSP_RPx"), wa = t.column("WSP_RPy"), it = t.column("Induc_RPx"),
                              ia = t.column("Induc_RPy"), vt = t.column("Vel_RP x"), va = t.column("Vel_RP y"),
                              ft = t.column("Secfrc_RPx"), fa = t.column("Secfrc_RPy");
    ASSERT_GE(s.size(), 30u);
    const std::size_t n = s.size();
    for (const auto* c : {&chord, &twist, &alfa, &inflow, &radius, &ct, &cq, &F, &wt, &wa, &it, &ia, &vt, &va, &ft, &fa})
        ASSERT_EQ(c->size(), n);
    const double pi = 3.141592653589793, rho = 1.225, R = radius.back();
    std::vector<double> dT(n), dQ(n), rft(n);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(::testing::Message() << "s = " << s[i]);
        EXPECT_NEAR(chord[i], published(s[i], 2), 0.005 * published(s[i], 2));
        EXPECT_NEAR(twist[i], -published(s[i], 1), 0.3);
        EXPECT_NEAR(inflow[i] - alfa[i], -twist[i], 0.15);
        const double phi = std::atan2(wa[i] + ia[i] - va[i], -(wt[i] + it[i] - vt[i]));
        const double prandtl = 2 / pi * std::acos(std::exp(-3 * (R - radius[i]) / (2 * radius[i] * std::sin(phi))));
        EXPECT_NEAR(F[i], prandtl, 0.005);
        dT[i] = 0.5 * rho * wa[i] * wa[i] * 2 * pi * radius[i] * ct[i] * F[i];
        dQ[i] = 0.5 * rho * wa[i] * wa[i] * 2 * pi * radius[i] * radius[i] * cq[i];
        rft[i] = radius[i] * ft[i];
    }
    const double T = trapezoid(dT, radius) / 1000, Q = trapezoid(dQ, radius) / 1000;
    EXPECT_NEAR(T, 3 * trapezoid(fa, s), 0.015 * T);
    EXPECT_NEAR(Q, 3 * trapezoid(rft, s), 0.015 * Q);
    const std::size_t k = index_at(r.series("Time"), 19.0 - 1e-9);
    EXPECT_NEAR(T, r.series("Aero rotor thrust")[k], 0.04 * T);
    EXPECT_NEAR(Q, r.series("Aero rotor torque")[k], 0.04 * Q);
}

}  // namespace

// Rotor (hub, shaft and three blades) 110 t and tower 347.46 t, each within 1 %; the run at
// rated speed keeps the rotor at 12.1 rpm with finite loads.
TEST(Nrel5mw, MassesAndRatedSpeedRun) {
    ModelRun run(kExample, "nrel5mw");
    const ResultFile r = run.run_and_read("nrel5mw.vrc", "res/nrel5mw");
    const auto masses = body_masses(run.text("reports/inertia.txt"));
    const double rotor = sum_of(masses, "shaft") + sum_of(masses, "hub") + sum_of(masses, "blade");
    EXPECT_NEAR(rotor, 110000.0, 0.01 * 110000.0);
    EXPECT_NEAR(sum_of(masses, "tower_"), 347460.0, 0.01 * 347460.0);
    EXPECT_NEAR(sum_of(masses, "towertop"), 240000.0, 100.0);
    ASSERT_EQ(static_cast<int>(r.rows.size()), r.scans);
    for (const auto& row : r.rows)
        for (double v : row) ASSERT_TRUE(std::isfinite(v));
    for (double rpm : r.series("shaft_rot angle speed")) EXPECT_NEAR(rpm, 1.267 * 30.0 / M_PI, 1e-3);
}

// First flapwise mode 0.66-0.71 Hz; first edgewise 1.06-1.12 Hz. The blade, like the public
// definition's, has no shear deformation (the conversion script makes k G A = 1000 E A): a
// separate finite-element beam of the same tables without shear deformation (scaled mass,
// structural twist, rotary inertia) gives flap 0.677 Hz and edge 1.086 Hz, which the 18 elements
// of the example must reach within 1 % (they are 0.3 % under; with the 6x6 file's placeholder
// shear stiffness of 0.1 E A the edge mode was 2.9 % under).
TEST(Nrel5mw, ClampedBladeFrequencies) {
    ModelRun run(kExample, "nrel5mw_blade");
    EXPECT_EQ(run.run("blade_eigen.vrc"), 0) << run.output();
    const std::vector<double> fn = body_frequencies(run.text("reports/blade_eigen.txt"));
    ASSERT_GE(fn.size(), 2u);
    EXPECT_GE(fn[0], 0.66);
    EXPECT_LE(fn[0], 0.71);
    EXPECT_GE(fn[1], 1.06);
    EXPECT_LE(fn[1], 1.12);
    EXPECT_NEAR(fn[0], 0.677, 0.01 * 0.677);
    EXPECT_NEAR(fn[1], 1.086, 0.01 * 1.086);
}

// Tower first fore-aft frequency under the nacelle and rotor, 0.32 +- 0.01 Hz, from the free
// decay after gravity is switched on.
TEST(Nrel5mw, TowerForeAftFreeDecay) {
    ModelRun run(kExample, "nrel5mw_tower");
    const ResultFile r = run.run_and_read("tower_decay.vrc", "res/tower_decay");
    const auto t = r.series("Time"), y = r.series("State pos y");
    ASSERT_FALSE(y.empty());
    const double level = mean(y, y.size() / 2);
    const auto up = crossings(t, y, level, true);
    ASSERT_GE(up.size(), 6u);
    const double f = static_cast<double>(up.size() - 1) / (up.back() - up.front());
    EXPECT_NEAR(f, 0.32, 0.01);
}

// Rigid, no tilt: the stiffness of every section of the blades, the tower and the links (the
// shaft's torsion included) times 1000, the shaft level. The aerodynamics then see a steady
// rotor in a steady uniform wind.
static void stiffen(ModelRun& run, bool level_shaft) {
    for (const char* file : {"data/blade.st", "data/tower.st", "data/links.st"}) run.scale_columns(file, 19, 8, 9, 1000.0);
    if (level_shaft) run.replace("structure.inc", "mbdy2_eulerang -85 0 0;", "mbdy2_eulerang -90 0 0;");
}

// Mean power and thrust coefficients of cp_fixed_speed.vrc from `from` seconds on.
static std::pair<double, double> power_and_thrust_coefficients(const ResultFile& r, double from_time) {
    const auto t = r.series("Time"), power = r.series("Aero rotor power"), thrust = r.series("Aero rotor thrust");
    EXPECT_FALSE(power.empty());
    const std::size_t from = static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), from_time) - t.begin());
    const double V = 10.57, area = M_PI * 63.0 * 63.0, q = 0.5 * 1.225 * area;
    return {1000.0 * mean(power, from) / (q * V * V * V), 1000.0 * mean(thrust, from) / (q * V * V)};
}

// Fixed speed (12.1 rpm) and pitch (0 degrees) at the tip-speed ratio 7.55 of the published
// maximum power coefficient 0.482. With rigid blades the rotor must give the steady momentum
// solution of the same blade (its ae, pc and centre-line files, Prandtl tip loss, the same a-CT
// relation, 2.5 degrees cone, 5 degrees tilt), solved apart from this program: Cp 0.486, Ct
// 0.787, within 1 %. The elastic blade bends 5.5 m downwind at the tip; the local cone and the
// flow curvature this brings to the three-quarter-chord points raise the power coefficient by
// about 2 % (see the example's README), and its far-wake induction settles only slowly (time
// constant near 50 s), so after 60 s it is held within 5 % of 0.482 and Ct within 3 % of 0.787.
TEST(Nrel5mw, PowerCoefficientAtFixedSpeed) {
    {
        ModelRun run(kExample, "nrel5mw_cp_rigid");
        stiffen(run, false);
        const ResultFile r = run.run_and_read("cp_fixed_speed.vrc", "res/cp_fixed_speed");
        const auto [cp, ct] = power_and_thrust_coefficients(r, 15.0);
        EXPECT_NEAR(cp, 0.486, 0.01 * 0.486);
        EXPECT_NEAR(ct, 0.787, 0.01 * 0.787);
        check_spanwise_table(r, read_span_table(run.dir() / "res/cp_fixed_speed_span.dat"));
    }
    ModelRun run(kExample, "nrel5mw_cp");
    run.replace("cp_fixed_speed.vrc", "time_stop 20.0;", "time_stop 60.0;", "cp60.vrc");
    const auto [cp, ct] = power_and_thrust_coefficients(run.run_and_read("cp60.vrc", "res/cp_fixed_speed"), 50.0);
    EXPECT_NEAR(cp, 0.482, 0.05 * 0.482);
    EXPECT_NEAR(ct, 0.787, 0.03 * 0.787);
}

// A rigid rotor in a steady uniform wind along its level shaft, turned at a fixed speed: every
// section keeps its angle of attack and relative speed, so the dynamic-stall models must settle
// on the steady polars. The Oye and MHH runs give the power and thrust of the run with steady
// coefficients within 0.05 %. (An MHH model that took the rotor's own turn, Omega sin(cone)
// about the span of the coned blades, for a pitch rate gave 0.7 % more power.)
TEST(Nrel5mw, DynamicStallModelsSettleOnTheSteadyPolarsOfARigidRotor) {
    std::vector<std::pair<double, double>> coefficients;
    for (int method : {0, 1, 2}) {
        ModelRun run(kExample, "nrel5mw_dynstall");
        stiffen(run, true);
        run.replace("aero.inc", "dynstall_method 2;", "dynstall_method " + std::to_string(method) + ";");
        coefficients.push_back(power_and_thrust_coefficients(run.run_and_read("cp_fixed_speed.vrc", "res/cp_fixed_speed"), 15.0));
    }
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(coefficients[k].first, coefficients[0].first, 5e-4 * coefficients[0].first);
        EXPECT_NEAR(coefficients[k].second, coefficients[0].second, 5e-4 * coefficients[0].second);
    }
}

// The turbine under its baseline controller (the example's controller library) in a steady
// rated wind of 11.4 m/s: over the last 10 s of 40 s the rotor turns at 12.1 rpm and the
// generator gives 5.0 MW, each within 1 %; the pitch stays low (the published operating
// curve has 0 degrees here; this rotor, whose power coefficient is 3 % above the published
// one, pitches about 1.6 degrees).
TEST(Nrel5mw, RatedWindUnderTheBaselineController) {
    ModelRun run(kExample, "nrel5mw_rated");
    const ResultFile r = run.run_and_read("steady_11.4.vrc", "res/steady_11.4");
    const auto t = r.series("Time"), rpm = r.series("shaft_rot angle speed"), power = r.series("electrical power");
    const auto pitch = r.series("pitch1 angle");
    ASSERT_FALSE(power.empty());
    const std::size_t from = static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), 30.0) - t.begin());
    EXPECT_NEAR(mean(rpm, from), 12.1, 0.01 * 12.1);
    EXPECT_NEAR(mean(power, from), 5.0e6, 0.01 * 5.0e6);
    EXPECT_GE(mean(pitch, from), 0.0);
    EXPECT_LT(mean(pitch, from), 4.0);
}

// Extreme operating gust at rated wind with shear and tower shadow: the controller keeps the
// generator speed below 1.2 x 122.91 rad/s, and every channel stays finite.
TEST(Nrel5mw, OperatingGustUnderTheBaselineController) {
    ModelRun run(kExample, "nrel5mw_gust");
    const ResultFile r = run.run_and_read("gust_eog.vrc", "res/gust_eog");
    const auto gen_speed = r.series("filtered generator speed");
    ASSERT_FALSE(gen_speed.empty());
    EXPECT_LT(*std::max_element(gen_speed.begin(), gen_speed.end()), 1.2 * 122.9096);
    EXPECT_GT(*std::max_element(gen_speed.begin(), gen_speed.end()), 122.9096);  // the gust was felt
    for (const auto& row : r.rows)
        for (double v : row) ASSERT_TRUE(std::isfinite(v));
}

// Rated wind in the meandering wakes of two upstream turbines 630 m and 1008 m upwind, with
// the deficits of the program's eddy-viscosity library (its files kept for the test): at every
// step the hub-height wind is U + min(0, U (u_k(rho_k / R) - 1)), u_k the library's profile of
// source k interpolated linearly at the hub's distance rho_k from that wake's centre (the
// wake-position channels) and R = 630 m over the first downstream distance of the parameter
// file; the nearer wake, 40 m aside, slows the hub wind by more than 20 %. The upstream rotor
// is this turbine's: R is the published rotor radius of 63 m (the blades of 61.5 m on the hub
// of 1.5 m radius), the first distance 5 D = 10 R.
TEST(Nrel5mw, RatedWindInTheWakesOfTwoUpstreamTurbines) {
    ModelRun run(kExample, "nrel5mw_wakes");
    run.replace("wakes_11.4.vrc", "ble_parameters 0.1 0.008 1;", "ble_parameters 0.1 0.008 0;");
    const ResultFile r = run.run_and_read("wakes_11.4.vrc", "res/wakes_11.4");
    const double U = 11.4;

    // The parameter file's line 11: the first downstream distance 630 m / R.
    std::istringstream params(run.text("wake-vel-inparam.dat"));
    std::string line;
    for (int k = 0; k < 11; ++k) std::getline(params, line);
    const double R = 630.0 / std::stod(line);
    ASSERT_NEAR(R, 63.0, 0.01);
    // The profiles u(r/R) of the two positions, on the library's radial step 0.01.
    std::vector<std::vector<double>> u(2);
    for (int k = 0; k < 2; ++k) {
        std::istringstream in(run.text("u-deriv-r.dat" + std::to_string(k + 1)));
        std::getline(in, line);
        for (double x, uk, g; in >> x >> uk >> g;) u[static_cast<std::size_t>(k)].push_back(uk);
        ASSERT_EQ(u[static_cast<std::size_t>(k)].size(), 500u);
    }
    auto deficit = [&](int k, double rho) {
        const std::vector<double>& p = u[static_cast<std::size_t>(k)];
        const double x = rho / R / 0.01;
        if (x >= 499.0) return 0.0;
        const auto i = static_cast<std::size_t>(x);
        return U * (p[i] + (x - static_cast<double>(i)) * (p[i + 1] - p[i]) - 1.0);
    };

    const auto wind = r.series("Free wind speed Vy");
    const auto y1 = r.series("Wake pos_y of source  1"), z1 = r.series("Wake pos_z of source  1");
    const auto y2 = r.series("Wake pos_y of source  2"), z2 = r.series("Wake pos_z of source  2");
    ASSERT_FALSE(wind.empty());
    for (std::size_t i = 0; i < wind.size(); ++i) {
        const double d = std::min({0.0, deficit(0, std::hypot(y1[i], z1[i])), deficit(1, std::hypot(y2[i], z2[i]))});
        ASSERT_NEAR(wind[i], U + d, 5e-5) << "row " << i;
        ASSERT_LT(wind[i], 0.8 * U) << "row " << i;
    }
}

// Rotating blade (12.1 rpm, gravity, no aerodynamics): the first flapwise and edgewise
// frequencies, from the free transient of the blade-tip deflection after the start, change by
// less than 0.5 % when the blade's body count is doubled from the example's 8 to 16. A body's
// own deformation carries no centrifugal stiffening, so too few bodies would show here.
TEST(Nrel5mw, RotatingBladeFrequenciesConvergeWithBodyCount) {
    std::vector<std::pair<double, double>> flap_edge;
    for (int nbodies : {8, 16}) {
        ModelRun run(kExample, "nrel5mw_bodies");
        run.replace("structure.inc", "    name blade1;\n    type timoschenko;\n    nbodies 8;",
                    "    name blade1;\n    type timoschenko;\n    nbodies " + std::to_string(nbodies) + ";");
        const ResultFile r = run.run_and_read("nrel5mw.vrc", "res/nrel5mw");
        const auto t = r.series("Time");
        const int tip = r.find("blade 1 tip deflection");
        ASSERT_GT(tip, 0);
        auto edge = r.column(tip), flap = r.column(tip + 1);
        const auto pick = [&](const std::vector<double>& y, double lo, double hi) {
            for (const auto& c : main_oscillations(components(y, t[1] - t[0]), 0.01))
                if (c.frequency > lo && c.frequency < hi) return c.frequency;
            ADD_FAILURE() << "no mode between " << lo << " and " << hi << " Hz: " << describe(components(y, t[1] - t[0]));
            return 0.0;
        };
        flap_edge.emplace_back(pick(flap, 0.6, 0.85), pick(edge, 0.95, 1.25));
    }
    for (const auto& [f, e] : flap_edge) std::printf("rotating blade: flap %.5f Hz, edge %.5f Hz\n", f, e);
    EXPECT_NEAR(flap_edge[1].first, flap_edge[0].first, 0.005 * flap_edge[1].first);
    EXPECT_NEAR(flap_edge[1].second, flap_edge[0].second, 0.005 * flap_edge[1].second);
}
