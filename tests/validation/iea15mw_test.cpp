// The IEA 15 MW reference turbine of examples/iea15mw against results computed apart from the
// program: masses summed from the neutral tables, the clamped blade's frequencies from a
// separate beam model of the same 6x6 section data, the rigid rotor's power coefficient from a
// separate steady momentum solution, and the rated power and speed under the example's
// controller. The separate calculations are the scripts of examples/iea15mw/checks (run by
// hand; their results are written out below).
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <regex>

#include <Eigen/Eigenvalues>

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

// The superelement variant of the regular wave (superelement_wave.vrc): the parked turbine reduced
// at 2 s to a Craig-Bampton superelement (interface: the monopile 2.5 m above the mudline and the
// tower top; thirty internal shapes), its reduced system M z'' + C z' + K z = F(t) read from the
// superelement file and solved here for its steady response at the wave's frequency,
//   (K - w^2 M + i w C) Z = F1,  F1 = the first harmonic of the reduced loads over whole periods,
// against the full model of regular_wave.vrc, whose first harmonics are taken apart from the
// tower's own swing (started by the weight of the overhanging rotor and the wave's sudden start)
// by the matrix pencil over 2-62 s. The mudline moment (output node 1: the transformation times
// Z) and the tower top's motion (interface coordinate 8, global y) agree within 1 %. Ten
// internal shapes would leave out the second of the tower's first bending pair between the held
// nodes (1.6 Hz): the tower top then moved 1 % less. The reduced system's first two frequencies
// are those of the structure's eigenanalysis of the same run at 2 s within 0.1 %.
TEST(Iea15mw, SuperelementMatchesTheFullModelInTheRegularWave) {
    const double w = 2.0 * M_PI / 10.0, dt = 0.02;
    ModelRun full(kExample, "iea15mw_wave_full");
    full.replace("regular_wave.vrc", "time_stop 120.0;", "time_stop 62.0;");
    const ResultFile r = full.run_and_read("regular_wave.vrc", "res/regular_wave");
    const auto t = r.series("Time");
    ASSERT_FALSE(t.empty());
    // The amplitude of the full model's 0.1 Hz component over 2-62 s (every fifth sample).
    const auto wave_harmonic = [&](const std::vector<double>& y) {
        std::vector<double> s;
        for (std::size_t i = index_at(t, 2.0); i < y.size(); i += 5) s.push_back(y[i]);
        const auto all = components(s, 5 * dt, 24, 1e-7, static_cast<int>(s.size()));
        for (const auto& c : all)
            if (std::abs(c.frequency - 0.1) < 1e-4 && std::abs(c.decay) < 1e-3) return c.amplitude;
        ADD_FAILURE() << "no steady 0.1 Hz component in " << describe(all);
        return 0.0;
    };
    const double top_full = wave_harmonic(r.series("State pos y")), moment_full = 1000.0 * wave_harmonic(r.series("MomentMx Mbdy:monopile"));

    ModelRun se(kExample, "iea15mw_wave_se");
    se.replace("superelement_wave.vrc", "begin new_vrc_structure;",
               "begin new_vrc_structure;\n  system_eigenanalysis ./reports/eigen_2s.txt 0 4 2.0;");
    ASSERT_EQ(se.run("superelement_wave.vrc"), 0) << se.output();
    const std::vector<double> eigen = body_frequencies(se.text("reports/eigen_2s.txt"));
    ASSERT_GE(eigen.size(), 2u);
    const std::string file = se.text("se/wave.se");
    std::size_t at = 0;
    const auto integer = [&] {
        std::int32_t v = 0;
        std::memcpy(&v, file.data() + at, sizeof v);
        at += sizeof v;
        return static_cast<int>(v);
    };
    const auto matrix = [&](int rows, int cols) {
        Eigen::MatrixXd m(rows, cols);
        std::memcpy(m.data(), file.data() + at, sizeof(double) * rows * cols);
        at += sizeof(double) * rows * cols;
        return m;
    };
    ASSERT_GT(file.size(), 4u);
    const int n = integer();
    ASSERT_EQ(n, 42);  // 12 static and 30 internal shapes
    const Eigen::MatrixXd M = matrix(n, n), C = matrix(n, n), K = matrix(n, n);
    const int nout = integer();
    ASSERT_EQ(nout, 12);
    const Eigen::MatrixXd T = matrix(nout, n);
    const int ndof = integer();
    matrix(ndof, n);  // the basis
    // The loads of the build step (2 s) and every later one: six periods from 2 s on.
    const std::size_t steps = 3000;
    ASSERT_EQ(file.size(), at + sizeof(double) * n * (steps + 1));
    Eigen::VectorXcd F1 = Eigen::VectorXcd::Zero(n);
    for (std::size_t k = 0; k < steps; ++k) {
        const Eigen::MatrixXd f = matrix(n, 1);
        F1 += 2.0 / steps * std::exp(std::complex<double>(0.0, -w * (2.0 + dt * k))) * f.col(0).cast<std::complex<double>>();
    }
    const Eigen::MatrixXcd D = (K - w * w * M).cast<std::complex<double>>() + std::complex<double>(0.0, w) * C.cast<std::complex<double>>();
    const Eigen::VectorXcd Z = D.partialPivLu().solve(F1);
    const double top_se = std::abs(Z(7)), moment_se = std::abs((T.cast<std::complex<double>>() * Z)(3));
    std::printf("tower top %.5f m (full model %.5f m), mudline moment %.1f kN m (%.1f kN m)\n", top_se, top_full,
                moment_se / 1000.0, moment_full / 1000.0);
    EXPECT_NEAR(moment_se, moment_full, 0.01 * moment_full);
    EXPECT_NEAR(top_se, top_full, 0.01 * top_full);

    // The reduced stiffness carries the weight's unsymmetric terms: M^-1 K in general.
    Eigen::EigenSolver<Eigen::MatrixXd> modes(M.partialPivLu().solve(K), false);
    ASSERT_EQ(modes.info(), Eigen::Success);
    std::vector<double> f;
    for (int i = 0; i < n; ++i) f.push_back(std::sqrt(std::abs(modes.eigenvalues()(i).real())) / (2 * M_PI));
    std::sort(f.begin(), f.end());
    EXPECT_NEAR(f[0], eigen[0], 0.001 * eigen[0]);
    EXPECT_NEAR(f[1], eigen[1], 0.001 * eigen[1]);
}

// The irregular sea of irregular_15.vrc (JONSWAP, Hs 4.52 m, Tp 9.45 s, its cut-offs and seed):
// the program's surface elevation at the pile over 600 s, with the example's water-kinematics
// library and wave line on the light cylinder model of tests/models/hydro_output (the sea does
// not depend on the structure; dt 0.1 s), has the requested significant height 4 sqrt(m0) and
// peak period (the highest line of the record's periodogram, 1/600 Hz apart) within 3 %. The
// case itself runs its first seconds in CI: the whole turbine under its controller in that sea,
// every channel finite and the surface elevation moving.
TEST(Iea15mw, IrregularSeaAtThePile) {
    const std::string wave_line = "water_kinematics_dll ./lib/wave_kinematics.so "
                                  "jonswap:hs=4.52:tp=9.45:seed=123456789:depth=30:wlow=0.15708:whigh=3.2;";
    ModelRun sea("hydro_output");
    fs::copy_file(kExample / "lib" / "wave_kinematics.so", sea.dir() / "wave_kinematics.so");
    sea.replace("cylinder.vrc", "time_stop 8.0;", "time_stop 600.0;");
    sea.replace("cylinder.vrc", "water_kinematics_dll ./wkinplug.so 2.0:8.0;",
                std::regex_replace(wave_line, std::regex("\\./lib/"), "./"));
    const ResultFile r = sea.run_and_read("cylinder.vrc", "res/cylinder");
    const auto t = r.series("Time");
    const auto eta = r.series("Water surface");
    ASSERT_EQ(t.size(), 6000u);
    const double m = mean(eta);
    double m0 = 0.0;
    for (double e : eta) m0 += (e - m) * (e - m) / static_cast<double>(eta.size());
    double peak = 0.0, fp = 0.0;
    for (int k = 1; k <= 200; ++k) {
        std::complex<double> c = 0.0;
        for (std::size_t i = 0; i < t.size(); ++i) c += eta[i] * std::exp(std::complex<double>(0.0, -2.0 * M_PI * k * t[i] / 600.0));
        if (std::norm(c) > peak) peak = std::norm(c), fp = k / 600.0;
    }
    std::printf("surface at the pile over 600 s: Hs %.4f m, Tp %.4f s\n", 4.0 * std::sqrt(m0), 1.0 / fp);
    EXPECT_NEAR(4.0 * std::sqrt(m0), 4.52, 0.03 * 4.52);
    EXPECT_NEAR(1.0 / fp, 9.45, 0.03 * 9.45);

    ModelRun run(kExample, "iea15mw_irregular");
    run.replace("irregular_15.vrc", "time_stop 600.0;", "time_stop 4.0;");
    const ResultFile c = run.run_and_read("irregular_15.vrc", "res/irregular_15");
    const auto surface = c.series("Water surface");
    ASSERT_EQ(surface.size(), 200u);
    EXPECT_GT(*std::max_element(surface.begin(), surface.end()) - *std::min_element(surface.begin(), surface.end()), 0.5);
    expect_finite(c);
}
