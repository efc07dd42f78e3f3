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

// Rigid: every stiffness of the blades (the 6x6 terms), tower, monopile and links times 1000.
void stiffen(ModelRun& run) {
    run.scale_columns("data/blade.st", 30, 9, 29, 1000.0);
    for (const char* file : {"data/tower.st", "data/monopile.st", "data/links.st"}) run.scale_columns(file, 19, 8, 9, 1000.0);
}

}  // namespace

// Masses against the sums of the tables (trapezoidal, done apart from the program): blade
// 66,996.9 kg (6x6 mass over the arc of its reference axis), tower 853,463 kg, monopile
// 523,925 kg of steel, the 100 t transition piece and the water inside the flooded pile up to
// the mean level, 1025 pi (5 - 0.055341)^2 30 = 2,361,934 kg, hub 69,131 kg, nacelle 644,857 kg
// and yaw bearing 28,249 kg; each within 0.5 %. The links (tower top, shaft, hub arms) weigh
// 10 kg/m.
TEST(Iea15mw, MassesOfTheTables) {
    ModelRun run(kExample, "iea15mw");
    run.replace("iea15mw.vrc", "time_stop 20.0;", "time_stop 0.1;");
    const ResultFile r = run.run_and_read("iea15mw.vrc", "res/iea15mw");
    const auto masses = body_masses(run.text("reports/inertia.txt"));
    const double blade = 66996.9, links = 10.0 * (4.349459 + 12.097572 + 3 * 3.97);
    for (const char* b : {"blade1", "blade2", "blade3"}) EXPECT_NEAR(sum_of(masses, b), blade, 0.005 * blade) << b;
    EXPECT_NEAR(sum_of(masses, "tower_"), 853463.0, 0.005 * 853463.0);
    EXPECT_NEAR(sum_of(masses, "monopile"), 623925.0 + 2361934.0, 0.005 * (623925.0 + 2361934.0));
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
    stiffen(run);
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

// Parked rotor in still water: the free decay of the tower on its monopile (tower_decay.vrc:
// gravity bends it fore-aft, a side force of 100 kN at the top side to side) and the structure's
// eigenanalysis of the same run at 30 s, about the state bent by gravity. The first fore-aft and
// side-side frequencies of the two agree within 1 % and lie between the rotor's 1P at rated speed
// (0.126 Hz) and its 3P at minimum speed (0.25 Hz), as the design requires; doubling the bodies
// of tower and monopile (4 + 2 to 8 + 4) changes them by less than 0.5 %; they are damped by
// about 1 % of critical, as the source's tower modes (the water's drag on the pile adds little).
TEST(Iea15mw, TowerFreeDecayEigenanalysisAndBodyCount) {
    std::vector<std::pair<double, double>> fa_ss;
    std::vector<double> eigen;
    for (int doubled : {0, 1}) {
        ModelRun run(kExample, "iea15mw_decay");
        if (doubled) {
            run.replace("structure.inc", "name monopile;\n    type timoschenko;\n    nbodies 2;",
                        "name monopile;\n    type timoschenko;\n    nbodies 4;");
            run.replace("structure.inc", "name tower;\n    type timoschenko;\n    nbodies 4;",
                        "name tower;\n    type timoschenko;\n    nbodies 8;");
            run.replace("tower_decay.vrc", "  system_eigenanalysis ./reports/eigen.txt 0 12 30.0;\n", "");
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
                    const double damping = -c.decay / (2 * M_PI * c.frequency);
                    std::printf("mode %.5f Hz, %.2f %% of critical damping\n", c.frequency, 100.0 * damping);
                    EXPECT_NEAR(damping, 0.01, 0.002) << c.frequency;
                    return c.frequency;
                }
            ADD_FAILURE() << "no tower mode in " << describe(all);
            return 0.0;
        };
        fa_ss.emplace_back(mode(top + 1), mode(top));
        std::printf("tower, %s bodies: fore-aft %.5f Hz, side-side %.5f Hz\n", doubled ? "8 + 4" : "4 + 2",
                    fa_ss.back().first, fa_ss.back().second);
        if (!doubled) eigen = body_frequencies(run.text("reports/eigen.txt"));
    }
    ASSERT_GE(eigen.size(), 2u);
    std::printf("eigenanalysis: %.5f Hz, %.5f Hz\n", eigen[0], eigen[1]);
    const auto [fa, ss] = fa_ss[0];
    EXPECT_NEAR(eigen[0], std::min(fa, ss), 0.01 * eigen[0]);
    EXPECT_NEAR(eigen[1], std::max(fa, ss), 0.01 * eigen[1]);
    for (double f : {fa, ss, eigen[0], eigen[1]}) {
        EXPECT_GT(f, 0.126);
        EXPECT_LT(f, 0.25);
    }
    EXPECT_NEAR(fa, fa_ss[1].first, 0.005 * fa_ss[1].first);
    EXPECT_NEAR(ss, fa_ss[1].second, 0.005 * fa_ss[1].second);
}

// The parked turbine, made rigid (every stiffness times 1000), in the regular wave of
// regular_wave.vrc (H 6 m, T 10 s, 30 m of water): the shear at the mudline against the Morison
// integral over the wetted pile in closed form, with Airy kinematics,
//   F(t) = rho (1 + Ca) A (H/2) w^2 sinh(k (z + h)) / (k sinh kh) sin psi
//        + 1/2 rho Cd D (H/2)^2 w^2 / sinh^2 kh (sinh(2 k (z + h)) / (4 k) + (z + h) / 2) |cos psi| cos psi
// at the top of the wetted length z = min(0, eta) (the kinematics are those of linear theory
// below the mean level and nothing above it, as the library gives them without stretching),
// with k from the dispersion relation (0.045764 1/m, 137.29 m), D 10 m, A = pi D^2 / 4, Ca 1,
// Cd 1, rho 1025 kg/m^3. Over 20-40 s the peak and the first harmonic agree within 3 % (the
// closed form: peak 4166.8 kN, first harmonic 4036.4 kN; over the whole depth up to z = 0 the
// first harmonic would be 4174.9 kN).
TEST(Iea15mw, RegularWaveBaseShearOfTheRigidPile) {
    ModelRun run(kExample, "iea15mw_wave");
    stiffen(run);
    run.replace("regular_wave.vrc", "time_stop 120.0;", "time_stop 40.0;");
    const ResultFile r = run.run_and_read("regular_wave.vrc", "res/regular_wave");
    const auto t = r.series("Time"), shear = r.series("Force  Fy");
    ASSERT_FALSE(shear.empty());
    const double rho = 1025.0, H = 6.0, h = 30.0, D = 10.0, A = M_PI * D * D / 4.0, w = 2.0 * M_PI / 10.0, k = 0.045764159;
    EXPECT_NEAR(w * w, 9.81 * k * std::tanh(k * h), 1e-8);
    const auto closed_form = [&](double time) {
        const double psi = -w * time, top = std::min(0.0, 0.5 * H * std::cos(psi)), sh = std::sinh(k * h);
        const double inertia = rho * 2.0 * A * 0.5 * H * w * w / sh * std::sinh(k * (top + h)) / k * std::sin(psi);
        const double q = 0.5 * H * w / sh;
        const double drag = 0.5 * rho * D * q * q * (std::sinh(2 * k * (top + h)) / (4 * k) + 0.5 * (top + h)) *
                            std::abs(std::cos(psi)) * std::cos(psi);
        return inertia + drag;
    };
    // Peak and first harmonic over whole periods.
    double peak_program = 0.0, peak_closed = 0.0, a[2] = {0, 0}, b[2] = {0, 0};
    int n = 0;
    for (std::size_t i = index_at(t, 20.0); i < t.size() && t[i] < 40.0 - 1e-9; ++i, ++n) {
        const double f[2] = {1000.0 * shear[i], closed_form(t[i])};
        peak_program = std::max(peak_program, std::abs(f[0]));
        peak_closed = std::max(peak_closed, std::abs(f[1]));
        for (int s : {0, 1}) {
            a[s] += f[s] * std::sin(w * t[i]);
            b[s] += f[s] * std::cos(w * t[i]);
        }
    }
    ASSERT_GT(n, 0);
    const double first_program = 2.0 * std::hypot(a[0], b[0]) / n, first_closed = 2.0 * std::hypot(a[1], b[1]) / n;
    std::printf("mudline shear: peak %.1f kN (closed form %.1f kN), first harmonic %.1f kN (%.1f kN)\n",
                peak_program / 1000.0, peak_closed / 1000.0, first_program / 1000.0, first_closed / 1000.0);
    EXPECT_NEAR(peak_closed, 4166.8e3, 0.1e3);
    EXPECT_NEAR(peak_program, peak_closed, 0.03 * peak_closed);
    EXPECT_NEAR(first_program, first_closed, 0.03 * first_closed);
    expect_finite(r);
}
