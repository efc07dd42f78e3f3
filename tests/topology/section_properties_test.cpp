// Element values sampled from a beam-section table along a centre line, and damping
// coefficients from a distributed table.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/command_file_fixture.hpp"
#include "topology/section_properties.hpp"

using namespace ardvane;
using namespace ardvane::topology;
namespace sec = ardvane::beam::sec;

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

c2def_input_type straight_z(double length, double twist_deg = 0.0) {
    c2def_input_type c;
    c.SEC = {{0, 0, 0, 0, true}, {0, 0, length, twist_deg * kDeg, true}};
    c.NSEC = 2;
    c.complete = true;
    return c;
}

// Stations at the given scaled z; `fill` sets the other columns of each.
template <class F>
timoschenko_input_type table(std::initializer_list<double> zs, F fill) {
    timoschenko_input_type t;
    for (double z : zs) {
        station_type row{};
        row[0] = z;
        fill(row, z);
        t.ROW.push_back(row);
    }
    t.NSEC = static_cast<int>(t.ROW.size());
    t.ZMAX = 1.0;
    return t;
}

void constant_section(station_type& r, double) {
    for (int c = 2; c <= 16; ++c) r[c - 1] = 10.0 * c;  // distinct values per column
    for (int c = 20; c <= 40; ++c) r[c - 1] = c;
}

}  // namespace

TEST(SectionProperties, ConstantTableGivesItsValuesWhateverTheBoundaries) {
    auto line = straight_z(10.0);
    const auto t = table({0.0, 0.37, 1.0}, constant_section);
    for (auto [s1, s2] : {std::pair{0.0, 0.1}, {0.3, 0.45}, {0.9, 1.0}}) {
        beam::beam_element_type e;
        GET_TIMOSCHENKO_DATA_SECTION(t, line, s1, s2, Vec3(0, 0, 1.0), e);
        const auto& x = e.SECTION;
        EXPECT_NEAR(x[sec::M], 20.0, 1e-9);
        EXPECT_NEAR(x[sec::X_CG], 30.0, 1e-9);
        EXPECT_NEAR(x[sec::RI_Y], 60.0, 1e-9);  // ri_y is station column 6
        EXPECT_NEAR(x[sec::RI_X], 50.0, 1e-9);
        EXPECT_NEAR(x[sec::EMOD], 90.0, 1e-9);
        EXPECT_NEAR(x[sec::AREA], 160.0, 1e-9);
        for (int k = 0; k < 21; ++k) EXPECT_NEAR(x[sec::FPM_K + k], 20.0 + k, 1e-9);
        EXPECT_EQ(x[sec::FPM_FLAG], 0.0);
        EXPECT_NEAR(e.LENGTH, 10.0 * (s2 - s1), 1e-12);
        EXPECT_LT((e.POS1 - Vec3(0, 0, 10.0 * s1 - 1.0)).norm(), 1e-12);
        EXPECT_LT((e.AXES - Mat3::Identity()).norm(), 1e-12);
    }
}

TEST(SectionProperties, MassPerLengthIsWeightedByDistanceFromTheOrigin) {
    // m(z) = 100 + 20 z on a 10 m line along z: M Le z_mid = integral of m z dz.
    auto line = straight_z(10.0);
    const auto t = table({0.0, 1.0}, [](station_type& r, double z) { r[1] = 100.0 + 200.0 * z; });
    beam::beam_element_type e;
    GET_TIMOSCHENKO_DATA_SECTION(t, line, 0.2, 0.6, Vec3::Zero(), e);
    auto F = [](double z) { return 50.0 * z * z + 20.0 / 3.0 * z * z * z; };
    const double weighted = (F(6.0) - F(2.0)) / (4.0 * 4.0);
    EXPECT_NEAR(e.SECTION[sec::M], weighted, 1e-3);
    EXPECT_GT(e.SECTION[sec::M], 100.0 + 20.0 * 4.0 + 1.0);  // above the plain mean 180
}

TEST(SectionProperties, PitchTwistAndElasticCentre) {
    // Structural pitch 10 deg plus a centre-line twist growing 0..20 deg: theta is the sum of
    // the means over the element.
    auto line = straight_z(10.0, 20.0);
    const auto t = table({0.0, 1.0}, [](station_type& r, double) {
        r[16] = 10.0 * kDeg;
        r[17] = 0.2;  // elastic centre x
        r[18] = -0.1;
    });
    beam::beam_element_type e;
    GET_TIMOSCHENKO_DATA_SECTION(t, line, 0.0, 0.5, Vec3::Zero(), e);
    const double theta = 10.0 * kDeg + 5.0 * kDeg;
    EXPECT_NEAR(e.SECTION[sec::STRC_P], theta, 1e-12);
    EXPECT_NEAR(e.SECTION[sec::XSC], -0.2, 1e-12);  // shear centre 0 relative to the elastic centre
    EXPECT_NEAR(e.SECTION[sec::YSC], 0.1, 1e-12);
    // Element z along the chord (tilted slightly by the turning elastic centre), x turned
    // by theta about it.
    EXPECT_LT((e.AXES.col(2) - e.CHORD.normalized()).norm(), 1e-12);
    EXPECT_GT(e.AXES.col(0).dot(Vec3(std::cos(theta), std::sin(theta), 0)), 1.0 - 1e-4);
    // The element runs along the elastic axis: at s = 0 the section frame is untwisted, at
    // s = 0.5 turned by 10 deg.
    const Vec3 P1(0.2, -0.1, 0.0);
    const double t2 = 10.0 * kDeg;
    const Vec3 P2 = Vec3(0, 0, 5) + 0.2 * Vec3(std::cos(t2), std::sin(t2), 0) - 0.1 * Vec3(-std::sin(t2), std::cos(t2), 0);
    EXPECT_LT((e.POS1 - P1).norm(), 1e-12);
    EXPECT_LT((e.CHORD - (P2 - P1)).norm(), 1e-12);
}

TEST(SectionProperties, DampingCoefficients) {
    ardvane::testing::CapturedMessages messages;
    mainbody_type mb;
    mb.DAMPING = {1, 2, 3, 4, 5, 6};
    mb.RR = {0.0, 0.5, 1.0};
    beam::section_type x{};
    GET_DAMPING_DATA_SECTION(mb, 1, x);
    EXPECT_EQ(beam::damping_coefficients(x), (Vec6() << 1, 4, 2, 5, 3, 6).finished());

    // Table rows at 0, 0.5, 1: each element takes the mean of its two end rows.
    mb.DAMPING_INPUT = std::make_shared<damping_input_type>();
    mb.DAMPING_INPUT->NSEC = 3;
    mb.DAMPING_INPUT->SEC = {{0.0, 1, 10, 100}, {0.5, 3, 30, 300}, {1.0, 7, 70, 700}};
    GET_DAMPING_DATA_SECTION(mb, 1, x);
    EXPECT_EQ(beam::damping_coefficients(x), (Vec6() << 0, 2, 0, 20, 0, 200).finished());
    GET_DAMPING_DATA_SECTION(mb, 2, x);
    EXPECT_EQ(beam::damping_coefficients(x), (Vec6() << 0, 5, 0, 50, 0, 500).finished());

    // Rows that do not fall on element ends: a table linear from 0 to 1 gives each of four
    // equal elements the mean of that line over the element.
    mb.RR = {0.0, 0.25, 0.5, 0.75, 1.0};
    mb.DAMPING_INPUT->SEC = {{0.0, 0, 0, 0}, {1.0, 10, 20, 30}};
    mb.DAMPING_INPUT->NSEC = 2;
    for (int k = 1; k <= 4; ++k) {
        GET_DAMPING_DATA_SECTION(mb, k, x);
        const double mid = (mb.RR[k - 1] + mb.RR[k]) / 2;
        const Vec6 expected = (Vec6() << 0, 10 * mid, 0, 20 * mid, 0, 30 * mid).finished();
        EXPECT_LT((beam::damping_coefficients(x) - expected).norm(), 1e-12) << "element " << k;
    }
    mb.RR = {0.0, 0.5, 1.0};

    // A table starting at 0.2: the first element only covers 0.2..0.5 of its length.
    mb.DAMPING_INPUT->SEC = {{0.2, 2, 2, 2}, {1.0, 2, 2, 2}};
    mb.DAMPING_INPUT->NSEC = 2;
    GET_DAMPING_DATA_SECTION(mb, 1, x);
    EXPECT_NEAR(x[sec::DAMP + 1], 2.0 * 0.3 / 0.5, 1e-12);

    // One row: every element gets its values.
    mb.DAMPING_INPUT->SEC = {{0.0, 4, 5, 6}};
    mb.DAMPING_INPUT->NSEC = 1;
    GET_DAMPING_DATA_SECTION(mb, 1, x);
    GET_DAMPING_DATA_SECTION(mb, 2, x);
    EXPECT_EQ(beam::damping_coefficients(x), (Vec6() << 0, 4, 0, 5, 0, 6).finished());

    // The plain model removes shear-centre offsets above 1e-8, with a warning each.
    mb.DAMPING_CODE = "ray";
    x[sec::XSC] = 0.1;
    x[sec::YSC] = 1e-9;
    GET_DAMPING_DATA_SECTION(mb, 1, x);
    EXPECT_EQ(x[sec::XSC], 0.0);
    EXPECT_EQ(x[sec::YSC], 1e-9);
    EXPECT_EQ(messages.lines, (std::vector<std::string>{
                                  "*** WARNING *** Shear center x location not in elastic center, set to zero internally!",
                                  "                To avoid this limitation use DAMPING_POSDEF instead!"}));
    messages.lines.clear();
    x[sec::XSC] = 1e-9;
    x[sec::YSC] = -0.3;
    GET_DAMPING_DATA_SECTION(mb, 1, x);
    EXPECT_EQ(x[sec::XSC], 1e-9);
    EXPECT_EQ(x[sec::YSC], 0.0);
    EXPECT_EQ(messages.lines, (std::vector<std::string>{
                                  "*** WARNING *** Shear center y location not in elastic center, set to zero internally!",
                                  "                To avoid this limitation use DAMPING_POSDEF instead!"}));
    // The other damping models keep the offsets.
    messages.lines.clear();
    mb.DAMPING_CODE = "pos";
    x[sec::XSC] = 0.1;
    x[sec::YSC] = -0.3;
    GET_DAMPING_DATA_SECTION(mb, 1, x);
    EXPECT_EQ(x[sec::XSC], 0.1);
    EXPECT_EQ(x[sec::YSC], -0.3);
    EXPECT_TRUE(messages.lines.empty());
}
