// A whole run writing aero sensors: the clamped blade of tests/models/aero_blade with an output
// block of aerodynamic channels, compared with the blade-element loads in a uniform wind.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;
using ardvane::Vec3;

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

// The spanwise table of the same blade at 10.5 s, written by the model's own output_at_time
// block: one row per aerodynamic section. Against the blade-element loads of the uniform
// wind: the flow, the coefficients and the chord of the input, lift and drag per metre, the
// section force in global axes (lift across the wind, drag along it) and in the section axes
// (nothing along the span), the moment of a load acting half a chord from the centre line,
// and the force and moment outboard of each section, (20 - s) and (20 - s)^2 / 2 times the
// loads per metre; the loads are the same in the axes of the clamped body. The stiff blade
// stays on its centre line (positions are the span positions, no motion); the wind is 8 m/s
// along y with no spanwise part, no induction. A rotor without induction state fills the
// local thrust, torque and tip-loss columns with 9990; a vertical-axis column on this rotor
// is "Empty". Turned by -60 deg, the blade reports that twist at every section and meets the
// wind at 30 deg with the same loads.
TEST(AeroSensorsRun, SpanwiseTableOfTheBladeAtOneInstant) {
    const double q = 0.5 * 1.225 * 8.0 * 8.0 * 2.0;  // dynamic pressure times chord [N/m]
    const double lift = q * 0.8, drag = q * 0.05;
    for (const double twist : {0.0, -60.0}) {
        SCOPED_TRACE(twist);
        ModelRun run("aero_blade");
        if (twist != 0.0) {
            run.replace("blade.vrc", "sec 1 0 0 0 0;", "sec 1 0 0 0 -60;");
            run.replace("blade.vrc", "sec 2 0 0 20 0;", "sec 2 0 0 20 -60;");
        }
        run.run_and_read("blade.vrc", "res/blade");
        const SpanTable t = read_span_table(run.dir() / "res/span.dat");
        ASSERT_EQ(t.head.size(), 2u);
        EXPECT_EQ(t.head[1], " # Radial output at time:  10.5");
        ASSERT_EQ(t.labels.size(), 37u);
        ASSERT_EQ(t.rows.size(), 11u);  // the aerodynamic sections of the blade
        EXPECT_EQ(t.labels[0], "Radius_s");
        EXPECT_EQ(t.labels[36], "Empty");
        const std::vector<double> s = t.column("Radius_s");
        struct Column {
            const char* label;
            std::function<double(double)> value;  // of the span position
            double tolerance;
            bool magnitude = false;  // the sign of the lift depends on the profile's orientation
        };
        const auto constant = [](double v) { return [v](double) { return v; }; };
        const double alfa = (90.0 + twist) * 3.141592653589793 / 180.0;
        const Column columns[] = {
            {"Vrel", constant(8.0), 1e-4},
            {"alfa", constant(90.0 + twist), 0.05},
            {"alfadot", constant(0.0), 1e-6},
            {"Cl", constant(0.8), 1e-6},
            {"Cd", constant(0.05), 1e-6},
            {"Cm", constant(0.0), 1e-9},
            {"L", constant(lift), 1e-3 * lift, true},
            {"D", constant(drag), 1e-3 * drag},
            {"M", constant(0.0), 1e-9},
            {"Chord", constant(2.0), 1e-6},
            {"twist", constant(twist), 1e-4},
            {"dCl/dalfa", constant(0.0), 1e-6},
            {"dCd/dalfa", constant(0.0), 1e-6},
            {"Ct_local", constant(9990.0), 0.0},
            {"Cq_local", constant(9990.0), 0.0},
            {"tiploss_f", constant(9990.0), 0.0},
            {"Inipos z", [](double x) { return x; }, 1e-6},
            {"Pos_G z", [](double x) { return x; }, 1e-3},
            {"Pos_L x", constant(0.0), 0.0},
            {"Vel_G y", constant(0.0), 1e-4},
            {"acc_G x", constant(0.0), 1e-3},
            {"WSP_Gy", constant(8.0), 1e-9},
            {"WSP_Az", constant(0.0), 1e-4},  // the blade bends by a fraction of a millimetre
            {"Induc_Gy", constant(0.0), 0.0},
            {"Secfrc_Gx", constant(lift / 1000), 1e-3 * lift / 1000, true},
            {"Secfrc_Gy", constant(drag / 1000), 1e-3 * drag / 1000},
            {"Secfrc_Az", constant(0.0), 1e-9},
            // The loads act half a chord (1 m) along the chord from the centre line: about the
            // span they turn with the force across the chord, L cos(alfa) + D sin(alfa).
            {"Secmom_Gz", constant(1.0 * (lift * std::cos(alfa) + drag * std::sin(alfa)) / 1000), 2e-3 * lift / 1000, true},
            {"Intfrc_Gx", [&](double x) { return (20 - x) * lift / 1000; }, 2e-3 * 20 * lift / 1000, true},
            {"Intfrc_Gy", [&](double x) { return (20 - x) * drag / 1000; }, 2e-3 * 20 * drag / 1000},
            {"Intmom_Gx", [&](double x) { return -(20 - x) * (20 - x) / 2 * drag / 1000; }, 2e-3 * 200 * drag / 1000},
            {"Intmom_Gy", [&](double x) { return (20 - x) * (20 - x) / 2 * lift / 1000; }, 2e-3 * 200 * lift / 1000, true},
            // The clamped body's axes are the global ones.
            {"Intfrc_Bx", [&](double x) { return (20 - x) * lift / 1000; }, 2e-3 * 20 * lift / 1000, true},
            {"Secfrc_By", constant(drag / 1000), 1e-3 * drag / 1000},
        };
        for (std::size_t i = 0; i < s.size(); ++i) {
            SCOPED_TRACE(s[i]);
            EXPECT_TRUE(s[i] >= 0.0 && s[i] <= 20.0);
            if (i > 0) { EXPECT_GT(s[i], s[i - 1]); }
        }
        EXPECT_EQ(s.front(), 0.0);
        EXPECT_NEAR(s.back(), 20.0, 1e-9);
        for (const Column& c : columns) {
            SCOPED_TRACE(c.label);
            const std::vector<double> v = t.column(c.label);
            ASSERT_EQ(v.size(), s.size());
            for (std::size_t i = 0; i < s.size(); ++i) {
                const double got = c.magnitude ? std::abs(v[i]) : v[i];
                EXPECT_NEAR(got, c.value(s[i]), c.tolerance + 1e-6 * std::abs(c.value(s[i]))) << "at s = " << s[i];
            }
        }
        // Lift and the lift component of the section force have one sign along the span.
        const std::vector<double> fx = t.column("Secfrc_Gx"), Fx = t.column("Intfrc_Gx");
        EXPECT_GT(fx.front() * Fx.front(), 0.0);
    }
}

// Blade data from an external blade-data library (tests/models/aero_blade/library.vrc): the
// 60 m blade meets the wind of 8 m/s at 90 deg, so its tip section (the library's 20 %
// profile, chord 1 m) has cl = 0.5 (1 - 90/180) = 0.25, cd = 0.015625 + 0.234375 / 2 and
// cm = -0.125 / 2 from the library's tables, and a lift of 0.5 rho U^2 c cl per metre. The
// first rotor's coefficient sensors are "Empty" for such a rotor, while the named rotor's
// report the library's coefficients; the spanwise table keeps the flow and the loads but
// empties the coefficient, chord and twist columns.
TEST(AeroSensorsRun, ExternalBladeDataLibrary) {
    const double cl = 0.25, cd = 0.015625 + 0.234375 / 2, cm = -0.0625, lift = 0.5 * 1.225 * 64 * 1.0 * cl;
    ModelRun run("aero_blade");
    fs::copy_file(BLADELIB, run.dir() / "bladelib.so");
    const ResultFile r = run.run_and_read("library.vrc", "res/library");
    ASSERT_EQ(r.nchannels, 12);
    for (const int empty : {4, 5, 6}) {
        EXPECT_EQ(r.channels[static_cast<std::size_t>(empty - 1)].description, " Empty") << empty;
        EXPECT_EQ(r.column(empty).back(), 0.0) << empty;
    }
    const std::vector<double>& last = r.rows.back();
    EXPECT_NEAR(last[1], 8.0, 1e-3);                // vrel
    EXPECT_NEAR(last[2], 90.0, 0.01);               // alfa
    EXPECT_NEAR(last[6], lift / 1000, 1e-4 * lift / 1000);
    EXPECT_NEAR(last[7], 90.0, 0.01);               // alfa of the named rotor
    EXPECT_NEAR(last[8], cl, 1e-4);
    EXPECT_NEAR(last[9], cd, 1e-4);
    EXPECT_NEAR(last[10], cm, 1e-4);
    EXPECT_NEAR(last[11], lift / 1000, 1e-4 * lift / 1000);
    EXPECT_EQ(r.channels[8].description, "Cl of blade  1 at radius  60.00");

    const SpanTable t = read_span_table(run.dir() / "res/library_span.dat");
    ASSERT_EQ(t.head.size(), 3u);
    EXPECT_EQ(t.head[2], " # Rotor name :           lib");
    EXPECT_EQ(t.labels, (std::vector<std::string>{"Radius_s", "Vrel", "alfa", "Empty", "Empty", "Empty", "Empty",
                                                  "Empty", "L", "Secfrc_Gy"}));
    ASSERT_EQ(t.rows.size(), 11u);
    for (const auto& row : t.rows) {
        SCOPED_TRACE(row[0]);
        EXPECT_NEAR(row[1], 8.0, 1e-3);
        EXPECT_NEAR(row[2], 90.0, 0.01);
        for (int j = 3; j <= 7; ++j) EXPECT_EQ(row[static_cast<std::size_t>(j)], 0.0) << j;
    }
    EXPECT_NEAR(t.rows.back()[8], lift, 1e-4 * lift);
}

// The actuator cylinder of the vertical-axis rotor (tests/models/hot_path/vawt.vrc) at its
// third azimuth position: one row per level, the levels of the first blade's sections; the
// induced velocities of the first level are those that the rotor's sensors of that position
// report at the same step. The model keeps no radial load term, so that column is "Empty".
TEST(AeroSensorsRun, VerticalAxisLevelsAtOneInstant) {
    ModelRun run("hot_path");
    const ResultFile r = run.run_and_read("vawt.vrc", "res/vawt");
    const SpanTable t = read_span_table(run.dir() / "res/vawt_levels.dat");
    EXPECT_EQ(t.head[1], " # Radial output at time:  0.2");
    EXPECT_EQ(t.labels, (std::vector<std::string>{"Radius_s", "Empty", "vawt_qt:  3", "vawt_qn:  3", "vawt_in_x:",
                                                  "vawt_in_y:"}));
    ASSERT_EQ(t.rows.size(), 6u);
    EXPECT_EQ(t.rows.front()[0], 0.0);
    EXPECT_NEAR(t.rows.back()[0], 1.5, 1e-9);
    for (const auto& row : t.rows) {
        EXPECT_EQ(row[1], 0.0);
        EXPECT_LT(row[3], 0.0);  // the wind presses every level the same way
        EXPECT_TRUE(std::isfinite(row[2]) && row[4] != 0.0 && row[5] != 0.0);
    }
    const double x = r.series("VAWT induc_x in grid at azi pos nr   3.00 at l").back(),
                 y = r.series("VAWT induc_y in grid at azi pos nr   3.00 at l").back();
    EXPECT_NEAR(t.rows.front()[4], x, 1e-5 * std::abs(x));
    EXPECT_NEAR(t.rows.front()[5], y, 1e-5 * std::abs(y));
}

namespace {

// Occurrences of `part` in `text`.
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The line number of the line `line` of `text`.
int line_of(const std::string& text, const std::string& line) {
    const std::size_t at = text.find("\n" + line + "\n");
    EXPECT_NE(at, std::string::npos) << line;
    return 2 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

}  // namespace

// Refused and reported input of the aerodynamic sensors and spanwise tables
// (tests/models/aero_blade/refused.vrc), through the program: every line draws its message,
// the messages of the evaluation come at every one of the five output steps, and the run
// ends normally. Sensor lines short of numbers, with a word that is no number, an unknown
// keyword, a named rotor's line without its rotor name or with a keyword of the first rotor's
// family only are neglected; frames outside 1 to 4 of the integrated loads and outside 1 and 2
// of the rotations, a spinner lidar without points on its beam and a rotor name that no rotor
// bears are reported at every step, their channels "Empty". Table blocks of no kind, of the
// word end or of an unknown kind write no table; an aero block without filename writes
// default.dat; a blank line, an unknown quantity word, a rotor name of no rotor and a table
// file that cannot be opened are reported; a quantity line short of numbers ends the block,
// whose remaining lines meet the top-level reader.
TEST(AeroSensorsRun, RefusedAndReportedInput) {
    ModelRun run("aero_blade");
    fs::create_directories(run.dir() / "res/blocked.dat");  // a folder where the table would go
    const std::string model = run.text("refused.vrc");
    const ResultFile r = run.run_and_read("refused.vrc", "res/refused");
    const std::string log = run.text("log/refused.log");
    ASSERT_EQ(r.rows.size(), 5u);
    const auto error_line = [&](const std::string& line) {
        return "*** ERROR *** Error in command line " + std::to_string(line_of(model, line)) + " Masterfile name: refused.vrc";
    };
    struct Case {
        std::string message;
        int count;
    };
    const Case cases[] = {
        {"*** ERROR *** Not correct number of parameters in command line", 3},
        {"*** ERROR *** Error reading parameters in command line: aero vrel", 2},
        {"Output sensor neglected", 5},
        {error_line("  aero vrel 1;"), 1},
        {error_line("  aero bogus 1 2;"), 1},
        {error_line("  aero vrel x 10;"), 1},
        {error_line("  aero_mr time;"), 1},
        {error_line("  aero_mr vrel_3d blade 1 10;"), 1},
        {error_line("begin output_at_time hydro 0.05;"), 1},
        {error_line("  bogus 1;"), 1},
        {error_line("  position 1 2;"), 1},
        {"Output_at commands read", 1},
        {"Command line ignored. Line number: " + std::to_string(line_of(model, "  ;")) + " Masterfile name: refused.vrc", 1},
        {"*** ERROR *** Not all needed output_at commands present - error", 1},
        {"output_at read with succes", 2},
        {"Command unknown and ignored. Line number: " + std::to_string(line_of(model, "  cl 1;")), 1},
        {"*** ERROR *** Error in coordinate system input for aero int_force command", 5},
        {"*** ERROR *** Error in coordinate system input for aero int_moment command", 5},
        {"*** ERROR *** Error in output command aero rotation : coo", 5},
        // every step's sensor, and the table's rotor and aerodynamic input
        {"*** ERROR *** Aero rotor nosuch not found", 5 + 2},
        {"*** ERROR *** Command in output_at not understood", 3},
        {"*** ERROR *** Error opening out aeroload output_at_time file", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(count_of(log, c.message), c.count) << c.message << "\n" << log;
    EXPECT_EQ(count_of(run.output(), " !!!!!WARNING INCREASE Np!!!!! 1"), 5) << run.output();

    // Channels: time, the two integrated loads and the rotation Empty with their units, the
    // lidar's three, the unknown rotor's Empty, the named rotor's vrel.
    ASSERT_EQ(r.nchannels, 9);
    const std::pair<int, const char*> empties[] = {{2, "kN"}, {3, "kNm"}, {4, "deg"}, {8, "-"}};
    for (const auto& [channel, unit] : empties) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(r.channels[static_cast<std::size_t>(channel - 1)].description, " Empty");
        EXPECT_EQ(r.channels[static_cast<std::size_t>(channel - 1)].unit, unit);
        for (double v : r.column(channel)) EXPECT_EQ(v, 0.0);
    }
    EXPECT_EQ(r.column(5).back(), 0.0);  // the lidar without points measures nothing
    EXPECT_NEAR(r.column(9).back(), 8.0, 1e-3);

    // Tables: default.dat from the block without filename; the unknown rotor's table holds
    // its labels and no rows; the block cut short keeps the column read before the short line.
    EXPECT_EQ(read_span_table(run.dir() / "default.dat").rows.size(), 11u);
    const SpanTable none = read_span_table(run.dir() / "res/nosuch.dat");
    EXPECT_EQ(none.head.size(), 3u);
    EXPECT_TRUE(none.rows.empty());
    const SpanTable cut = read_span_table(run.dir() / "res/short.dat");
    EXPECT_EQ(cut.labels, (std::vector<std::string>{"Radius_s", "Vrel"}));
    EXPECT_EQ(cut.rows.size(), 11u);
    EXPECT_TRUE(fs::is_directory(run.dir() / "res/blocked.dat"));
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

// The two-dimensional relative speed holds the near wake's induced velocity, the
// three-dimensional one and the side slip leave it out: on the rotor of
// tests/models/induction_keywords/nearwake_settings.vrc, with u = w + u_i - v_s in section
// axes from the free wind, induced velocity (momentum and near wake) and section velocity
// sensors, vrel is |(u1, u2)| at every step; vrel_3d is |u| and the side slip
// atan2(-u3, -u1) until the near wake starts at 10 s, and differ from them after it.
TEST(AeroSensorsRun, NearWakeIsLeftOutOfTheThreeDimensionalFlow) {
    ModelRun run("induction_keywords");
    run.replace("nearwake_settings.vrc", "time_stop 10.4;", "time_stop 12.0;");
    std::string block = "begin output;\n  filename ./res/flow;\n  general time;\n  aero vrel 1 3;\n"
                        "  aero vrel_3d 1 3;\n  aero sideslip 1 3;\n";
    for (const char* kind : {"windspeed", "induc", "velocity"})
        for (int k = 1; k <= 3; ++k) block += std::string("  aero ") + kind + " 1 1 " + std::to_string(k) + " 3;\n";
    run.replace("nearwake_settings.vrc", "end output;\nexit;", "end output;\n" + block + "end output;\nexit;");
    const ResultFile r = run.run_and_read("nearwake_settings.vrc", "res/flow");
    ASSERT_EQ(r.nchannels, 13);
    ASSERT_EQ(r.rows.size(), 240u);
    int after = 0;
    for (const auto& row : r.rows) {
        SCOPED_TRACE(row[0]);
        const Vec3 u = Vec3(row[4], row[5], row[6]) + Vec3(row[7], row[8], row[9]) - Vec3(row[10], row[11], row[12]);
        const double slip = std::atan2(-u(2), -u(0)) * 180.0 / 3.141592653589793;
        EXPECT_NEAR(row[1], std::hypot(u(0), u(1)), 3e-5 * row[1]);
        if (row[0] < 10.0) {
            EXPECT_NEAR(row[2], u.norm(), 3e-5 * row[2]);
            EXPECT_NEAR(row[3], slip, 2e-4);
        } else if (row[0] > 10.5) {
            ++after;
            EXPECT_GT(std::abs(row[2] - u.norm()), 5e-3);
            EXPECT_GT(std::abs(row[3] - slip), 1e-3);
        }
    }
    EXPECT_EQ(after, 30);
}
