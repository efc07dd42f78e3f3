// The IEA 15 MW reference turbine of examples/iea15mw against results computed apart from the
// program: masses summed from the neutral tables, the clamped blade's frequencies from a
// separate beam model of the same 6x6 section data, the rigid rotor's power coefficient from a
// separate steady momentum solution, and the rated power and speed under the example's
// controller. The separate calculations are the scripts of examples/iea15mw/checks (run by
// hand; their results are written out below).
#include <cmath>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

const fs::path kExample = fs::path(ARDVANE_TEST_MODELS) / ".." / ".." / "examples" / "iea15mw";

}  // namespace

// Masses against the sums of the tables (trapezoidal, done apart from the program): blade
// 66,996.9 kg (6x6 mass over the arc of its reference axis), tower 853,463 kg, monopile
// 523,925 kg of steel and the 100 t transition piece, hub 69,131 kg, nacelle 644,857 kg and yaw
// bearing 28,249 kg; each within 0.5 %. The links (tower top, shaft, hub arms) weigh 10 kg/m.
TEST(Iea15mw, MassesOfTheTables) {
    ModelRun run(kExample, "iea15mw");
    run.replace("iea15mw.vrc", "time_stop 20.0;", "time_stop 0.1;");
    const ResultFile r = run.run_and_read("iea15mw.vrc", "res/iea15mw");
    const auto masses = body_masses(run.text("reports/inertia.txt"));
    const double blade = 66996.9, links = 10.0 * (4.349459 + 12.097572 + 3 * 3.97);
    for (const char* b : {"blade1", "blade2", "blade3"}) EXPECT_NEAR(sum_of(masses, b), blade, 0.005 * blade) << b;
    EXPECT_NEAR(sum_of(masses, "tower_"), 853463.0, 0.005 * 853463.0);
    EXPECT_NEAR(sum_of(masses, "monopile"), 623925.0, 0.005 * 623925.0);
    const double rotor = sum_of(masses, "shaft") + sum_of(masses, "hub") + sum_of(masses, "blade");
    EXPECT_NEAR(rotor, 69131.0 + 3 * blade + 10.0 * (12.097572 + 3 * 3.97), 0.005 * (69131.0 + 3 * blade));
    EXPECT_NEAR(sum_of(masses, "towertop"), 644857.0 + 28249.0 + 10.0 * 4.349459, 100.0);
    EXPECT_NEAR(rotor + sum_of(masses, "towertop"), 69131.0 + 3 * blade + 644857.0 + 28249.0 + links,
                0.005 * (69131.0 + 3 * blade + 644857.0 + 28249.0));
    expect_finite(r);
}

// Clamped blade, no gravity: the first flapwise and edgewise frequencies within 1 % of a separate
// beam model of the same 6x6 section data, prebent, with every coupling (checks/blade_beam.py,
// 400 elements: 0.50650 Hz and 0.69292 Hz; without the couplings the edgewise mode would be
// 0.7265 Hz, 4.9 % higher).
TEST(Iea15mw, ClampedBladeFrequencies) {
    ModelRun run(kExample, "iea15mw_blade");
    EXPECT_EQ(run.run("blade_eigen.vrc"), 0) << run.output();
    const std::vector<double> fn = body_frequencies(run.text("reports/blade_eigen.txt"));
    ASSERT_GE(fn.size(), 2u);
    EXPECT_NEAR(fn[0], 0.50650, 0.01 * 0.50650);
    EXPECT_NEAR(fn[1], 0.69292, 0.01 * 0.69292);
}

// Rigid rotor (every stiffness times 1000) on a level shaft at 7.56 rpm, pitch 0, tip-speed
// ratio 9 (10.641 m/s): the power and thrust coefficients over 30-40 s within 1 % of the
// separate steady momentum solution of the same blade (checks/bem.py --curvature: Cp 0.4834,
// Ct 0.7876), which takes the flow angle at the three-quarter chord as the program does.
TEST(Iea15mw, RigidRotorPowerCoefficientAtTipSpeedRatio9) {
    ModelRun run(kExample, "iea15mw_cp");
    run.scale_columns("data/blade.st", 30, 9, 29, 1000.0);
    for (const char* file : {"data/tower.st", "data/monopile.st", "data/links.st"}) run.scale_columns(file, 19, 8, 9, 1000.0);
    run.replace("orientation.inc", "mbdy2_eulerang -84 0 0;", "mbdy2_eulerang -90 0 0;");
    const ResultFile r = run.run_and_read("cp_fixed_speed.vrc", "res/cp_fixed_speed");
    const auto t = r.series("Time"), power = r.series("Aero rotor power"), thrust = r.series("Aero rotor thrust");
    ASSERT_FALSE(power.empty());
    const std::size_t from = index_at(t, 30.0);
    const double V = 10.641, q = 0.5 * 1.225 * M_PI * 120.97 * 120.97;
    const double cp = 1000.0 * mean(power, from) / (q * V * V * V), ct = 1000.0 * mean(thrust, from) / (q * V * V);
    EXPECT_NEAR(cp, 0.4834, 0.01 * 0.4834);
    EXPECT_NEAR(ct, 0.7876, 0.01 * 0.7876);
}

// Steady 15 m/s under the example's controller: over 80-90 s the generator gives the rated
// 15 MW within 0.5 % at the rated 7.56 rpm (0.79168 rad/s) within 0.5 %, with the torque at its
// rated 19.787 MN m (constant torque above rated), and every channel is finite.
TEST(Iea15mw, RatedPowerAboveRatedUnderTheController) {
    ModelRun run(kExample, "iea15mw_15");
    run.replace("steady_15.vrc", "time_stop 100.0;", "time_stop 90.0;");
    const ResultFile r = run.run_and_read("steady_15.vrc", "res/steady_15");
    const auto t = r.series("Time"), rpm = r.series("shaft_rot angle speed"), power = r.series("electrical power");
    const auto torque = r.series("generator torque");
    ASSERT_FALSE(power.empty());
    const std::size_t from = index_at(t, 80.0);
    EXPECT_NEAR(mean(power, from), 15.0e6, 0.005 * 15.0e6);
    EXPECT_NEAR(mean(rpm, from), 0.79168 * 30.0 / M_PI, 0.005 * 0.79168 * 30.0 / M_PI);
    EXPECT_NEAR(mean(torque, from), 1.97868e7, 1.0);
    expect_finite(r);
}

// Parked rotor, in air: the free decay of the tower on its monopile (tower_decay.vrc: gravity
// bends it fore-aft, a side force of 100 kN at the top side to side). Both first frequencies
// lie between the rotor's 1P at rated speed (0.126 Hz) and its 3P at minimum speed (0.25 Hz),
// as the design requires; doubling the bodies of tower and monopile (4 + 2 to 8 + 4) changes
// them by less than 0.5 %; the stiffness-proportional damping gives about 1 % of critical.
TEST(Iea15mw, TowerFreeDecayAndBodyCount) {
    std::vector<std::pair<double, double>> fa_ss;
    for (int doubled : {0, 1}) {
        ModelRun run(kExample, "iea15mw_decay");
        if (doubled) {
            run.replace("structure.inc", "name monopile;\n    type timoschenko;\n    nbodies 2;",
                 "name monopile;\n    type timoschenko;\n    nbodies 4;");
            run.replace("structure.inc", "name tower;\n    type timoschenko;\n    nbodies 4;",
                 "name tower;\n    type timoschenko;\n    nbodies 8;");
        }
        const ResultFile r = run.run_and_read("tower_decay.vrc", "res/tower_decay");
        const auto t = r.series("Time");
        const int top = r.find("tower top");
        ASSERT_GT(top, 0);
        const auto mode = [&](int channel) {
            std::vector<double> y;
            for (std::size_t i = 0; i < t.size(); i += 5) y.push_back(r.column(channel)[i]);
            const auto all = components(y, 5 * (t[1] - t[0]));
            for (const auto& c : main_oscillations(all, 0.3))
                if (c.frequency > 0.1 && c.frequency < 0.3) {
                    EXPECT_NEAR(-c.decay / (2 * M_PI * c.frequency), 0.01, 0.003) << c.frequency;
                    return c.frequency;
                }
            ADD_FAILURE() << "no tower mode in " << describe(all);
            return 0.0;
        };
        fa_ss.emplace_back(mode(top + 1), mode(top));
        std::printf("tower, %s bodies: fore-aft %.5f Hz, side-side %.5f Hz\n", doubled ? "8 + 4" : "4 + 2",
                    fa_ss.back().first, fa_ss.back().second);
    }
    for (double f : {fa_ss[0].first, fa_ss[0].second}) {
        EXPECT_GT(f, 0.126);
        EXPECT_LT(f, 0.25);
    }
    EXPECT_NEAR(fa_ss[0].first, fa_ss[1].first, 0.005 * fa_ss[1].first);
    EXPECT_NEAR(fa_ss[0].second, fa_ss[1].second, 0.005 * fa_ss[1].second);
}
