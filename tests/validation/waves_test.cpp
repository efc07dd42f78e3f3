// The water-kinematics library of the examples (examples/waves, built as
// examples/waves/lib/wave_kinematics.so) against closed forms of linear wave theory:
//   - the free-surface conditions: w(0) = d eta / dt (kinematic), p(0) = rho g eta and
//     a_x(0) = -g d eta / dx (dynamic); together with continuity they hold only for waves that
//     obey the dispersion relation w^2 = g k tanh(k h);
//   - the wave length of a regular wave, from the dispersion relation solved here by bisection;
//   - continuity du/dx + dw/dz = 0 and a_x = du/dt inside the water, w = 0 at the sea bed;
//   - for a JONSWAP sea: the variance of the surface over the whole record is Hs^2 / 16 within
//     2 %, and the share of it in a band around the peak is that of the spectrum's formula
//     (integrated here), so the peak sits at Tp;
//   - stretching: none gives nothing above the mean level, vertical the values of z = 0,
//     Wheeler the values of z = 0 at the crest and of the unstretched field at the sea bed.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

const fs::path kLibrary = fs::path(ARDVANE_TEST_MODELS) / ".." / ".." / "examples" / "waves" / "lib" / "wave_kinematics.so";
constexpr double g = 9.81, rho = 1025.0;

struct Waves {
    void (*init)(const char*, int32_t, const double*, const double*, const double*) = nullptr;
    void (*set_new_time)(const double*) = nullptr;
    void (*get_sea_elevation)(const double*, double*) = nullptr;
    void (*get_kinematics)(const double*, double*, double*, double*) = nullptr;
    void (*version)(char*) = nullptr;

    void start(const std::string& text, double time_stop = 100.0) const {
        const double zero = 0.0, dt = 0.02;
        init(text.data(), static_cast<int32_t>(text.size()), &zero, &time_stop, &dt);
    }
    double eta(double t, double x) const {
        set_new_time(&t);
        const double p[3] = {x, 0.0, 0.0};
        double e = 0.0;
        get_sea_elevation(p, &e);
        return e;
    }
    // u, w, a_x, a_z, p at (x, z) and time t.
    std::array<double, 5> at(double t, double x, double z) const {
        set_new_time(&t);
        const double p[3] = {x, 0.0, z};
        double v[3], a[3], pressure = -1.0;
        get_kinematics(p, v, a, &pressure);
        EXPECT_EQ(v[1], 0.0);
        EXPECT_EQ(a[1], 0.0);
        return {v[0], v[2], a[0], a[2], pressure};
    }
};

const Waves& waves() {
    static Waves w = [] {
        Waves w;
        void* lib = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return w;
        w.init = reinterpret_cast<decltype(w.init)>(::dlsym(lib, "init"));
        w.set_new_time = reinterpret_cast<decltype(w.set_new_time)>(::dlsym(lib, "set_new_time"));
        w.get_sea_elevation = reinterpret_cast<decltype(w.get_sea_elevation)>(::dlsym(lib, "get_sea_elevation"));
        w.get_kinematics = reinterpret_cast<decltype(w.get_kinematics)>(::dlsym(lib, "get_kinematics"));
        w.version = reinterpret_cast<decltype(w.version)>(::dlsym(lib, "version"));
        return w;
    }();
    return w;
}

bool loaded() {
    const Waves& w = waves();
    return w.init && w.set_new_time && w.get_sea_elevation && w.get_kinematics && w.version;
}

// Wave number of w in depth h from w^2 = g k tanh(k h), by bisection.
double dispersion(double w, double h) {
    double lo = 1e-9, hi = 100.0;
    for (int i = 0; i < 200; ++i) {
        const double k = 0.5 * (lo + hi);
        (g * k * std::tanh(k * h) > w * w ? hi : lo) = k;
    }
    return 0.5 * (lo + hi);
}

// The surface and field conditions of linear theory at six instants and places where the
// surface stands above the mean level (below it, z = 0 is out of the water); tol is relative to
// the scale of each quantity.
void check_linear_field(const Waves& w, double h, double scale_u, double tol) {
    const double dt = 1e-3, dx = 1e-3, dz = 1e-3;
    int checked = 0;
    for (double t = 1.13; checked < 6 && t < 100.0; t += 2.71) {
        for (double x : {0.33, 0.71}) {
            const double eta = w.eta(t, x);
            if (eta < 0.05 * h / 30.0) continue;
            ++checked;
            SCOPED_TRACE(testing::Message() << "t " << t << ", x " << x);
            const double deta_dt = (w.eta(t + dt, x) - w.eta(t - dt, x)) / (2 * dt);
            const double deta_dx = (w.eta(t, x + dx) - w.eta(t, x - dx)) / (2 * dx);
            const auto s = w.at(t, x, 0.0);
            EXPECT_NEAR(s[1], deta_dt, tol * scale_u);            // kinematic condition
            EXPECT_NEAR(s[4], rho * g * eta, tol * rho * g * scale_u);  // dynamic condition, pressure
            EXPECT_NEAR(s[2], -g * deta_dx, tol * g * scale_u);    // dynamic condition, acceleration
            const double z = -0.4 * h;
            const auto c = w.at(t, x, z);
            const double du_dx = (w.at(t, x + dx, z)[0] - w.at(t, x - dx, z)[0]) / (2 * dx);
            const double dw_dz = (w.at(t, x, z + dz)[1] - w.at(t, x, z - dz)[1]) / (2 * dz);
            EXPECT_NEAR(du_dx + dw_dz, 0.0, tol * scale_u);        // continuity
            EXPECT_NEAR(c[2], (w.at(t + dt, x, z)[0] - w.at(t - dt, x, z)[0]) / (2 * dt), tol * scale_u);
            EXPECT_NEAR(w.at(t, x, -h)[1], 0.0, 1e-9 * scale_u);   // no flow through the sea bed
        }
    }
    EXPECT_EQ(checked, 6);
}

}  // namespace

// A regular wave of 4 m and 10 s in 30 m of water: the length of the wave is 2 pi / k with k
// from the dispersion relation (solved here by bisection: 137.29 m, against 156.13 m in deep
// water), its crest velocity H/2 w cosh kh / sinh kh, and the field satisfies the free-surface,
// continuity and sea-bed conditions.
TEST(Waves, RegularWaveObeysLinearTheory) {
    ASSERT_TRUE(loaded()) << "no water-kinematics library at " << kLibrary;
    const Waves& w = waves();
    char text[257] = {};
    w.version(text);
    EXPECT_NE(std::string(text, 256).find("linear waves"), std::string::npos);
    const double h = 30.0, T = 10.0, H = 4.0, om = 2 * M_PI / T, k = dispersion(om, h);
    w.start("regular:h=4:t=10:depth=30");
    // Crest at x = 0, t = 0; the next crest in x at the wave length.
    EXPECT_NEAR(w.eta(0.0, 0.0), 0.5 * H, 1e-12);
    EXPECT_NEAR(w.eta(0.0, 2 * M_PI / k), 0.5 * H, 1e-9);
    EXPECT_NEAR(w.eta(0.0, M_PI / k), -0.5 * H, 1e-9);
    EXPECT_NEAR(2 * M_PI / k, 137.29, 0.01);
    const auto crest = w.at(0.0, 0.0, 0.0);
    EXPECT_NEAR(crest[0], 0.5 * H * om / std::tanh(k * h), 1e-9);
    EXPECT_NEAR(crest[4], rho * g * 0.5 * H, 1e-6);
    check_linear_field(w, h, 0.5 * H * om, 1e-5);
    // Deep water: k = w^2 / g.
    w.start("regular:h=2:t=8");
    EXPECT_NEAR(w.eta(0.0, 0.5 * g * 64.0 / (2 * M_PI)), -1.0, 1e-9);
}

// A JONSWAP sea (Hs 4.52 m, Tp 9.45 s, gamma 1.89 from the rule, 30 m of water) over its whole
// record of 4096 steps of 0.25 s: the variance of the surface is Hs^2 / 16 within 2 %, and the
// shares of the variance just below the peak frequency wp (0.75 to 1 wp) and just above it (1 to
// 1.33 wp) are those of the formula within 3 % (a peak 3 % off would move them by 19 % and 10 %);
// a record as long as the run gives that variance over the run; the interpolated field of the sea
// cut off at 3.2 rad/s keeps the free-surface and continuity conditions.
TEST(Waves, JonswapSeaHasTheRequestedSpectrum) {
    ASSERT_TRUE(loaded()) << "no water-kinematics library at " << kLibrary;
    const Waves& w = waves();
    const double hs = 4.52, tp = 9.45, dtw = 0.25;
    const int n = 4096;
    w.start("jonswap:hs=4.52:tp=9.45:seed=123456789:depth=30:dtw=0.25:tmax=1024");
    std::vector<double> eta(n);
    double var = 0.0;
    for (int i = 0; i < n; ++i) var += (eta[i] = w.eta(i * dtw, 0.0)) * eta[i] / n;
    EXPECT_NEAR(var, hs * hs / 16.0, 0.02 * hs * hs / 16.0);

    // Shares of the variance near the peak, from the record (a discrete Fourier sum over the
    // band's frequencies, exact for the record's own frequencies) and from the formula.
    const double wp = 2 * M_PI / tp, dw = 2 * M_PI / (n * dtw);
    const double r = tp / std::sqrt(hs), gamma = std::exp(5.75 - 1.15 * r);
    EXPECT_NEAR(gamma, 1.89, 0.01);
    const auto S = [&](double om) {
        const double s = om <= wp ? 0.07 : 0.09, q = (om - wp) / (s * wp);
        return std::pow(om, -5.0) * std::exp(-1.25 * std::pow(wp / om, 4.0)) * std::pow(gamma, std::exp(-0.5 * q * q));
    };
    double band_record[2] = {0.0, 0.0}, band_formula[2] = {0.0, 0.0}, all_formula = 0.0;
    for (int m = 1; m < n / 2; ++m) {
        const double om = m * dw;
        all_formula += S(om) * dw;
        const int band = om >= 0.75 * wp && om < wp ? 0 : (om >= wp && om <= 1.33 * wp ? 1 : -1);
        if (band < 0) continue;
        band_formula[band] += S(om) * dw;
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i) {
            re += eta[i] * std::cos(om * i * dtw);
            im += eta[i] * std::sin(om * i * dtw);
        }
        band_record[band] += 2.0 * (re * re + im * im) / (static_cast<double>(n) * n);
    }
    for (int b : {0, 1})
        EXPECT_NEAR(band_record[b] / var, band_formula[b] / all_formula, 0.03 * band_formula[b] / all_formula) << b;

    // A record of the run's own length (600 s, by default the run's end): sampled at a run's
    // step of 0.02 s over the run, the surface has the variance Hs^2 / 16, and it repeats after.
    w.start("jonswap:hs=4.52:tp=9.45:seed=11:depth=30", 600.0);
    double var600 = 0.0;
    for (int i = 0; i < 30000; ++i) var600 += std::pow(w.eta(0.02 * i, 0.0), 2) / 30000.0;
    EXPECT_NEAR(var600, hs * hs / 16.0, 0.02 * hs * hs / 16.0);
    EXPECT_NEAR(w.eta(612.345, 0.0), w.eta(12.345, 0.0), 1e-9);
    w.start("jonswap:hs=4.52:tp=9.45:seed=7:depth=30:dtw=0.05:whigh=3.2:dx=0.1");
    check_linear_field(w, 30.0, 2.0, 2e-2);
}

// Stretching above and below the mean level, on a regular wave at its crest (eta = 2 m).
TEST(Waves, StretchingOfTheFieldAboveTheMeanLevel) {
    ASSERT_TRUE(loaded()) << "no water-kinematics library at " << kLibrary;
    const Waves& w = waves();
    w.start("regular:h=4:t=10:depth=30");
    const auto level = w.at(0.0, 0.0, 0.0), bed = w.at(0.0, 0.0, -30.0), mid = w.at(0.0, 0.0, -15.0);
    EXPECT_EQ(w.at(0.0, 0.0, 1.0)[0], 0.0);  // none: nothing above the mean level
    w.start("regular:h=4:t=10:depth=30:stretching=vertical");
    EXPECT_EQ(w.at(0.0, 0.0, 1.0)[0], level[0]);
    EXPECT_EQ(w.at(0.0, 0.0, 2.5)[0], 0.0);  // above the crest
    w.start("regular:h=4:t=10:depth=30:stretching=wheeler");
    EXPECT_NEAR(w.at(0.0, 0.0, 2.0)[0], level[0], 1e-12);
    EXPECT_NEAR(w.at(0.0, 0.0, -30.0)[0], bed[0], 1e-12);
    // The middle of the water column (z = -14 m at the crest) takes the field of z = -15 m.
    EXPECT_NEAR(w.at(0.0, 0.0, -14.0)[0], mid[0], 1e-12);
}

// A sea state that the library cannot make, or that no real sea has, stops the run at init:
// the reason on the console and exit code 1 (the program binds its water before it opens any
// result file). The first rows are texts the library cannot read; the others are settings
// outside the range of real seas, each with the words of its reason.
TEST(Waves, SettingsOutsideARealSeaStopTheRun) {
    ASSERT_TRUE(loaded()) << "no water-kinematics library at " << kLibrary;
    const Waves& w = waves();
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "no wave kind"},
        {"swell:h=1:t=5", "unknown wave kind"},
        {"regular:h=2", "a period t is needed"},
        {"jonswap:hs=2:tp=x", "not a number"},
        {"jonswap:hs=2:tp=nan", "not a number"},
        {"jonswap:hs=1:tp=6:colour=1", "unknown key"},
        // Heights: the overflow of Hs^2, a negative height, a wave higher than the water is deep.
        {"jonswap:hs=1e308:tp=9.45:seed=123456789:depth=30:wlow=0.15708:whigh=3.2", "hs=1e\\+308 is outside 0 to 30 m"},
        {"jonswap:hs=-1:tp=8", "hs=-1 is outside"},
        {"regular:h=60:t=12", "h=60 is outside 0 to 50 m"},
        {"regular:h=31:t=12:depth=30", "more than the depth of 30 m"},
        {"jonswap:hs=16:tp=12:depth=30", "hs=16 m is more than half the depth"},
        // Periods, depth, water and gravity.
        {"regular:h=1:t=0", "t=0 is outside 0.1 to 100 s"},
        {"jonswap:hs=2:tp=1e300", "tp=1e\\+300 is outside"},
        {"regular:h=1:t=5:depth=-3", "depth=-3 is outside"},
        {"regular:h=1:t=5:depth=1e6", "depth=1e\\+06 is outside"},
        {"regular:h=1:t=5:rho=0", "rho=0 is outside"},
        {"regular:h=1:t=5:g=1e308", "g=1e\\+308 is outside"},
        // The spectrum, its band and the record.
        {"jonswap:hs=2:tp=8:gamma=0.5", "gamma=0.5 is outside"},
        {"jonswap:hs=2:tp=8:gamma=1e300", "gamma=1e\\+300 is outside"},
        {"jonswap:hs=2:tp=8:seed=-1", "seed=-1 is outside"},
        {"jonswap:hs=2:tp=8:seed=1e300", "seed=1e\\+300 is outside"},
        {"jonswap:hs=2:tp=8:seed=2.5", "not a whole number"},
        {"jonswap:hs=2:tp=8:wlow=-1", "wlow=-1 is outside"},
        {"jonswap:hs=2:tp=8:wlow=2:whigh=1", "band wlow to whigh is empty"},
        {"jonswap:hs=2:tp=8:wlow=100:whigh=200", "holds none of the record's frequencies"},
        {"jonswap:hs=2:tp=8:dtw=1e300", "holds none of the record's frequencies"},
        {"jonswap:hs=2:tp=8:dx=0", "dx=0 is outside"},
        {"jonswap:hs=2:tp=8:dx=1e308", "dx=1e\\+308 is outside"},
        // The record's steps, which doubled past the largest integer before.
        {"jonswap:hs=2:tp=8:dtw=1e-9", "needs more than 4194304 steps"},
        {"jonswap:hs=2:tp=8:dtw=0", "dtw must be positive"},
        {"jonswap:hs=2:tp=8:tmax=1e308", "tmax=1e\\+308 is outside"},
        {"jonswap:hs=2:tp=8:tmax=1e7:dtw=0.1", "needs more than 4194304 steps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The library writes to standard output; the death test reads standard error.
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                w.start(c.text);
            },
            testing::ExitedWithCode(1), std::string("\\*\\*\\* ERROR \\*\\*\\* Water kinematics library: .*") + c.reason);
    }
    // The bounds themselves are seas: the roughest sea in 60 m of water, the longest record, a
    // seed a double holds exactly.
    w.start("jonswap:hs=30:tp=20:depth=60:seed=9007199254740992:gamma=20:dx=0.01");
    EXPECT_TRUE(std::isfinite(w.eta(1.0, 0.0)));
    w.start("jonswap:hs=2:tp=8:tmax=4096:dtw=0.0009765625");
    EXPECT_TRUE(std::isfinite(w.eta(1.0, 0.0)));
    w.start("regular:h=30:t=100:depth=30:rho=1300:g=10");
    EXPECT_NEAR(w.eta(0.0, 0.0), 15.0, 1e-12);
    // A phase is any angle, taken as one turn (1e308 degrees overflowed in radians before).
    w.start("regular:h=2:t=10:phase=90");
    const double quarter = w.eta(1.0, 0.0);
    w.start("regular:h=2:t=10:phase=450");
    EXPECT_NEAR(w.eta(1.0, 0.0), quarter, 1e-12);
    w.start("regular:h=2:t=10:phase=1e308");
    EXPECT_TRUE(std::isfinite(w.eta(1.0, 0.0)));
}

// An irregular sea asked at a point off its columns or at a time off its record (a structure
// that ran away, a position or time that is not a number) answers NaN, which the program stops
// on, and allocates nothing (the column index overflowed its integer before).
TEST(Waves, QueriesOffTheSeaAnswerNaN) {
    ASSERT_TRUE(loaded()) << "no water-kinematics library at " << kLibrary;
    const Waves& w = waves();
    w.start("jonswap:hs=2:tp=8:depth=30");
    EXPECT_TRUE(std::isfinite(w.eta(1.0, 250.0)));
    for (double x : {std::nan(""), 1e12, -1e300}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(std::isnan(w.eta(1.0, x)));
        EXPECT_TRUE(std::isnan(w.at(1.0, x, -5.0)[0]));
    }
    EXPECT_TRUE(std::isnan(w.eta(std::nan(""), 0.0)));
    EXPECT_TRUE(std::isnan(w.eta(1e300, 0.0)));
    EXPECT_TRUE(std::isfinite(w.eta(2.0, 0.0)));
}

// The sea state of Hs 1e308 in the monopile's irregular case: the run stops at initialisation
// with code 1, the library's reason on the console and the stop counted in the log's closing
// line, before any result is written (it had
// summed Hs^2 to infinity, written a NaN sea surface and lost the pile's wave loads, exit 0).
TEST(Waves, ExtremeSeaStateStopsTheMonopileRun) {
    const fs::path example = fs::path(ARDVANE_TEST_MODELS) / ".." / ".." / "examples" / "iea15mw";
    ModelRun run(example, "iea15mw_extreme_sea");
    run.replace("irregular_15.vrc", "time_stop 600.0;", "time_stop 0.1;");
    run.replace("irregular_15.vrc", "jonswap:hs=4.52:", "jonswap:hs=1e308:");
    EXPECT_EQ(run.run("irregular_15.vrc"), 1) << run.output();
    EXPECT_NE(run.output().find("*** ERROR *** Water kinematics library: hs=1e+308 is outside 0 to 30 m"),
              std::string::npos)
        << run.output();
    // The log's closing line counts the stop.
    EXPECT_TRUE(std::regex_search(run.output(), std::regex("Log file \\./log/irregular_15\\.log: [1-9][0-9]* errors?,")))
        << run.output();
    EXPECT_FALSE(fs::exists(run.dir() / "res" / "irregular_15.dat"));
}
