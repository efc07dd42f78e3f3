// A whole run with an aerodynamic blade: tests/models/aero_blade.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

// A clamped 20 m blade in a uniform wind U = 8 m/s normal to its span, chord c = 2 m, constant
// cl = 0.8 and cd = 0.05, no induction. Per metre of span the lift is 0.5 rho U^2 c cl across
// the wind (global x) and the drag 0.5 rho U^2 c cd along it (global y): at 1.225 kg/m^3,
// 62.72 N and 3.92 N, so the root holds 1.2544 kN across and 0.0784 kN along the wind once the
// loads are fully faded in (t >= 10 s), nothing before 5 s and half at 7.5 s (sin^2 ramp).
// The chord lies across the wind (angle of attack 90 deg). With constant coefficients the
// directions do not depend on the angle of attack: the blade twisted by -60 deg meets the wind
// at 30 deg and still carries lift across and drag along it, which holds only if both
// coefficients are resolved into both section force components correctly. That blade stands
// in air of 0.9 kg/m^3 and carries loads in proportion.
TEST(AeroRun, RootForceOfAStraightBladeInUniformWind) {
    struct Case {
        double rho, twist;
    };
    for (const Case& k : {Case{1.225, 0.0}, Case{0.9, -60.0}}) {
        SCOPED_TRACE(::testing::Message() << "density " << k.rho << " twist " << k.twist);
        const double U = 8.0, c = 2.0, L = 20.0;
        const double lift = 0.5 * k.rho * U * U * c * 0.8 * L / 1000, drag = 0.5 * k.rho * U * U * c * 0.05 * L / 1000;
        if (k.rho == 1.225) {
            EXPECT_NEAR(lift, 1.2544, 1e-12);
            EXPECT_NEAR(drag, 0.0784, 1e-12);
        }
        ModelRun run("aero_blade");
        if (k.rho != 1.225) run.replace("blade.vrc", "density 1.225;", "density " + std::to_string(k.rho) + ";");
        if (k.twist != 0.0) {
            const std::string tw = std::to_string(k.twist) + ";";
            run.replace("blade.vrc", "sec 1 0 0 0 0;", "sec 1 0 0 0 " + tw);
            run.replace("blade.vrc", "sec 2 0 0 20 0;", "sec 2 0 0 20 " + tw);
        }
        run.replace("blade.vrc", "general time;", "general time;\n  aero alfa 1 10;");
        const ResultFile r = run.run_and_read("blade.vrc", "res/blade");
        const auto t = r.series("Time"), fx = r.series("Fx Mbdy:blade"), fy = r.series("Fy Mbdy:blade"),
                   fz = r.series("Fz Mbdy:blade"), alfa = r.series("Angle of attack");
        ASSERT_EQ(t.size(), 550u);
        ASSERT_EQ(alfa.size(), t.size());
        EXPECT_NEAR(alfa.back(), 90.0 + k.twist, 0.1);
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] < 5.0 - 1e-9) {
                EXPECT_EQ(fx[i], 0.0) << t[i];
                EXPECT_EQ(fy[i], 0.0) << t[i];
            }
            if (std::abs(t[i] - 7.5) < 1e-9) {
                EXPECT_NEAR(fx[i], lift / 2, 0.01 * lift) << t[i];
                EXPECT_NEAR(fy[i], drag / 2, 0.01 * drag) << t[i];
            }
            if (t[i] >= 10.5 - 1e-9) {
                EXPECT_NEAR(fx[i], lift, 0.002 * lift) << t[i];
                EXPECT_NEAR(fy[i], drag, 0.002 * drag) << t[i];
                EXPECT_NEAR(fz[i], 0.0, 0.002 * lift) << t[i];
            }
        }
    }
}

// Dynamic stall of the Oye model through the program: the blade twisted by -85 deg meets the
// wind at 5 deg, in the attached part of a polar of slope 2 pi (tests/models/aero_blade/
// stall.pc), where the static separation function is 1. The lagged one starts from 0 and approaches 1 as a first-order lag
// of time constant tau = taufak c / V = 4 * 2 m / 8 m/s = 1 s, so the lift's distance from the
// static lift 2 pi alpha shrinks by exp(-1) every second (read before the loads fade in at
// 5 s, while the blade is undeflected) and is gone by 10 s.
TEST(AeroRun, OyeDynamicStallLagsWithItsTimeConstant) {
    ModelRun run("aero_blade");
    run.replace("blade.vrc", "sec 1 0 0 0 0;", "sec 1 0 0 0 -85;");
    run.replace("blade.vrc", "sec 2 0 0 20 0;", "sec 2 0 0 20 -85;");
    run.replace("blade.vrc", "pc_filename ./blade.pc;", "pc_filename ./stall.pc;");
    run.replace("blade.vrc", "dynstall_method 0;",
                "dynstall_method 1;\n  begin dynstall_so;\n    taufak 4;\n  end dynstall_so;");
    run.replace("blade.vrc", "general time;", "general time;\n  aero alfa 1 10;\n  aero cl 1 10;");
    const ResultFile r = run.run_and_read("blade.vrc", "res/blade");
    const auto t = r.series("Time"), alfa = r.series("Angle of attack"), cl = r.series("Cl of blade");
    ASSERT_EQ(alfa.size(), t.size());
    ASSERT_EQ(cl.size(), t.size());
    const double deg = 3.141592653589793 / 180.0, tau = 4.0 * 2.0 / 8.0;
    const auto distance = [&](double time) {
        const std::size_t i = index_at(t, time - 1e-9);
        EXPECT_NEAR(alfa[i], 5.0, 0.05) << time;
        return 2 * 3.141592653589793 * alfa[i] * deg - cl[i];
    };
    ASSERT_GT(std::abs(distance(1.0)), 0.05);
    for (double time : {1.0, 2.0, 3.0})
        EXPECT_NEAR(distance(time + 1.0) / distance(time), std::exp(-1.0 / tau), 1e-4) << time;
    EXPECT_NEAR(distance(10.5), 0.0, 1e-4);
}

// The two time constants of the MHH dynamic stall through the program, on the blade of
// tests/models/aero_keywords/mhh.vrc twisted by -85 deg: it meets the wind at 5 deg, in the
// attached range of the 2 pi polar of stall.pc, where the static separation point is 1. The
// chord 2 m in V = 8 m/s gives T_u = c / (2 V) = 0.125 s; the blade stands still before the
// loads fade in at 5 s, so there is no pitch rate.
// - Without indicial terms (a1 = a2 = 0) the lift blends the static and the fully separated
//   lift by the lagged separation point, which starts at 0 and approaches 1 with the time
//   constant taubly T_u: the lift's distance from the static lift shrinks by
//   exp(-dt / (taubly T_u)) in every interval dt.
// - With the separation lag made instantaneous (taubly 1e-4) and only the first indicial term
//   (a1 0.3, a2 0), the effective angle approaches the geometric one with the time constant
//   T_u / b1: the lift's distance from the static lift shrinks by exp(-dt b1 / T_u).
TEST(AeroRun, MhhDynamicStallLagsWithItsTimeConstants) {
    const double Tu = 2.0 / (2.0 * 8.0), pi = 3.141592653589793, deg = pi / 180.0;
    struct Case {
        const char *a1, *a2, *b1, *taubly;
        double tau;
    };
    for (const Case& k : {Case{"0", "0", "0.0455", "3.0", 3.0 * Tu}, Case{"0.3", "0", "0.1", "1e-4", Tu / 0.1}}) {
        SCOPED_TRACE(::testing::Message() << "a1 " << k.a1 << " b1 " << k.b1 << " taubly " << k.taubly);
        ModelRun run("aero_keywords");
        run.replace("mhh.vrc", "time_stop 0.1;", "time_stop 4.0;");
        run.replace("mhh.vrc", "sec 1 0 0 0 0;", "sec 1 0 0 0 -85;");
        run.replace("mhh.vrc", "sec 2 0 0 20 0;", "sec 2 0 0 20 -85;");
        run.replace("mhh.vrc", "a1 0.165;", std::string("a1 ") + k.a1 + ";");
        run.replace("mhh.vrc", "a2 0.335;", std::string("a2 ") + k.a2 + ";");
        run.replace("mhh.vrc", "b1 0.0455;", std::string("b1 ") + k.b1 + ";");
        run.replace("mhh.vrc", "taubly 5.0;", std::string("taubly ") + k.taubly + ";");
        run.replace("mhh.vrc", "general time;", "general time;\n  aero alfa 1 10;\n  aero cl 1 10;");
        const ResultFile r = run.run_and_read("mhh.vrc", "res/mhh");
        const auto t = r.series("Time"), alfa = r.series("Angle of attack"), cl = r.series("Cl of blade");
        ASSERT_EQ(alfa.size(), t.size());
        ASSERT_EQ(cl.size(), t.size());
        const auto distance = [&](double time) {
            const std::size_t i = index_at(t, time - 1e-9);
            EXPECT_NEAR(alfa[i], 5.0, 0.05) << time;
            return 2 * pi * alfa[i] * deg - cl[i];
        };
        ASSERT_GT(std::abs(distance(0.5)), 0.01);
        for (double time : {0.5, 1.0, 1.5, 2.0})
            EXPECT_NEAR(distance(time + 0.5) / distance(time), std::exp(-0.5 / k.tau), 5e-4) << time;
    }
}

namespace {

// A complete flap table (1 deg of angle of attack by 1 deg of flap angle, 36100 rows) of an
// analytic flapped polar: attached lift 2 pi alpha + 0.05 beta (beta in degrees), fully
// separated lift half of it, separation point 1 up to 10 deg and 0 beyond 30 deg.
void write_flap_table(const fs::path& file) {
    const double pi = 3.141592653589793, deg = pi / 180.0;
    std::ofstream f(file);
    f.precision(17);
    f << "analytic flap polar\nzero-lift angle [rad]\n0.0\ndCl/dAoA [1/rad]\n" << 2 * pi
      << "\ndCl/dbeta [1/deg]\n0.05\nrows\n36100\n";
    for (int r = 1; r <= 36100; ++r) {
        const int a = (r - 1) / 100 - 180, b = (r - 1) % 100 - 49;
        const double alpha = a * deg, cl_at = 2 * pi * alpha + 0.05 * b, cl_fs = 0.5 * cl_at;
        const double fs = std::clamp((30.0 - std::abs(a)) / 20.0, 0.0, 1.0);
        f << a << ' ' << b << ' ' << cl_at * fs + cl_fs * (1 - fs) << ' ' << cl_at << ' ' << cl_fs << ' '
          << 0.01 + 0.5 * alpha * alpha << ' ' << -0.1 + 0.002 * b << ' ' << fs << '\n';
    }
}

}  // namespace

// The trailing-edge flap model through the program (tests/models/aero_flap): a controller
// sets the flap angle to 4 deg through the aero action beta; the sections on the flap
// (10 to 16 m of span, on their blade_c2_def curve) settle on the flap table's attached lift
// 2 pi alpha + 0.05 beta, the others on the profile's static lift 2 pi alpha, at the angle of
// attack of 5 deg. On the way both follow the model's time constants (T_u = c / (2 V) =
// 0.125 s), so that the distance from the final lift shrinks by exp(-dt / tau) in every dt:
// - without indicial terms (ais 0 0 0) the separation point lags with tau = taubly T_u;
// - with the separation lag instantaneous (taubly 1e-4) and one indicial term (ais 0.3 0 0),
//   the effective angles of attack and flap lag with tau = T_u / bis(1).
// The other outputs of the controller go to the ignore action and to the two printvar
// actions, which print the whole output vector and the wind action's own value.
TEST(AeroRun, FlapAngleOfTheControllerAndTheFlapModelsTimeConstants) {
    const double Tu = 2.0 / (2.0 * 8.0), pi = 3.141592653589793, deg = pi / 180.0;
    struct Case {
        const char *ais, *taubly;
        double tau;
    };
    for (const Case& k : {Case{"0 0 0", "4.0", 4.0 * Tu}, Case{"0.3 0 0", "1e-4", Tu / 0.0455}}) {
        SCOPED_TRACE(::testing::Message() << "ais " << k.ais << " taubly " << k.taubly);
        ModelRun run("aero_flap");
        write_flap_table(run.dir() / "flap.dat");
        fs::copy_file(CTRLPLUG_LIBRARY, run.dir() / "ctrlplug.so");
        run.replace("flap.vrc", "ais 0.165 0.335 0.0;", std::string("ais ") + k.ais + ";");
        run.replace("flap.vrc", "taubly 4.0;", std::string("taubly ") + k.taubly + ";");
        const ResultFile r = run.run_and_read("flap.vrc", "res/flap");
        EXPECT_NE(run.output().find("local_test_var = 7 4 0 0.5\n"), std::string::npos) << run.output();
        EXPECT_NE(run.output().find("local_test_var = 0.5\n"), std::string::npos) << run.output();
        const auto t = r.series("Time"), beta = r.series("Flap angle for blade  1 flap number  1"),
                   alfa = r.series("Angle of attack"), flapped = r.series("Cl of blade  1 at radius  13.09"),
                   plain = r.series("Cl of blade  1 at radius   4.12");
        ASSERT_EQ(alfa.size(), t.size());
        ASSERT_EQ(flapped.size(), t.size());
        ASSERT_EQ(plain.size(), t.size());
        EXPECT_EQ(beta.back(), 4.0);
        const auto distances = [&](double time) {
            const std::size_t i = index_at(t, time - 1e-9);
            EXPECT_NEAR(alfa[i], 5.0, 1e-4) << time;
            const double static_lift = 2 * pi * alfa[i] * deg;
            return std::pair{static_lift + 0.05 * 4.0 - flapped[i], static_lift - plain[i]};
        };
        ASSERT_GT(std::abs(distances(0.5).first), 0.01);
        ASSERT_GT(std::abs(distances(0.5).second), 0.01);
        for (double time : {0.5, 1.0, 1.5}) {
            const auto [f0, p0] = distances(time);
            const auto [f1, p1] = distances(time + 0.5);
            EXPECT_NEAR(f1 / f0, std::exp(-0.5 / k.tau), 5e-4) << time;
            EXPECT_NEAR(p1 / p0, std::exp(-0.5 / k.tau), 5e-4) << time;
        }
    }
}

// Blade data from the blade-data library of the tests (tests/models/aero_extlib): chord c and
// thickness t straight-line along the relative span r between the layout rows (r 0, 1/4, 1/2,
// 1: c 3, 2.5, 2, 1; t 100, 60, 40, 20), the polar at the angle of attack of 90 deg the blend
// by thickness of a lifting table (t 20: cl 0.25 half way between 0.5 at 0 deg and 0 at
// 180 deg) and a cylinder (t 100: cl 0), so that the lift per metre is
// 0.5 rho V^2 c(r) 0.25 (100 - t(r)) / 80 at every section of the spanwise table. The
// coefficient sensors and the table's coefficient, chord and twist columns are Empty (zeros)
// for such a rotor, while its flow is filled; the same data from the ae and pc files beside
// the model give the same root force.
TEST(AeroRun, BladeDataFromALibrary) {
    const auto on_span = [](double r, const double (&y)[4]) {
        const double x[4] = {0.0, 0.25, 0.5, 1.0};
        int k = 1;
        while (k < 3 && r > x[k]) ++k;
        return y[k - 1] + (y[k] - y[k - 1]) * (r - x[k - 1]) / (x[k] - x[k - 1]);
    };
    const double chord[4] = {3.0, 2.5, 2.0, 1.0}, thickness[4] = {100.0, 60.0, 40.0, 20.0};
    std::vector<double> root;
    for (bool library : {true, false}) {
        SCOPED_TRACE(library ? "library" : "files");
        ModelRun run("aero_extlib");
        if (library) {
            fs::copy_file(BLADELIB, run.dir() / "bladelib.so");
        } else {
            run.replace("extlib.vrc", "  external_bladedata_dll 1 1 ./bladelib.so;\n", "");
        }
        const ResultFile r = run.run_and_read("extlib.vrc", "res/extlib");
        root.push_back(r.series("Fx Mbdy:blade").back());
        EXPECT_EQ(r.series("Relative velocity").back(), 8.0);
        EXPECT_NEAR(r.series("Angle of attack").back(), 90.0, 1e-4);
        for (int c : {7, 8, 9}) {
            const Channel& ch = r.channels[static_cast<std::size_t>(c - 1)];
            const auto values = r.column(c);
            if (library) {
                EXPECT_EQ(ch.name, " Empty") << c;
                EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](double v) { return v == 0.0; })) << c;
            } else {
                EXPECT_NE(ch.name.find(c == 7 ? "Cl" : c == 8 ? "Cd" : "Cm"), std::string::npos) << ch.name;
            }
        }
        if (!library) continue;
        std::istringstream table(run.text("res/extlib_table.dat"));
        std::string line;
        int rows = 0;
        while (std::getline(table, line)) {
            std::istringstream words(line);
            std::vector<double> v;
            for (double x; words >> x;) v.push_back(x);
            if (v.size() != 9 || !words.eof()) continue;
            ++rows;
            const double s = v[0] / 20.0, lift = 0.5 * 1.225 * 64.0 * on_span(s, chord) * 0.25 *
                                                 (100.0 - on_span(s, thickness)) / 80.0;
            EXPECT_NEAR(v[1], 8.0, 1e-4) << line;
            EXPECT_NEAR(v[2], 90.0, 1e-4) << line;
            for (int k = 3; k <= 7; ++k) EXPECT_EQ(v[static_cast<std::size_t>(k)], 0.0) << line;
            EXPECT_NEAR(v[8], lift, 2e-5 * (1.0 + lift)) << line;
        }
        EXPECT_EQ(rows, 11);
    }
    ASSERT_EQ(root.size(), 2u);
    EXPECT_GT(root[0], 0.1);
    EXPECT_NEAR(root[0], root[1], 1e-9 * root[1]);
}
