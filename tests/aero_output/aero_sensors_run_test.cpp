// A whole run writing aero sensors: the clamped blade of tests/models/aero_blade with an output
// block of aerodynamic channels, compared with the blade-element loads in a uniform wind.
#include <cmath>
#include <string>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

// The blade (20 m along global z, chord 2 m, cl 0.8, cd 0.05, no induction) stands in a
// uniform wind U = 8 m/s along global +y, air density 1.225 kg/m^3. Per metre of span the lift
// is 0.5 rho U^2 c cl = 62.72 N across the wind (global x) and the drag 0.5 rho U^2 c cd =
// 3.92 N along it. Outboard of r the blade carries (20 - r) times these, and about the centre
// line at r the moment (20 - r)^2 / 2 times them, about global y for the lift and about -x for
// the drag (e_z x e_y = -e_x).
TEST(AeroSensorsRun, SectionAndIntegratedLoadsOfABladeInUniformWind) {
    const double q = 0.5 * 1.225 * 8.0 * 8.0 * 2.0;  // dynamic pressure times chord [N/m]
    const double lift = q * 0.8, drag = q * 0.05;
    ModelRun run("aero_blade");
    std::string vrc = run.text("blade.vrc");
    const std::string output =
        "begin output;\n  filename ./res/aero;\n  general time;\n"
        "  aero time;\n  aero vrel 1 10;\n  aero vrel_3d 1 10;\n  aero cl 1 10;\n  aero cd 1 10;\n"
        "  aero lift 1 10;\n  aero drag 1 10;\n"
        "  aero int_force 3 1 1 0;\n  aero int_force 3 1 2 0;\n  aero int_force 3 1 2 5;\n"
        "  aero int_moment 3 1 1 5;\n  aero int_moment 3 1 2 5;\n  aero int_force 3 1 2 25;\n"
        "end output;\nexit;\n";
    vrc = vrc.substr(0, vrc.find("begin output;")) + output;
    {
        std::ofstream f(run.dir() / "aero.vrc");
        f << vrc;
    }
    const ResultFile r = run.run_and_read("aero.vrc", "res/aero");
    const auto t = r.series("Time");
    ASSERT_EQ(t.size(), 550u);
    const auto at = r.series("Time");  // the aero "Time" channel follows the general one
    struct Expect {
        const char* description;
        double value;
        bool magnitude;  // the sign of the lift depends on the profile's orientation
    };
    const Expect expected[] = {
        {"Relative velocity of blade  1", 8.0, false},
        {"Relative velocity (3D) of blade  1", 8.0, false},
        {"Cl of blade  1", 0.8, false},
        {"Cd of blade  1", 0.05, false},
        {"Lift force of blade  1", lift / 1000, false},
        {"Drag force of blade  1", drag / 1000, false},
        {"Aero int. force  Fx of blade  1 at radius   0.00", 20 * lift / 1000, true},
        {"Aero int. force  Fy of blade  1 at radius   0.00", 20 * drag / 1000, false},
        {"Aero int. force  Fy of blade  1 at radius   5.00", 15 * drag / 1000, false},
        {"Aero int. moment Mx of blade  1 at radius   5.00", -15 * 15 / 2.0 * drag / 1000, false},
        {"Aero int. moment My of blade  1 at radius   5.00", 15 * 15 / 2.0 * lift / 1000, true},
        {"Aero int. force  Fy of blade  1 at radius  25.00", 0.0, false},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.description);
        const auto v = r.series(e.description);
        ASSERT_EQ(v.size(), t.size());
        const double got = e.magnitude ? std::abs(v.back()) : v.back();
        EXPECT_NEAR(got, e.value, 0.002 * std::abs(e.value) + 1e-9);
    }
    EXPECT_EQ(at.back(), t.back());
}

// The spanwise table of the same blade at one instant, written by an output_at_time block of
// the run: one row per aerodynamic section, with the section's radius, the flow, the
// coefficients, the chord, lift and drag per metre, and the force outboard of the section
// along the wind, (20 - r) times the drag per metre.
TEST(AeroSensorsRun, SpanwiseTableOfTheBladeAtOneInstant) {
    const double q = 0.5 * 1.225 * 8.0 * 8.0 * 2.0;  // dynamic pressure times chord [N/m]
    ModelRun run("aero_blade");
    run.replace("blade.vrc", "exit;",
                "begin output_at_time aero 10.5;\n  filename ./res/table;\n  vrel 1;\n  cl 1;\n  cd 1;\n"
                "  chord 1;\n  lift 1;\n  drag 1;\n  int_force 1 2 3;\nend output_at_time;\nexit;");
    run.run_and_read("blade.vrc", "res/blade");
    std::istringstream table(run.text("res/table.dat"));
    std::string line;
    std::vector<std::string> head;
    std::vector<std::vector<double>> rows;
    while (std::getline(table, line)) {
        std::istringstream words(line);
        std::vector<double> v;
        double x;
        while (words >> x) v.push_back(x);
        if (v.size() == 8 && words.eof()) {
            rows.push_back(v);
        } else {
            head.push_back(line);
        }
    }
    ASSERT_EQ(head.size(), 3u) << run.text("res/table.dat");
    EXPECT_NE(head[1].find("Radial output at time:  10.5"), std::string::npos) << head[1];
    for (const char* label : {"# Radius_s", "# Vrel", "# Cl", "# Cd", "# Chord", "# L", "# D"})
        EXPECT_NE(head[2].find(label), std::string::npos) << label << " in " << head[2];
    ASSERT_EQ(rows.size(), 11u);  // the aerodynamic sections of the blade
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& v = rows[i];
        SCOPED_TRACE(v[0]);
        EXPECT_TRUE(v[0] >= 0.0 && v[0] <= 20.0);
        if (i > 0) { EXPECT_GT(v[0], rows[i - 1][0]); }
        EXPECT_NEAR(v[1], 8.0, 1e-3);
        EXPECT_NEAR(v[2], 0.8, 1e-6);
        EXPECT_NEAR(v[3], 0.05, 1e-6);
        EXPECT_NEAR(v[4], 2.0, 1e-6);
        EXPECT_NEAR(v[5], q * 0.8, 1e-3 * q);
        EXPECT_NEAR(v[6], q * 0.05, 1e-4 * q);
        EXPECT_NEAR(v[7], (20.0 - v[0]) * q * 0.05 / 1000, 1e-3 * 20 * q * 0.05 / 1000);
    }
}

// In still air the momentum induction normalises by its floor of 0.01 m/s, never by zero: the
// turning blade of tests/models/hot_path/rotor.vrc with the wind set to 0, through the first
// rotor's family and through the named rotor's.
TEST(AeroSensorsRun, StillAirNormalisationSpeed) {
    ModelRun run("hot_path");
    run.replace("rotor.vrc", "wsp 10.0;", "wsp 0.0;");
    std::string vrc = run.text("rotor.vrc");
    vrc = vrc.substr(0, vrc.find("begin output;")) +
          "begin output;\n  filename ./res/still;\n  general time;\n  aero induc_a_norm;\n"
          "  aero_mr induc_a_norm hot;\nend output;\nexit;\n";
    std::ofstream(run.dir() / "rotor.vrc") << vrc;
    const ResultFile r = run.run_and_read("rotor.vrc", "res/still");
    ASSERT_EQ(r.nchannels, 3);
    ASSERT_FALSE(r.rows.empty());
    for (const auto& row : r.rows) {
        EXPECT_EQ(row[1], 0.01) << row[0];
        EXPECT_EQ(row[2], 0.01) << row[0];
    }
}
