// The IEA 15 MW controller library (examples/iea15mw/controller, built as
// examples/iea15mw/lib/iea15mw_control.so) and its filters against closed forms:
//   - each filter section of the floating feedback and the pitch actuator, stepped at the
//     models' 0.02 s, answers a sine of frequency w with the amplitude and phase of its
//     continuous transfer function H(i w): the second-order low-pass w0^2 / (s^2 + 2 z w0 s + w0^2),
//     the high-pass s / (s + w0), the notch (s^2 + 2 bn w0 s + w0^2) / (s^2 + 2 bd w0 s + w0^2),
//     which takes its centre frequency out whole when bn = 0;
//   - the semi set's floating feedback through the whole library: with the rotor held at the
//     reference speed, the blade pitch a sine of the nacelle's pitch rate adds is
//     -Fl_Kp H_notch H_low H_high H_actuator (i w) times the rate, feathering (in phase at the
//     middle frequencies) when the nacelle tips downwind;
//   - the monopile set reads no nacelle rate and returns its 9 values, the semi set 11; an
//     unknown parameter set is answered with an error and NaN, and the next init without a set
//     is the monopile's.
#include <dlfcn.h>

#include <complex>
#include <cstring>
#include <functional>

#include "control_filters.h"
#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

using cplx = std::complex<double>;

const fs::path kLibrary = fs::path(ARDVANE_TEST_MODELS) / ".." / ".." / "examples" / "iea15mw" / "lib" / "iea15mw_control.so";
constexpr double kDt = 0.02;

// The semi column of the controller's tables (turbine.md 6.2 to 6.5).
constexpr double kFlKp = -9.1984, kFlLow = 0.2130, kFlLowDamping = 1.0, kFlHigh = 0.01042;
constexpr double kNotch = 3.3550, kNotchNum = 0.0, kNotchDen = 0.25;
constexpr double kActuator = 1.5708, kActuatorDamping = 0.707;

cplx low_pass2(double w, double w0, double z) { return w0 * w0 / (cplx(w0 * w0 - w * w, 2.0 * z * w0 * w)); }
cplx high_pass1(double w, double w0) { return cplx(0.0, w) / cplx(w0, w); }
cplx notch(double w, double w0, double bn, double bd) {
    return cplx(w0 * w0 - w * w, 2.0 * bn * w0 * w) / cplx(w0 * w0 - w * w, 2.0 * bd * w0 * w);
}

// Complex amplitude (cos - i sin convention: y = Re(c e^{i w t})) of the harmonic of w in y,
// by least squares with a constant over the samples from `from` on.
cplx harmonic(const std::vector<double>& t, const std::vector<double>& y, double w, std::size_t from) {
    Eigen::Matrix3d N = Eigen::Matrix3d::Zero();
    Eigen::Vector3d b = Eigen::Vector3d::Zero();
    for (std::size_t k = from; k < t.size(); ++k) {
        const Eigen::Vector3d row(1.0, std::cos(w * t[k]), std::sin(w * t[k]));
        N += row * row.transpose();
        b += row * y[k];
    }
    const Eigen::Vector3d c = N.ldlt().solve(b);
    return {c(1), -c(2)};
}

struct Controller {
    void (*initstring)(char*) = nullptr;
    void (*init)(double*, double*) = nullptr;
    void (*update)(double*, double*) = nullptr;

    // init (after the init string when one is given) with constant 1 = 0; the reply.
    std::string start(const char* set) const {
        char area[256] = {};
        if (set) {
            std::strncpy(area, set, 255);
            initstring(area);
        }
        double sent[1] = {0.0}, returned[1] = {0.0};
        init(sent, returned);
        return std::string(area);
    }
};

const Controller& controller() {
    static Controller c = [] {
        Controller c;
        void* lib = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return c;
        c.initstring = reinterpret_cast<decltype(c.initstring)>(::dlsym(lib, "initstring"));
        c.init = reinterpret_cast<decltype(c.init)>(::dlsym(lib, "init"));
        c.update = reinterpret_cast<decltype(c.update)>(::dlsym(lib, "update"));
        return c;
    }();
    return c;
}

bool loaded() {
    const Controller& c = controller();
    return c.initstring && c.init && c.update;
}

// The returned values over `duration` s of calls every 0.02 s, the rotor held at the reference
// speed 0.79168 rad/s and the blades at 0.25 rad, the nacelle's pitch rate rate(t); the values
// past the 11th are a sentinel the library must leave.
std::vector<std::array<double, 12>> drive(const char* set, double duration, const std::function<double(double)>& rate) {
    const Controller& c = controller();
    c.start(set);
    std::vector<std::array<double, 12>> out;
    for (int k = 0; k * kDt <= duration + 1e-9; ++k) {
        const double t = k * kDt;
        double sent[8] = {t, 0.79168 * t, 0.79168, 0.25, 0.0, rate(t), 0.0, 0.0};
        std::array<double, 12> r;
        r.fill(-999.0);
        c.update(sent, r.data());
        out.push_back(r);
    }
    return out;
}

}  // namespace

// Each section driven by a unit sine for 1500 s (the high-pass's 96 s time constant long gone),
// its harmonic over 900-1500 s against H(i w): within 0.2 % of |H| and 0.002 rad (the
// bilinear map moves w by (w dt)^2 / 12). At its centre the notch leaves below 1e-6.
TEST(Iea15mwController, FilterSectionsAnswerAsTheirTransferFunctions) {
    struct Case {
        const char* name;
        lti_section f;
        std::function<cplx(double)> H;
        std::vector<double> w;
    };
    const Case cases[] = {
        {"floating low-pass", lti_low_pass2(kFlLow, kFlLowDamping), [](double w) { return low_pass2(w, kFlLow, kFlLowDamping); },
         {0.05, 0.213, 0.6, 2.0}},
        {"floating high-pass", lti_high_pass1(kFlHigh), [](double w) { return high_pass1(w, kFlHigh); }, {0.005, 0.01042, 0.2}},
        {"tower-top notch", lti_notch(kNotch, kNotchNum, kNotchDen),
         [](double w) { return notch(w, kNotch, kNotchNum, kNotchDen); }, {0.2, 2.5, 3.0, 4.0, 8.0}},
        {"pitch actuator", lti_low_pass2(kActuator, kActuatorDamping),
         [](double w) { return low_pass2(w, kActuator, kActuatorDamping); }, {0.2, 1.0, 1.5708, 3.0}},
    };
    for (const Case& c : cases) {
        for (double w : c.w) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << w << " rad/s");
            lti_section f = c.f;
            lti_start(&f, 0.0, kDt);
            std::vector<double> t, y;
            for (int k = 0; k * kDt <= 1500.0; ++k) {
                t.push_back(k * kDt);
                y.push_back(lti_step(&f, std::sin(w * t.back()), kDt));
            }
            // y = Im(H e^{i w t}) = Re(-i H e^{i w t})
            const cplx got = harmonic(t, y, w, index_at(t, 900.0)), want = cplx(0.0, -1.0) * c.H(w);
            EXPECT_NEAR(std::abs(got), std::abs(want), 2e-3 * std::abs(want));
            EXPECT_NEAR(std::arg(got / want), 0.0, 2e-3);
        }
    }
    lti_section n = lti_notch(kNotch, 0.0, kNotchDen);
    lti_start(&n, 0.0, kDt);
    double last = 0.0;
    for (int k = 0; k * kDt <= 200.0; ++k) {
        const double y = lti_step(&n, std::sin(kNotch * k * kDt), kDt);
        if (k * kDt > 150.0) last = std::max(last, std::abs(y));
    }
    EXPECT_LT(last, 1e-6);
    // Started at rest under a held input, a section holds its steady output.
    lti_section low = lti_low_pass2(kFlLow, kFlLowDamping);
    lti_start(&low, 0.3, kDt);
    for (int k = 0; k < 100; ++k) EXPECT_NEAR(lti_step(&low, 0.3, kDt), 0.3, 1e-10);
}

// The semi set with the rotor held at the reference speed: the speed error is zero, so the pitch
// is the loop's integral (held) plus the floating feedback through the actuator. The blade pitch
// a nacelle pitch rate of 0.002 rad/s amplitude adds (against the same run without it), over
// 900-1500 s, within 0.3 % and 0.003 rad of -Fl_Kp H_notch H_low H_high H_act. At 0.02 and
// 0.05 rad/s, between the high-pass and the low-pass, the feedback feathers within 30 degrees
// of the rate's phase.
TEST(Iea15mwController, FloatingFeedbackFeathersWithTheNacellesPitchRate) {
    ASSERT_TRUE(loaded()) << "no controller library at " << kLibrary;
    const auto still = drive("semi", 1500.0, [](double) { return 0.0; });
    ASSERT_EQ(still.back()[11], -999.0);
    for (double w : {0.02, 0.05, 0.1, 0.2, 0.6, 1.5}) {
        SCOPED_TRACE(testing::Message() << w << " rad/s");
        const double a = 0.002;
        const auto moved = drive("semi", 1500.0, [&](double t) { return a * std::sin(w * t); });
        std::vector<double> t, d;
        for (std::size_t k = 0; k < moved.size(); ++k) {
            t.push_back(k * kDt);
            d.push_back(moved[k][1] - still[k][1]);
            ASSERT_GT(moved[k][10], still[k][8]) << "the command fell to the minimum pitch at " << t.back();
        }
        const cplx H = -kFlKp * notch(w, kNotch, kNotchNum, kNotchDen) * low_pass2(w, kFlLow, kFlLowDamping) *
                       high_pass1(w, kFlHigh) * low_pass2(w, kActuator, kActuatorDamping);
        const cplx got = harmonic(t, d, w, index_at(t, 900.0)) / a, want = cplx(0.0, -1.0) * H;
        EXPECT_NEAR(std::abs(got), std::abs(want), 3e-3 * std::abs(want));
        EXPECT_NEAR(std::arg(got / want), 0.0, 3e-3);
        if (w <= 0.05) {
            // got = -i G with G = pitch per rate (y = Im(G a e^{iwt})): in phase when arg G ~ 0.
            const cplx G = got * cplx(0.0, 1.0);
            EXPECT_GT(G.real(), 0.0);
            EXPECT_LT(std::abs(std::arg(G)), M_PI / 6.0);
        }
    }
}

// The two sets' interfaces and a bad set.
TEST(Iea15mwController, ParameterSetsByInitString) {
    ASSERT_TRUE(loaded()) << "no controller library at " << kLibrary;
    const Controller& c = controller();
    EXPECT_NE(c.start("semi").find("semi-submersible"), std::string::npos);
    EXPECT_NE(c.start("monopile").find("monopile"), std::string::npos);
    // The monopile's pitch does not see the nacelle's rate, and it writes 9 values.
    const auto rocked = drive("monopile", 60.0, [](double t) { return 0.01 * std::sin(0.2 * t); });
    const auto calm = drive(nullptr, 60.0, [](double) { return 0.0; });
    for (std::size_t k = 0; k < calm.size(); ++k) {
        ASSERT_EQ(rocked[k][1], calm[k][1]);
        ASSERT_EQ(rocked[k][9], -999.0);
    }
    const auto semi = drive("semi", 1.0, [](double) { return 0.0; });
    EXPECT_NE(semi.back()[10], -999.0);
    EXPECT_EQ(semi.back()[11], -999.0);
    // An unknown set: an error in the reply, NaN from every call; the next init is the monopile's.
    const std::string reply = c.start("spar");
    EXPECT_EQ(reply.rfind("*** ERROR ***", 0), 0u) << reply;
    const auto bad = drive("spar", 1.0, [](double) { return 0.0; });
    for (int k = 0; k < 9; ++k) EXPECT_TRUE(std::isnan(bad.back()[static_cast<std::size_t>(k)])) << k;
    const auto after = drive(nullptr, 1.0, [](double) { return 0.0; });
    EXPECT_TRUE(std::isfinite(after.back()[1]));
    EXPECT_EQ(after.back()[9], -999.0);
}
