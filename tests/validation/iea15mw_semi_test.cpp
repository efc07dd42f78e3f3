// The IEA 15 MW turbine on the UMaine semi-submersible (examples/iea15mw_semi) against results
// computed apart from the program from the same neutral tables: the reference table
// examples/iea15mw_semi/checks/reference.csv (the still-water balance, the natural periods from
// the WAMIT added mass and the stiffness of hydrostatics, weights and mooring, the linear
// response in regular waves and the mean pitch per thrust) and the elastic catenary of a line
// in closed form, solved here for the fairlead the model reaches.
#include <algorithm>
#include <cmath>
#include <complex>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;
using ardvane::Vec3;
using ardvane::Vec6;

namespace {

const fs::path kExamples = fs::path(ARDVANE_TEST_MODELS) / ".." / ".." / "examples";
const std::string kSemi = "iea15mw_semi/";

// A value of the reference table (rows "name,value,unit").
double reference(const std::string& name) {
    std::ifstream in(kExamples / "iea15mw_semi" / "checks" / "reference.csv");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ",", 0) == 0) return std::stod(line.substr(name.size() + 1));
    ADD_FAILURE() << "no " << name << " in the reference table";
    return NAN;
}

// The example's model `name`, shortened to `stop` seconds, run in a copy of examples/.
ResultFile run_semi(ModelRun& run, const std::string& name, const std::string& stop_from, double stop) {
    run.replace(kSemi + name + ".vrc", "time_stop " + stop_from + ";", "time_stop " + std::to_string(stop) + ";");
    return run.run_and_read(kSemi + name + ".vrc", kSemi + "res/" + name);
}

// Channel k (1-based) of the wave body's 37 values: 1-3 position of the reference point (m, x
// downwind, z up), 4-6 rotation (rad; pitch positive with the tower top downwind).
std::vector<double> platform(const ResultFile& r, int k) {
    const int first = r.find("ESYS platform SENSOR");
    EXPECT_GT(first, 0);
    return first > 0 ? r.column(first + k - 1) : std::vector<double>{};
}

// Mean period of the up-crossings of y about its mean from `from` on.
double crossing_period(const std::vector<double>& t, const std::vector<double>& y, std::size_t from) {
    const double m = mean(y, from);
    const auto up = crossings(std::vector<double>(t.begin() + from, t.end()),
                              std::vector<double>(y.begin() + from, y.end()), m, true);
    EXPECT_GE(up.size(), 3u);
    return up.size() < 2 ? 0.0 : (up.back() - up.front()) / static_cast<double>(up.size() - 1);
}

// Fairlead tension [N] of a line on a flat frictionless seabed in closed form (the elastic
// catenary, part of the line resting on the bottom): unstretched length L, submerged weight w
// per length, axial stiffness EA, the fairlead X across and Z above the anchor. Solves
//   X = L - V/w + H/w asinh(V/H) + H L/EA,  Z = H/w (sqrt(1 + (V/H)^2) - 1) + V^2/(2 EA w)
// for H and V by Newton's method.
double catenary_tension(double X, double Z, double L, double w, double EA) {
    auto spans = [&](double H, double V) {
        return Eigen::Vector2d(L - V / w + H / w * std::asinh(V / H) + H * L / EA,
                    H / w * (std::sqrt(1.0 + V * V / (H * H)) - 1.0) + V * V / (2.0 * EA * w));
    };
    double H = 0.1 * w * L, V = 0.5 * w * L;
    for (int it = 0; it < 100; ++it) {
        const Eigen::Vector2d r = spans(H, V) - Eigen::Vector2d(X, Z);
        if (r.norm() < 1e-9 * L) break;
        Eigen::Matrix2d J;
        const double dh = 1e-7 * H, dv = 1e-7 * V;
        J.col(0) = (spans(H + dh, V) - spans(H - dh, V)) / (2 * dh);
        J.col(1) = (spans(H, V + dv) - spans(H, V - dv)) / (2 * dv);
        const Eigen::Vector2d d = J.inverse() * r;
        H -= d(0);
        V -= d(1);
    }
    EXPECT_LT(V, w * L);  // part of the line on the seabed
    return std::hypot(H, V);
}

// Amplitude of the harmonic of a wave of `period` in y from `from` on, by least squares over the
// window: a constant, the wave's harmonic and the free heave and pitch oscillations left from
// the start (at the reference's periods).
double wave_amplitude(const std::vector<double>& t, const std::vector<double>& y, double period, double from) {
    const double w[3] = {2.0 * M_PI / period, 2.0 * M_PI / reference("period_heave"), 2.0 * M_PI / reference("period_pitch")};
    Eigen::Matrix<double, 7, 7> N = Eigen::Matrix<double, 7, 7>::Zero();
    Eigen::Matrix<double, 7, 1> b = Eigen::Matrix<double, 7, 1>::Zero();
    for (std::size_t i = index_at(t, from); i < t.size(); ++i) {
        Eigen::Matrix<double, 7, 1> row;
        row(0) = 1.0;
        for (int k = 0; k < 3; ++k) row.segment<2>(1 + 2 * k) << std::cos(w[k] * t[i]), std::sin(w[k] * t[i]);
        N += row * row.transpose();
        b += row * y[i];
    }
    const Eigen::Matrix<double, 7, 1> c = N.ldlt().solve(b);
    return std::hypot(c(1), c(2));
}

// Heave and pitch of run r per metre of wave amplitude in the regular wave of `period` (from
// `from` on) within 5 % of the reference's with the drag linearised for the wave and the loads
// of the data in the platform's axes at its still-water pitch, as the wave body applies them.
void expect_wave_response(const ResultFile& r, int period, double from) {
    const auto t = r.series("Time");
    ASSERT_FALSE(t.empty());
    const double heave = wave_amplitude(t, platform(r, 3), period, from);
    const double pitch = wave_amplitude(t, platform(r, 5), period, from) * 180.0 / M_PI;
    const double heave_ref = reference("rao_heave_" + std::to_string(period) + "_drag_platform_axes");
    const double pitch_ref = reference("rao_pitch_" + std::to_string(period) + "_drag_platform_axes");
    std::printf("per metre of wave amplitude, %d s: heave %.4f m (reference %.4f), pitch %.4f deg (reference %.4f)\n",
                period, heave, heave_ref, pitch, pitch_ref);
    EXPECT_NEAR(heave, heave_ref, 0.05 * heave_ref);
    EXPECT_NEAR(pitch, pitch_ref, 0.05 * pitch_ref);
}

// Mean pull of bar line `line` of run r on its fairlead over the rows from `from` on [N,
// global]: the top bar's axial force along the bar with the half bar's submerged weight (the
// line's channels: the positions of its last two nodes and the top bar's force); the fairlead's
// mean position into `fairlead` when given.
Vec3 fairlead_pull(const ResultFile& r, int line, std::size_t from, Vec3* fairlead = nullptr) {
    const int first = r.find("ESYS line" + std::to_string(line) + " SENSOR");
    EXPECT_GT(first, 0);
    if (first <= 0) return Vec3::Zero();
    Vec3 p50, p51;
    for (int k = 0; k < 3; ++k) {
        p50(k) = mean(r.column(first + k), from);
        p51(k) = mean(r.column(first + 3 + k), from);
    }
    if (fairlead) *fairlead = p51;
    const double w = (685.0 - 1025.0 * M_PI * 0.333 * 0.333 / 4.0) * 9.81, bar = 850.0 / 50.0;
    return mean(r.column(first + 6), from) * (p50 - p51).normalized() + Vec3(0.0, 0.0, w * bar / 2.0);
}

// The turbine made rigid, as the reference is: every stiffness of blades, tower and links times
// 1000 (the section tables' stiffness columns).
void make_rigid(ModelRun& run) {
    run.scale_columns("iea15mw/data/blade.st", 30, 9, 29, 1000.0);
    for (const char* file : {"iea15mw_semi/data/tower.st", "iea15mw/data/links.st"}) run.scale_columns(file, 19, 8, 9, 1000.0);
}

// Free decay of the parked turbine without added damping (`model` let go displaced, run for
// `stop` s): the period of the up-crossings of the platform's state `state` from 10 s on within
// 3 % of the reference's 2 pi sqrt((M + A(w)) / C) at the natural frequency `period`.
void expect_decay_period(const std::string& model, const std::string& stop_from, double stop, int state,
                         const std::string& period) {
    ModelRun run(kExamples, model);
    const ResultFile r = run_semi(run, model, stop_from, stop);
    const auto t = r.series("Time");
    ASSERT_FALSE(t.empty());
    const double T = crossing_period(t, platform(r, state), index_at(t, 10.0));
    std::printf("%s: %.3f s, reference %.3f s\n", model.c_str(), T, reference(period));
    EXPECT_NEAR(T, reference(period), 0.03 * reference(period));
}


// The platform's pitch swing of run r over `from`..`to` s: the damped oscillation of the pitch
// [deg] that the matrix pencil finds there (sampled every 0.5 s) with the largest amplitude
// between 0.1 and 0.3 rad/s, and the pitch's range.
struct PitchSwing {
    double w = 0.0, zeta = 0.0, range = 0.0;
};
PitchSwing pitch_swing(const ResultFile& r, double from, double to) {
    const auto t = r.series("Time"), pitch = platform(r, 5);
    std::vector<double> y;
    for (std::size_t k = index_at(t, from); k < t.size() && t[k] <= to + 1e-9; k += 25) y.push_back(pitch[k] * 180.0 / M_PI);
    PitchSwing s;
    double amplitude = 0.0;
    const auto all = components(y, 0.5, 8);
    for (const Component& c : all) {
        const double w = 2.0 * M_PI * c.frequency;
        if (w > 0.1 && w < 0.3 && c.amplitude > amplitude) {
            amplitude = c.amplitude;
            s.w = w;
            s.zeta = -c.decay / std::hypot(w, c.decay);
        }
    }
    EXPECT_GT(amplitude, 0.0) << describe(all);
    s.range = *std::max_element(y.begin(), y.end()) - *std::min_element(y.begin(), y.end());
    std::printf("platform pitch over %.0f-%.0f s: %.4f rad/s, damping ratio %.3f, range %.3f deg\n", from, to, s.w,
                s.zeta, s.range);
    return s;
}
}  // namespace

// Still water, no wind (still_water.vrc, damped, 120 s): the mean heave over the last 20 s
// within 0.02 m of the balance of displacement, masses and the mooring's pull of the reference
// (about 0.34 m of sinkage), and the pitch within 10 % of the reference's (the nacelle and rotor
// hang upwind). Each fairlead's tension (the top bar's axial force with the fairlead's half bar
// of submerged weight) within 2 % of the elastic catenary of the line data for the fairlead
// where the model holds it (line table: L 850 m, 685 kg/m, D 0.333 m, EA 3.27e9 N, anchors
// 837.6 m from the axis at 200 m depth), and all three near the reference's undisplaced 2.436 MN.
TEST(Iea15mwSemi, StillWaterBalanceAndFairleadTension) {
    ModelRun run(kExamples, "semi_still");
    const ResultFile r = run_semi(run, "still_water", "300.0", 120.0);
    const auto t = r.series("Time");
    ASSERT_FALSE(t.empty());
    const std::size_t from = index_at(t, 100.0);
    EXPECT_NEAR(mean(platform(r, 3), from), reference("eq_heave"), 0.02);
    EXPECT_NEAR(mean(platform(r, 5), from) * 180.0 / M_PI, reference("eq_pitch"), 0.1 * std::abs(reference("eq_pitch")));

    const double rho = 1025.0, g = 9.81, L = 850.0, EA = 3.27e9;
    const double w = (685.0 - rho * M_PI * 0.333 * 0.333 / 4.0) * g;
    const double angle[3] = {90.0, -150.0, -30.0};  // anchors in the global x-y plane [deg]
    for (int line = 1; line <= 3; ++line) {
        Vec3 p51;
        const Vec3 pull = fairlead_pull(r, line, from, &p51);
        const double a = angle[line - 1] * M_PI / 180.0;
        const Vec3 anchor(837.6 * std::cos(a), 837.6 * std::sin(a), 200.0);
        const double X = std::hypot(p51(0) - anchor(0), p51(1) - anchor(1)), Z = anchor(2) - p51(2);
        const double closed = catenary_tension(X, Z, L, w, EA);
        std::printf("line %d: fairlead %.3f m across, %.3f m up: tension %.0f N, catenary %.0f N\n", line, X, Z,
                    pull.norm(), closed);
        EXPECT_NEAR(pull.norm(), closed, 0.02 * closed) << line;
        EXPECT_NEAR(pull.norm(), reference("fairlead_tension_0"), 0.04 * reference("fairlead_tension_0")) << line;
    }
    expect_finite(r);
}

// Heave let go 2 m high: 20.45 s in the reference.
TEST(Iea15mwSemi, HeaveFreeDecayPeriod) { expect_decay_period("decay_heave", "150", 90.0, 3, "period_heave"); }

// Pitch let go at 4 degrees (the tower top downwind): 28.41 s in the reference.
TEST(Iea15mwSemi, PitchFreeDecayPeriod) { expect_decay_period("decay_pitch", "200", 100.0, 5, "period_pitch"); }

// The parked turbine, made rigid as the reference is (every stiffness of blades, tower and links
// times 1000; the flexible tower takes 6 % off the pitch), in a regular wave of 2 m and 10 s
// along the wind, starting at its still-water equilibrium: over 130-200 s (the excitation, a convolution of the elevation over
// 60 s each side of the present, is whole from 120 s on) the heave and pitch amplitudes at the
// wave's frequency per metre of wave amplitude against the reference's linear frequency-domain
// solution with the platform's quadratic drag linearised for this wave and the loads in the
// platform's axes (0.374 m/m and 0.272 deg/m).
TEST(Iea15mwSemi, HeaveAndPitchResponseInARegularWave) {
    ModelRun run(kExamples, "semi_wave");
    make_rigid(run);
    expect_wave_response(run_semi(run, "regular_10", "300", 200.0), 10, 130.0);
}

// The regular wave of 15 s, the rigid turbine on the quasi-static mooring of the force library
// (as steady_15_quasistatic.vrc has it: on a 1 m link at the fairleads' level) in place of the
// bar lines, as the reference has the mooring: quasi-static, without the lines' inertia and
// drag. Heave and pitch per metre of wave amplitude over 150-300 s within 5 % of the reference
// with the drag linearised and the loads in the platform's axes (0.601 m/m, 0.122 deg/m); the
// bar lines' own dynamics add 6 % to this pitch, where the wave's pitch moment nearly cancels
// and the pitch follows the surge.
TEST(Iea15mwSemi, ResponseOnTheQuasiStaticMooringInA15sWave) {
    ModelRun run(kExamples, "semi_wave_qs");
    make_rigid(run);
    const std::string vrc = kSemi + "regular_15.vrc";
    run.replace(vrc, "  continue_in_file ./data/mooring_lines.inc;\n",
                "  begin main_body;\n    name moorpoint;\n    type timoschenko;\n    nbodies 1;\n"
                "    node_distribution c2_def;\n    begin timoschenko_input;\n"
                "      filename ../iea15mw/data/links.st;\n      set 1 1;\n    end timoschenko_input;\n"
                "    begin c2_def;\n      nsec 2;\n      sec 1 0 0 0.0 0;\n      sec 2 0 0 1.0 0;\n"
                "    end c2_def;\n  end main_body;\n");
    run.replace(vrc, "    continue_in_file ./orientation_parked.inc;\n",
                "    continue_in_file ./orientation_parked.inc;\n    begin relative;\n      mbdy1 hull 1;\n"
                "      mbdy2 moorpoint 1;\n      mbdy2_eulerang 0 0 0;\n    end relative;\n");
    run.replace(vrc, "    continue_in_file ./data/mooring_constraints.inc;\n",
                "    begin fix1;\n      mbdy1 hull 1;\n      mbdy2 moorpoint 1;\n    end fix1;\n");
    run.replace(vrc, "begin hydro;",
                "begin force;\n  begin dll;\n    name mooring;\n    dll ./lib/brennic.dll;\n    update brennic;\n"
                "    output output;\n    mbdy moorpoint;\n    node 1;\n  end dll;\nend force;\nbegin hydro;");
    run.replace(vrc, "  continue_in_file ./channels_lines.inc;\n", "");
    expect_wave_response(run_semi(run, "regular_15", "300", 300.0), 15, 150.0);
}

// The wave excitation in the regular 8 s wave (regular_8.vrc, 150 s): the wave body's vertical
// force per metre of wave amplitude, its output value 27 over three periods from 126 s (the
// convolution over 60 s on each side of the present is whole from 120 s on), against the
// reference's at the still-water pitch with the loads of the data in the platform's axes, as the
// wave body applies them: 3.228 MN/m leading the elevation at the platform by 155.8 degrees. The
// data's heave force of the upright platform, 3.356 MN/m, is 4 % more: pitched by -1.4 degrees
// the platform leans its surge force of 5.37 MN/m, nearly opposite in phase, into the vertical.
// The elevation, value 37, is the 1 m amplitude of the wave one span ahead.
TEST(Iea15mwSemi, ExcitationInAnEightSecondWaveActsInThePlatformsAxes) {
    ModelRun run(kExamples, "semi_excitation");
    const ResultFile r = run_semi(run, "regular_8", "300", 150.0);
    const auto t = r.series("Time");
    ASSERT_FALSE(t.empty());
    const double w = 2.0 * M_PI / 8.0, span = 60.0;
    // The complex amplitude c of y = Re(c e^(i w t)) over whole periods from 126 s to 150 s.
    const auto harmonic = [&](const std::vector<double>& y) {
        std::complex<double> c = 0.0;
        const std::size_t from = index_at(t, 126.0), to = index_at(t, 150.0);
        for (std::size_t i = from; i < to; ++i) c += y[i] * std::exp(std::complex<double>(0.0, -w * t[i]));
        return 2.0 * c / static_cast<double>(to - from);
    };
    const std::complex<double> eta = harmonic(platform(r, 37)), force = harmonic(platform(r, 27));
    const double per_metre = std::abs(force) / std::abs(eta);
    const double lead = std::remainder(std::arg(force / eta) + w * span, 2.0 * M_PI) * 180.0 / M_PI;
    std::printf("elevation %.5f m; vertical force %.4f MN/m (reference %.4f), leading by %.2f deg (reference %.2f)\n",
                std::abs(eta), per_metre / 1e6, reference("excitation_heave_8_platform_axes") / 1e6, lead,
                reference("excitation_heave_phase_8_platform_axes"));
    EXPECT_NEAR(std::abs(eta), 1.0, 0.002);
    EXPECT_NEAR(per_metre, reference("excitation_heave_8_platform_axes"), 0.005 * reference("excitation_heave_8_platform_axes"));
    EXPECT_NEAR(lead, reference("excitation_heave_phase_8_platform_axes"), 1.0);
}

// Steady 15 m/s in still water under the controller (steady_15.vrc, the platform damped so
// that it settles, which leaves the means as they are): over 130-150 s the electrical power
// within 1 % of the rated 15 MW, and the mean pitch within 10 % of the wind's share of the
// reference, the still-water pitch plus the pitch per thrust along the tilted shaft at the
// rotor apex (2.77 deg/MN) times the run's mean rotor thrust and the pitch of the tower's
// wind drag (0.116 deg at 15 m/s).
TEST(Iea15mwSemi, SteadyWindPowerAndMeanPitch) {
    ModelRun run(kExamples, "semi_wind");
    const ResultFile r = run_semi(run, "steady_15", "300.0", 150.0);
    const auto t = r.series("Time"), power = r.series("electrical power"), thrust = r.series("Aero rotor thrust");
    ASSERT_FALSE(power.empty());
    const std::size_t from = index_at(t, 130.0);
    EXPECT_NEAR(mean(power, from), 15.0e6, 0.01 * 15.0e6);
    const double by_thrust = reference("pitch_per_thrust_tilted") * mean(thrust, from) / 1000.0 +
                             reference("tower_drag_pitch_per_pressure") * 0.5 * 1.225 * 15.0 * 15.0;
    const double pitch = mean(platform(r, 5), from) * 180.0 / M_PI;
    std::printf("thrust %.1f kN: pitch %.3f deg, reference %.3f deg\n", mean(thrust, from), pitch,
                reference("eq_pitch") + by_thrust);
    EXPECT_NEAR(pitch, reference("eq_pitch") + by_thrust, 0.1 * by_thrust);
    expect_finite(r);
}

// The 600 s case in turbulence and the irregular sea (irregular_15.vrc), shortened to 30 s on a
// box of 256 x 16 x 16 points that the run draws (the folder has none): every channel finite,
// the sea surface at the platform moving (the wave record is the run's 30 s), the hub wind
// turbulent, and the rotor held by the controller (it starts at the rated 7.56 rpm with the
// blades at 0 degrees in 15 m/s, and overshoots while they pitch: below 1.6 x rated, no runaway).
TEST(Iea15mwSemi, TurbulenceAndIrregularSeaKeepEveryChannelFinite) {
    ModelRun run(kExamples, "semi_turb_waves");
    const std::string vrc = kSemi + "irregular_15.vrc";
    run.replace(vrc, "box_dim_u 8192 1.1;", "box_dim_u 256 1.2;");
    run.replace(vrc, "box_dim_v 32 8.0;", "box_dim_v 16 16.0;");
    run.replace(vrc, "box_dim_w 32 8.0;", "box_dim_w 16 16.0;");
    const ResultFile r = run_semi(run, "irregular_15", "600.0", 30.0);
    ASSERT_FALSE(r.rows.empty());
    EXPECT_NE(run.text(kSemi + "log/irregular_15.log").find("Turbulence generation finished"), std::string::npos);
    expect_finite(r);
    const auto t = r.series("Time"), eta = r.series("Water surface"), rotor = r.series("shaft_rot angle speed");
    const int hub_wind = r.find("hub-height wind");  // x, y, z: the wind blows along global -y
    ASSERT_GT(hub_wind, 0);
    const auto wind = r.column(hub_wind + 1);
    ASSERT_FALSE(eta.empty());
    const auto spread = [&](const std::vector<double>& y) {
        const double m = mean(y, index_at(t, 5.0));
        double s = 0.0;
        for (std::size_t i = index_at(t, 5.0); i < y.size(); ++i) s += (y[i] - m) * (y[i] - m);
        return std::sqrt(s / static_cast<double>(y.size() - index_at(t, 5.0)));
    };
    std::printf("sea surface sigma %.3f m (Hs / 4 = 0.275 m), hub wind sigma %.3f m/s\n", spread(eta), spread(wind));
    EXPECT_GT(spread(eta), 0.1);
    EXPECT_GT(spread(wind), 0.5);
    ASSERT_FALSE(rotor.empty());
    EXPECT_LT(*std::max_element(rotor.begin(), rotor.end()), 1.6 * 7.56);
}

// The undamped heave decay (decay_heave_undamped.vrc: no platform drag, no line drag or line and
// seabed damping, let go 2 m above the still-water equilibrium) of the rigid turbine. Its energy
// over 10 heave periods from 6 s on (after the lines' 5 s ramp to the displaced hull), in the
// platform's frame about the reference point, with M and K of the reference (the rigid
// structure's mass matrix; hydrostatics and weights without the mooring, about equilibrium):
//   E = 1/2 v^T M v + 1/2 (x - x_m)^T K (x - x_m) - int (Q - Q_m) . v dt - int R . v dt,
// v the platform's velocities, Q the lines' load on the platform at the fairleads (each top
// bar's axial force along the bar with the half bar's submerged weight, and its moment about the
// reference point), R the wave body's radiation load (added mass and memory: the energy given
// to the water, which its data cannot switch off), x_m and Q_m their means over the window (the
// equilibrium the motion swings about, which the mean load of the lines balances). E stays
// within 1 % of the largest 1/2 (x - x_m)^T K (x - x_m) (the swing's energy).
TEST(Iea15mwSemi, UndampedHeaveDecayKeepsItsEnergy) {
    ModelRun run(kExamples, "semi_energy");
    make_rigid(run);
    const double T10 = 10.0 * reference("period_heave"), from = 6.0;
    const ResultFile r = run_semi(run, "decay_heave_undamped", "220", from + T10 + 1.0);
    const auto t = r.series("Time");
    const int p = r.find("ESYS platform SENSOR");
    ASSERT_GT(p, 0);
    Eigen::Matrix<double, 6, 6> M = Eigen::Matrix<double, 6, 6>::Zero(), K = M;
    for (int i = 1; i <= 6; ++i)
        for (int j = i; j <= 6; ++j) {
            const std::string ij = std::to_string(i) + std::to_string(j);
            std::ifstream in(kExamples / "iea15mw_semi" / "checks" / "reference.csv");
            std::string line;
            while (std::getline(in, line)) {
                if (line.rfind("M_" + ij + ",", 0) == 0) M(i - 1, j - 1) = M(j - 1, i - 1) = std::stod(line.substr(5));
                if (line.rfind("K_restoring_" + ij + ",", 0) == 0)
                    K(i - 1, j - 1) = K(j - 1, i - 1) = std::stod(line.substr(15));
            }
        }
    ASSERT_GT(M(2, 2), 2e7);
    ASSERT_GT(K(2, 2), 4e6);
    const std::size_t i0 = index_at(t, from), i1 = index_at(t, from + T10);
    ASSERT_GT(i1, i0 + 100);
    const std::size_t n = t.size();
    std::vector<Vec6> x(n), v(n), rad(n), Q(n, Vec6::Zero());
    const double w = (685.0 - 1025.0 * M_PI * 0.333 * 0.333 / 4.0) * 9.81, bar = 17.0;
    const auto wave_frame = [](const Vec3& g) { return Vec3(-g(1), -g(0), -g(2)); };
    for (std::size_t k = 0; k < n; ++k) {
        const auto& row = r.rows[k];
        for (int c = 0; c < 6; ++c) {
            x[k](c) = row[static_cast<std::size_t>(p - 1 + c)];
            v[k](c) = row[static_cast<std::size_t>(p + 5 + c)];
            rad[k](c) = row[static_cast<std::size_t>(p + 17 + c)];
        }
        for (int line = 1; line <= 3; ++line) {
            const std::size_t c = static_cast<std::size_t>(r.find("ESYS line" + std::to_string(line) + " SENSOR") - 1);
            const Vec3 p50(row[c], row[c + 1], row[c + 2]), p51(row[c + 3], row[c + 4], row[c + 5]);
            const Vec3 pull = wave_frame(row[c + 6] * (p50 - p51).normalized() + Vec3(0.0, 0.0, w * bar / 2.0));
            Q[k].head<3>() += pull;
            Q[k].tail<3>() += (wave_frame(p51) - x[k].head<3>()).cross(pull);
        }
    }
    Vec6 xm = Vec6::Zero(), Qm = Vec6::Zero();
    for (std::size_t k = i0; k <= i1; ++k) {
        xm += x[k] / static_cast<double>(i1 - i0 + 1);
        Qm += Q[k] / static_cast<double>(i1 - i0 + 1);
    }
    // The energy given to the water between the first and the last turning point of the heave
    // in the window (where the added mass carries no kinetic energy).
    std::size_t first_turn = 0, last_turn = 0;
    for (std::size_t k = i0; k < i1; ++k)
        if (v[k](2) * v[k + 1](2) <= 0.0) {
            if (first_turn == 0) first_turn = k;
            last_turn = k;
        }
    double work = 0.0, lo = 1e300, hi = -1e300, swing = 0.0, radiated = 0.0;
    for (std::size_t k = i0; k <= i1; ++k) {
        if (k > i0) {
            const double dt = t[k] - t[k - 1];
            const auto power = [&](std::size_t j) { return (Q[j] - Qm + rad[j]).dot(v[j]); };
            work += 0.5 * dt * (power(k) + power(k - 1));
            if (k > first_turn && k <= last_turn) radiated -= 0.5 * dt * (rad[k].dot(v[k]) + rad[k - 1].dot(v[k - 1]));
        }
        const double potential = 0.5 * (x[k] - xm).dot(K * (x[k] - xm));
        const double E = 0.5 * v[k].dot(M * v[k]) + potential - work;
        lo = std::min(lo, E);
        hi = std::max(hi, E);
        swing = std::max(swing, potential);
    }
    std::printf("energy over 10 heave periods: %.4g J, varying by %.3f %%; given to the water between %.1f and "
                "%.1f s: %.2f %%\n", swing, 100.0 * (hi - lo) / swing, t[first_turn], t[last_turn], 100.0 * radiated / swing);
    EXPECT_LT(hi - lo, 0.01 * swing);
    EXPECT_GT(swing, 0.5 * K(2, 2) * 1.9 * 1.9);  // the 2 m swing, less the lines' pull in the ramp
}

// The two mooring variants at 15 m/s with the platform's rotation held (fix3 on the hull), so
// that the fairleads keep their height but for the common heave: the mooring library takes its
// lines' forces from the horizontal distance to the anchors alone, with the fairlead at the
// height of its table. Over 180-200 s the mean surge on the quasi-static lines within 5 % of that
// on the bars, and each line's tension at the fairlead (the library's output, kN, against the top
// bar with its half bar of weight) within 5 %.
TEST(Iea15mwSemi, MooringVariantsAgreeWithTheRotationHeld) {
    const std::string held = "  begin constraint;\n    begin fix3;\n      mbdy hull 1;\n      dof 1 1 1;\n    end fix3;\n";
    ModelRun bars_run(kExamples, "semi_held_bars"), qs_run(kExamples, "semi_held_qs");
    bars_run.replace(kSemi + "steady_15.vrc", "  begin constraint;\n", held);
    qs_run.replace(kSemi + "steady_15_quasistatic.vrc", "  begin constraint;\n", held);
    const ResultFile bars = run_semi(bars_run, "steady_15", "300.0", 200.0);
    const ResultFile qs = run_semi(qs_run, "steady_15_quasistatic", "300.0", 200.0);
    const auto t = bars.series("Time"), tq = qs.series("Time");
    ASSERT_FALSE(t.empty());
    ASSERT_FALSE(tq.empty());
    const std::size_t from = index_at(t, 180.0), from_q = index_at(tq, 180.0);
    const double surge = mean(platform(bars, 1), from), surge_q = mean(platform(qs, 1), from_q);
    std::printf("surge: bars %.3f m, quasi-static %.3f m\n", surge, surge_q);
    EXPECT_NEAR(surge_q, surge, 0.05 * surge);
    const int library_channel[3] = {2, 1, 3};  // the library's lines are the source's 2, 1, 3
    const int first_q = qs.find("FORCE mooring");
    ASSERT_GT(first_q, 0);
    for (int line = 1; line <= 3; ++line) {
        const double T = fairlead_pull(bars, line, from).norm();
        const double Tq = 1000.0 * mean(qs.column(first_q + library_channel[line - 1] - 1), from_q);
        std::printf("line %d: bars %.0f N, quasi-static %.0f N\n", line, T, Tq);
        EXPECT_NEAR(Tq, T, 0.05 * T) << line;
    }
}


// The platform's pitch mode at 15 m/s under the semi's controller (release_15.vrc: no added
// damper, let go level at its mean offset) against the linear model of checks/pitch_loop.py:
// the rigid floater with the rotor table's thrust and torque, the rotor's speed and the
// controller's laws, its gains scheduled at the 9.25 deg the example's rotor runs at (rows
// pitch_mode_15_*_gains_9.25). With the floating feedback the mode is damped: over 30-200 s
// the platform's pitch oscillation has the reference's frequency (0.186 rad/s) within 5 % and
// its damping ratio (0.138) within 0.04, and it has settled to a range below 0.3 deg over
// 170-200 s; the blades run at the reference's pitch.
TEST(Iea15mwSemi, FloatingFeedbackDampsThePlatformPitchMode) {
    ModelRun run(kExamples, "semi_release");
    const ResultFile r = run_semi(run, "release_15", "400.0", 200.0);
    const auto t = r.series("Time"), blade = r.series("pitch1 angle");
    ASSERT_FALSE(blade.empty());
    EXPECT_NEAR(mean(blade, index_at(t, 150.0)), 9.25, 0.25);
    const PitchSwing s = pitch_swing(r, 30.0, 200.0);
    EXPECT_NEAR(s.w, reference("pitch_mode_15_floating_feedback_gains_9.25_frequency"),
                0.05 * reference("pitch_mode_15_floating_feedback_gains_9.25_frequency"));
    EXPECT_NEAR(s.zeta, reference("pitch_mode_15_floating_feedback_gains_9.25_damping"), 0.04);
    EXPECT_LT(pitch_swing(r, 170.0, 200.0).range, 0.3);
    expect_finite(r);
}

// The same with the feedback's input held at zero (the nacelle's rate sensor of control.inc
// replaced by constants): the reference's mode is unstable under the speed loop alone (damping
// ratio -0.078), and the platform swings into a limit cycle of more than 8 deg over 100-150 s,
// at the reference's frequency (0.192 rad/s) within 5 % and not decaying (over 50-150 s).
TEST(Iea15mwSemi, WithoutTheFloatingFeedbackThePitchModeIsUnstable) {
    ModelRun run(kExamples, "semi_release_no_feedback");
    run.replace(kSemi + "control.inc", "      mbdy state_rot omega towertop 1 0.0 towertop;",
                "      general constant 0;\n      general constant 0;\n      general constant 0;");
    const ResultFile r = run_semi(run, "release_15", "400.0", 150.0);
    ASSERT_LT(reference("pitch_mode_15_pitch_loop_gains_9.25_damping"), 0.0);
    const PitchSwing s = pitch_swing(r, 50.0, 150.0);
    EXPECT_NEAR(s.w, reference("pitch_mode_15_pitch_loop_gains_9.25_frequency"),
                0.05 * reference("pitch_mode_15_pitch_loop_gains_9.25_frequency"));
    EXPECT_LT(s.zeta, 0.005);
    EXPECT_GT(pitch_swing(r, 100.0, 150.0).range, 8.0);
    expect_finite(r);
}
