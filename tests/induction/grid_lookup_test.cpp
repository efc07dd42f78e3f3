// Grid cells as the output sensors pick them.
#include <gtest/gtest.h>

#include "induction/grid_lookup.hpp"

using namespace ardvane::induction;

// 16 sectors: an azimuth falls in the sector that starts at or below it; a negative azimuth
// counts from 360 degrees; 360 degrees itself is a hair short of a turn.
TEST(GridLookup, Sectors) {
    struct Case {
        double degrees;
        int sector;
    };
    for (const Case& c : {Case{100, 5}, Case{-90, 13}, Case{0, 1}, Case{360, 16}, Case{180, 8}, Case{-180, 9},
                          Case{22.4, 1}, Case{22.6, 2}, Case{720 + 100, 5}}) {
        EXPECT_EQ(grid_sector(16, c.degrees), c.sector) << c.degrees;
    }
    EXPECT_NEAR(grid_sector_start_degrees(16, 5), 90.0, 1e-5);
    EXPECT_EQ(grid_sector(1, 270), 1);
}

// Radial points just inside a radius: on a point the one below, 0 the first, at or beyond the
// last point none; the number of sections of blade 1 caps it.
TEST(GridLookup, RadialPoints) {
    bem_induction_type bem;
    bem.NRAD = 5;
    bem.RADIUS_ND = {0.1, 0.3, 0.5, 0.7, 0.9};
    struct Case {
        double r_nd;
        int limit, point;
    };
    for (const Case& c : {Case{0.5, 5, 2}, Case{0.0, 5, 1}, Case{0.1, 5, 1}, Case{0.55, 5, 3}, Case{0.89, 5, 4},
                          Case{0.89, 3, 3}, Case{0.9, 5, 0}, Case{1.0, 5, 0}}) {
        EXPECT_EQ(grid_radial_point(bem, c.r_nd, c.limit), c.point) << c.r_nd;
    }
}

// Whole-grid lists number the radial points fastest.
TEST(GridLookup, ChannelNumbering) {
    const grid_cell c13 = grid_channel_cell(13, 10);
    EXPECT_EQ(c13.sector, 2);
    EXPECT_EQ(c13.radial, 3);
    const grid_cell last = grid_channel_cell(16 * 10, 10), beyond = grid_channel_cell(16 * 10 + 1, 10);
    EXPECT_EQ(last.sector, 16);
    EXPECT_EQ(last.radial, 10);
    EXPECT_EQ(beyond.sector, 17);
    EXPECT_EQ(beyond.radial, 1);
}
