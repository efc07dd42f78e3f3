#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/output_records.hpp"
#include "wind/wind_actions.hpp"
#include "wind/wind_fixture.hpp"
#include "wind/wind_gust.hpp"

using namespace ardvane;
using namespace ardvane::wind;
using ardvane::testing::WindTest;

namespace {
constexpr double pi = 3.141592653589793;
constexpr double deg = pi / 180.0;
}  // namespace

class Gusts : public WindTest {
protected:
    // Constant mean wind U along +y, wind centre at the origin, and a gust.
    void gust(const char* type, double A, double angle_deg, double T0, double T, double U = 10.0) {
        mean_wind(U, SHEAR_CONSTANT, 0.0);
        wind().gust_type = type;
        wind().gust_values = {A, angle_deg * deg, T0, T};
        init();
    }
    // Along-wind speed at a global point at time t (the wind blows along +y).
    double u(double t, const Vec3& pos = Vec3::Zero()) {
        set_time(t);
        return at(pos)[1];
    }
    // Direction of the horizontal wind [deg], as the free_wind_hor sensor gives it.
    double direction(double t) {
        set_time(t);
        const Vec3 v = at(Vec3::Zero());
        return std::atan2(-v[0], v[1]) / deg;
    }
};

TEST_F(Gusts, OperatingGustDipsRisesAndTravelsWithTheWind) {
    gust("eog", 5.0, 0.0, 10.0, 10.5);
    EXPECT_NEAR(u(9.9), 10.0, 1e-6);
    EXPECT_NEAR(u(20.6), 10.0, 1e-6);
    // s = T/2: sin(3 pi/2) = -1 and 1 - cos(pi) = 2, so u rises by 0.37 * 5 * 2.
    EXPECT_NEAR(u(15.25), 13.7, 1e-5);
    // The dips: at s = T/6 the gust is -0.37 A (1 - cos(pi/3)) = -0.925 m/s.
    EXPECT_NEAR(u(10.0 + 10.5 / 6.0), 10.0 - 0.925, 1e-5);
    // 100 m downwind, at U = 10 m/s, the same gust arrives 10 s later.
    const Vec3 downwind(0, 100, 0);
    for (double t : {19.9, 25.25, 30.6, 21.75}) {
        EXPECT_NEAR(u(t, downwind), u(t - 10.0), 1e-5) << t;
    }
}

TEST_F(Gusts, DirectionChangeTurnsTheWindAndHoldsIt) {
    gust("edc", 0.0, 30.0, 10.0, 8.0);
    EXPECT_NEAR(direction(9.0), 0.0, 1e-9);
    EXPECT_NEAR(direction(14.0), 15.0, 1e-9);
    EXPECT_NEAR(direction(18.0), 30.0, 1e-9);
    EXPECT_NEAR(direction(100.0), 30.0, 1e-9);
    EXPECT_NEAR(at(Vec3::Zero()).norm(), 10.0, 1e-5);

    // "ecd": the same turn with the coherent gust on top.
    reset_wind_state();
    gust("ecd", 15.0, 30.0, 10.0, 8.0);
    EXPECT_NEAR(direction(14.0), 15.0, 1e-9);
    EXPECT_NEAR(at(Vec3::Zero()).norm(), 17.5, 1e-5);
}

TEST_F(Gusts, CoherentGustRaisesTheSpeedForEver) {
    gust("ecg", 15.0, 0.0, 10.0, 8.0);
    EXPECT_NEAR(u(10.0), 10.0, 1e-6);
    EXPECT_NEAR(u(14.0), 17.5, 1e-5);
    EXPECT_NEAR(u(18.0), 25.0, 1e-5);
    EXPECT_NEAR(u(1000.0), 25.0, 1e-5);
}

TEST_F(Gusts, WindShearGrowsWithTheDistanceFromTheCentreInItsDirection) {
    // Global z points down: 10 m below the centre is global z = +10.
    gust("ews", 0.1, 0.0, 10.0, 8.0);
    EXPECT_NEAR(u(14.0), 10.0, 1e-6);                    // at the centre: no change
    EXPECT_NEAR(u(14.0, Vec3(0, 0, 10)), 12.0, 1e-5);    // 10 m * 0.1 * 2
    EXPECT_NEAR(u(14.0, Vec3(0, 0, -10)), 8.0, 1e-5);
    EXPECT_NEAR(u(14.0, Vec3(10, 0, 0)), 10.0, 1e-5);    // lateral: cos 90 deg
    EXPECT_NEAR(u(19.0, Vec3(0, 0, 10)), 10.0, 1e-6);    // after the gust

    reset_wind_state();
    gust("ews", 0.1, 180.0, 10.0, 8.0);
    EXPECT_NEAR(u(14.0, Vec3(0, 0, -10)), 12.0, 1e-5);   // the maximum is now above
}

TEST_F(Gusts, GustsThatCannotBeEvaluatedAreReportedAndIgnored) {
    gust("ecg", 15.0, 0.0, 10.0, 0.0);
    EXPECT_TRUE(messages.has("*** ERROR *** The ecg gust is ignored: its duration is not above zero"));
    EXPECT_NEAR(u(10.0), 10.0, 1e-6);
    EXPECT_NEAR(u(11.0), 10.0, 1e-6);

    reset_wind_state();
    gust("eog", 5.0, 0.0, 10.0, 10.5, 0.0);
    EXPECT_TRUE(messages.has("*** ERROR *** The eog gust is ignored: the mean wind speed is not above zero"));
    EXPECT_EQ(wind().gust, GUST_NONE);

    // An unknown type word is no gust, without a message.
    messages.lines.clear();
    reset_wind_state();
    gust("abc", 5.0, 0.0, 10.0, 10.5);
    EXPECT_EQ(messages.count("gust"), 0);
}

TEST_F(Gusts, RampsScaleAndOffsetTheMeanSpeed) {
    const wind_ramp_type factor{"factor", RAMP_FACTOR, 100, 200, 0.5, 1.5};
    struct Case {
        double t, value;
    };
    for (const Case& c : {Case{99.9, 1.0}, Case{100, 0.5}, Case{150, 1.0}, Case{200, 1.5}, Case{1e6, 1.5}}) {
        EXPECT_DOUBLE_EQ(GETWINDRAMPFACTOR(factor, c.t), c.value) << c.t;
    }
    const wind_ramp_type absolute{"absolute", RAMP_ABSOLUTE, 100, 200, 0.5, 1.5};
    EXPECT_DOUBLE_EQ(GETWINDRAMPABSOLUTE(absolute, 99.9), 0.0);
    EXPECT_DOUBLE_EQ(GETWINDRAMPABSOLUTE(absolute, 150), 1.0);
    // A ramp with t0 = t1 jumps to f1.
    const wind_ramp_type jump{"factor", RAMP_FACTOR, 50, 50, 3, 2};
    EXPECT_DOUBLE_EQ(GETWINDRAMPFACTOR(jump, 49.99), 1.0);
    EXPECT_DOUBLE_EQ(GETWINDRAMPFACTOR(jump, 50), 2.0);

    // In the wind: two factor ramps multiply, an absolute one adds to U before the power law.
    mean_wind(8.0, SHEAR_POWERLAW, 0.2, Vec3(0, 0, -100));
    wind().WIND_RAMP = {factor, jump, {"absolute", RAMP_ABSOLUTE, 0, 10, 0, 3}};
    init();
    set_time(150.0);  // F = 1.0 * 2, A = 3
    const double q = 0.5;  // h = 50 m
    EXPECT_NEAR(at(Vec3(0, 0, -50))[1], (8.0 * 2.0 + 3.0) * std::pow(q, 0.2), 2e-5);
    // Ramp factor 0: the absolute ramp still passes through the profile.
    wind().WIND_RAMP[1] = {"factor", RAMP_FACTOR, 0, 0, 0, 0};
    EXPECT_NEAR(at(Vec3(0, 0, -50))[1], 3.0 * std::pow(q, 0.2), 2e-5);
}

// ---- Controller actions ---------------------------------------------------------------------

class WindActions : public WindTest {
protected:
    // Reads an action line as the controller input does.
    void declare(const std::string& line) {
        core::words_type w;
        core::GETWORDS2(line, w);
        core::masterfile_type mf;
        mf.filename = "ctrl.vrc";
        mf.line_number = 4;
        WIND_ACTION_INPUT(w, mf, actions_);
    }
    core::action_list_type actions_;
};

TEST_F(WindActions, SpeedAndDirectionOfTheController) {
    mean_wind(10.0, SHEAR_CONSTANT, 0.0);
    init();
    declare("wind windspeed_u");
    declare("wind winddir");
    declare("wind windspeed_u");  // a second declaration: both entries drive the value
    ASSERT_EQ(actions_.count(), 3);
    EXPECT_EQ(actions_.SENSOR[0].WORDS[1], "wind");
    EXPECT_EQ(actions_.SENSOR[1].WORDS[2], "winddir");
    // Declared values start at zero: the wind is unchanged.
    EXPECT_NEAR((at(Vec3(3, 4, 5)) - Vec3(0, 10, 0)).norm(), 0.0, 1e-9);

    WIND_ACTION_CALC(1, actions_, 2.0);
    EXPECT_NEAR((at(Vec3(3, 4, 5)) - Vec3(0, 12, 0)).norm(), 0.0, 1e-5);
    WIND_ACTION_CALC(3, actions_, 1.0);
    EXPECT_NEAR(at(Vec3::Zero())[1], 11.0, 1e-5);
    WIND_ACTION_CALC(2, actions_, pi / 2);  // from +y to -x
    EXPECT_NEAR((at(Vec3(3, 4, 5)) - Vec3(-11, 0, 0)).norm(), 0.0, 1e-5);
}

TEST_F(WindActions, SpeedIsAddedUnscaledToTheProfile) {
    mean_wind(8.0, SHEAR_POWERLAW, 0.14, Vec3(0, 0, -100));
    init();
    declare("wind windspeed_u");
    WIND_ACTION_CALC(1, actions_, 2.0);
    for (double h : {20.0, 50.0, 100.0, 180.0}) {
        EXPECT_NEAR(at(Vec3(0, 0, -h))[1], 2.0 + 8.0 * std::pow(h / 100.0, 0.14), 2e-5) << h;
    }
}

TEST_F(WindActions, UnknownWordsAreRefusedAndPrintvarPrints) {
    declare("wind gustiness");
    EXPECT_EQ(actions_.count(), 0);
    EXPECT_TRUE(messages.has("*** ERROR ***  in command line 4 Masterfile name: ctrl.vrc"));
    EXPECT_TRUE(messages.has("Action sensor neglected"));
    EXPECT_FALSE(wind().action_windspeed_declared);

    declare("wind printvar");
    ASSERT_EQ(actions_.count(), 1);
    WIND_ACTION_CALC(1, actions_, 2.5);
    ASSERT_EQ(messages.out.size(), 1u);
    EXPECT_EQ(messages.out[0].rfind("local_test_var =", 0), 0u);
    EXPECT_NE(messages.out[0].find("2.5"), std::string::npos);

    // Through the owner table, as a controller's output reaches it.
    const core::action_owner_type* owner = core::find_action_owner("wind");
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->input, &WIND_ACTION_INPUT);
}

TEST_F(Gusts, UniformWindIsNamedSoAndTheSameAtEveryPoint) {
    // Callers that sample many points at one time evaluate a uniform wind once: it must be the
    // same to the last bit wherever it is evaluated, and a wind that varies must not be named
    // uniform.
    struct Case {
        const char* gust_type;  // "" for none
        int shear;
        int turbulence;
        bool uniform;
    };
    const Case cases[] = {
        {"", SHEAR_CONSTANT, TURB_NONE, true},
        {"", SHEAR_NONE, TURB_NONE, true},
        {"ecg", SHEAR_CONSTANT, TURB_NONE, true},
        {"eog", SHEAR_CONSTANT, TURB_NONE, false},
        {"ews", SHEAR_CONSTANT, TURB_NONE, false},
        {"", SHEAR_POWERLAW, TURB_NONE, false},
        {"", SHEAR_LINEAR, TURB_NONE, false},
        {"", SHEAR_CONSTANT, TURB_VEXA, false},
    };
    const Vec3 points[] = {Vec3(0, 0, -90), Vec3(40, 7, -140), Vec3(-61, -3, -30)};
    for (const Case& c : cases) {
        reset_wind_state();
        mean_wind(11.4, c.shear, 0.2, Vec3(0, 0, -90));
        wind().gust_type = c.gust_type;
        wind().gust_values = {3.0, 20 * deg, 10.0, 10.5};
        init();
        wind().turb_format = c.turbulence;
        EXPECT_EQ(WIND_UNIFORM(), c.uniform) << c.gust_type << " shear " << c.shear << " turbulence " << c.turbulence;
        if (!c.uniform) continue;
        for (double t : {5.0, 13.0, 30.0}) {
            set_time(t);
            const Vec3 first = at(points[0]);
            for (const Vec3& p : points) EXPECT_EQ(at(p), first) << c.gust_type << " t " << t;
        }
    }
}
