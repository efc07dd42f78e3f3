// Sensors of the momentum induction state, on a grid filled by hand: 16 sectors by 4 radial
// points at r/R 0.2, 0.4, 0.6, 0.8 of a 20 m rotor, grid point (sector i, point j) holding
// CT = 100 i + j and a = i + j / 10.
#include <gtest/gtest.h>

#include <cmath>

#include "aero_output_fixture.hpp"

using namespace ardvane;
using ardvane::testing::Block;
using ardvane::testing::HandRotor;

namespace {

induction::bem_induction_type& fill_grid(HandRotor& hr) {
    hr.build({0, 120, 240}, 0.0, 0.0, 0.0, 1.0);
    hr.input->INDUCTION_METHOD = 1;
    hr.rotor->RADIUS = 20.0;
    hr.rotor->DYN_INDUC = std::make_unique<induction::induction_state_type>();
    auto& bem = *(hr.rotor->DYN_INDUC->BEM = std::make_unique<induction::bem_induction_type>());
    bem.NAZI = 16;
    bem.NRAD = 4;
    bem.RADIUS_ND = {0.2, 0.4, 0.6, 0.8};
    bem.AM_NORM = {1.5, 2.5, 3.5, 4.5};
    bem.VMEAN = 9.5;
    bem.GRID.resize(64);
    for (int i = 1; i <= 16; ++i)
        for (int j = 1; j <= 4; ++j) {
            auto& g = bem.point(i - 1, j - 1);
            g.CT = 100 * i + j;
            g.A = i + j / 10.0;
            g.INDUC_POLAR = Vec3(0, -(i + j), 0);
        }
    return bem;
}

}  // namespace

// A cell by radius and azimuth: the sector holding the azimuth, the radial point just inside the
// radius (on a point the one below); at or beyond the last point, or without induction, Empty.
TEST(AeroInductionSensors, GridSectors) {
    HandRotor hr;
    fill_grid(hr);
    Block b;
    b.add("aero induc_sector_ct 9 100");
    b.add("aero induc_sector_a 8 -90");
    b.add("aero induc_sector_ct 0 360");
    b.add("aero induc_sector_ct 16 0");
    const auto& ch = b.evaluate();
    ASSERT_EQ(ch.size(), 4u);
    EXPECT_EQ(ch[0].VALUE, 502.0);
    EXPECT_EQ(ch[0].DESCRIPTION, "CT in induction grid at azi  90.00 at radius   8.00");
    EXPECT_EQ(ch[0].NAME, "CT, azi   90.00 r   8.00");
    EXPECT_EQ(ch[0].UNIT, "-");
    EXPECT_EQ(ch[1].VALUE, 13.1);
    EXPECT_EQ(ch[1].NAME, "a_grid, azi  270.00 r   4.00");
    EXPECT_EQ(ch[2].VALUE, 1601.0);
    EXPECT_EQ(ch[3].NAME, " Empty");
    EXPECT_EQ(ch[3].VALUE, 0.0);

    hr.input->INDUCTION_METHOD = 0;
    aero_output::reset_aero_output_state();
    Block none;
    none.add("aero induc_sector_cq 9 100");
    none.add("aero induc_sector_am 9 100");
    for (const auto& c : none.evaluate()) EXPECT_EQ(c.NAME, " Empty");
}

// Whole-grid lists, radial point fastest; channels beyond the grid are Empty.
TEST(AeroInductionSensors, GridLists) {
    HandRotor hr;
    fill_grid(hr);
    Block b;
    b.add("aero grid_radius_nd 6");
    b.add("aero grid_all_ct 65");
    b.add("aero grid_all_induc_u 5");
    const auto& ch = b.evaluate();
    ASSERT_EQ(ch.size(), 76u);
    const double nd[] = {0.2, 0.4, 0.6, 0.8};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ch[k].VALUE, nd[k]);
    EXPECT_EQ(ch[0].DESCRIPTION, "Grid radius nd    1");
    EXPECT_EQ(ch[0].UNIT, "[r/R]");
    EXPECT_EQ(ch[4].NAME, " Empty");
    EXPECT_EQ(ch[5].NAME, " Empty");
    const auto& c6 = ch[6 + 5];  // 6th channel of grid_all_ct: sector 2, point 2
    EXPECT_EQ(c6.VALUE, 202.0);
    EXPECT_EQ(c6.DESCRIPTION, "Grid ct, azi   2 rad   2");
    EXPECT_EQ(c6.NAME, "Grid Ct");
    EXPECT_EQ(ch[6 + 63].VALUE, 1604.0);
    EXPECT_EQ(ch[6 + 64].NAME, " Empty");
    EXPECT_EQ(ch[71 + 4].VALUE, -3.0);  // sector 2, point 1
    EXPECT_EQ(ch[71 + 4].UNIT, "[m/s]");
}

// The free wind of a grid point w = (1, 2, 3): global components, or axial and tangential ones
// in the point's polar frame, here turned 30 degrees about the axial direction (global y).
TEST(AeroInductionSensors, GridWindSpeeds) {
    HandRotor hr;
    auto& bem = fill_grid(hr);
    const double c = std::cos(ardvane::testing::kPi / 6), s = std::sin(ardvane::testing::kPi / 6);
    Mat3 TGRP;  // rows: tangential, axial, radial directions in global components
    TGRP << c, 0, -s, 0, 1, 0, s, 0, c;
    bem.point(0, 0).WSP_GLOBAL = Vec3(1, 2, 3);
    bem.point(0, 0).TGRP = TGRP;
    Block b;
    b.add("aero grid_all_wsp 1 1");
    b.add("aero grid_all_wsp 1 2");
    const auto& ch = b.evaluate();
    ASSERT_EQ(ch.size(), 5u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(ch[k].VALUE, k + 1.0);
    EXPECT_EQ(ch[0].NAME, "Grid gl. WSP_x");
    EXPECT_EQ(ch[2].NAME, "Grid gl. WSP_z");
    EXPECT_EQ(ch[1].DESCRIPTION, "Grid wsp global wsp_y    , azi   1 rad   1");
    EXPECT_NEAR(ch[3].VALUE, 2.0, 1e-15);
    EXPECT_NEAR(ch[4].VALUE, c * 1 - s * 3, 1e-15);
    EXPECT_EQ(ch[3].NAME, "Grid pol. WSP_a");
    EXPECT_EQ(ch[4].NAME, "Grid pol. WSP_t");
}

// Normalisation speeds and the tip-speed ratio.
TEST(AeroInductionSensors, NormalisationSpeedsAndTipSpeedRatio) {
    HandRotor hr;
    fill_grid(hr);
    hr.rotor->TIP_SPEED_RATIO = 7.25;
    Block b;
    b.add("aero induc_a_norm");
    b.add("aero induc_am_norm 0");
    b.add("aero induc_am_norm 12");
    b.add("aero induc_am_norm 20");
    b.add("aero lambda");
    const auto& ch = b.evaluate();
    ASSERT_EQ(ch.size(), 5u);
    EXPECT_EQ(ch[0].VALUE, 9.5);
    EXPECT_EQ(ch[0].NAME, "a_norm");
    EXPECT_EQ(ch[1].VALUE, 1.5);
    EXPECT_EQ(ch[2].VALUE, 2.5);
    EXPECT_EQ(ch[2].DESCRIPTION, "Norm. wind speed used in induc. calc. at rad.   8.00");
    EXPECT_EQ(ch[3].NAME, " Empty");
    EXPECT_EQ(ch[3].UNIT, "m/s");
    EXPECT_EQ(ch[4].VALUE, 7.25);
    EXPECT_EQ(ch[4].NAME, "tip-speed");
    EXPECT_EQ(ch[4].UNIT, "[]");

    hr.rotor->DYN_INDUC->BEM.reset();
    aero_output::reset_aero_output_state();
    Block none;
    none.add("aero induc_a_norm");
    none.add("aero grid_all_wsp 2 1");
    const auto& e = none.evaluate();
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[0].NAME, " Empty");
    EXPECT_EQ(e[0].UNIT, "m/s");
    for (std::size_t k = 1; k < 7; ++k) EXPECT_EQ(e[k].NAME, " Empty");
}

// Vertical-axis model: disc l and azimuth position m rounded to the nearest integer; Empty under
// another induction method or outside the model's discs and positions.
TEST(AeroInductionSensors, VerticalAxisDiscs) {
    HandRotor hr;
    hr.build({0, 180}, 0.0, 0.0, 0.0, 1.0);
    hr.input->INDUCTION_METHOD = 3;
    hr.rotor->DYN_INDUC = std::make_unique<induction::induction_state_type>();
    auto& v = *(hr.rotor->DYN_INDUC->VAWT = std::make_unique<induction::vawt_induction_type>());
    v.NDISC = 3;
    v.NAZI = 12;
    v.RADIUS = {5.0, 6.5, 8.0};
    v.DISC.resize(3);
    for (int l = 1; l <= 3; ++l) {
        v.DISC[l - 1].GRID.resize(12);
        for (int m = 1; m <= 12; ++m) v.DISC[l - 1].GRID[m - 1].INDUC_DISC = {-(10.0 * l + m), 0.5 * m};
    }
    Block b;
    b.add("aero vawt_induc_x 1.5 5");
    b.add("aero vawt_induc_y 3 12");
    b.add("aero vawt_induc_x 2 0.49");
    b.add("aero vawt_induc_y 4 1");
    const auto& ch = b.evaluate();
    ASSERT_EQ(ch.size(), 4u);
    EXPECT_EQ(ch[0].VALUE, -25.0);
    EXPECT_EQ(ch[0].DESCRIPTION, "VAWT induc_x in grid at azi pos nr   5.00 at l   6.50");
    EXPECT_EQ(ch[0].NAME, "VAWT grid induc_x, azi  5 r  2");
    EXPECT_EQ(ch[1].VALUE, 6.0);
    EXPECT_EQ(ch[1].NAME, "VAWT grid induc_y, azi 12 r  3");
    EXPECT_EQ(ch[2].NAME, " Empty");
    EXPECT_EQ(ch[3].NAME, " Empty");

    hr.input->INDUCTION_METHOD = 1;
    aero_output::reset_aero_output_state();
    Block bem;
    bem.add("aero vawt_induc_x 1 1");
    EXPECT_EQ(bem.evaluate()[0].NAME, " Empty");
    EXPECT_EQ(bem.evaluate()[0].UNIT, "-");
}
