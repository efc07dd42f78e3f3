#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "wind/wind_tools.hpp"

using namespace ardvane;
using namespace ardvane::wind;

TEST(WindTools, IndexWrappingAndSampleStatistics) {
    struct Case {
        int i, lo, hi, expected;
    };
    for (const Case& c : {Case{0, 1, 8, 8}, Case{9, 1, 8, 1}, Case{1, 1, 8, 1}, Case{8, 1, 8, 8},
                          Case{-7, 1, 8, 1}, Case{-8, 1, 8, 8}, Case{17, 1, 8, 1}}) {
        EXPECT_EQ(MODULUS_R_INT(c.i, c.lo, c.hi), c.expected) << c.i;
    }

    const std::vector<double> x{1, 2, 3, 4};
    double mean = 0, var = 0, sd = 0;
    MEANVARSTDEV(x, mean, var, sd);
    EXPECT_DOUBLE_EQ(mean, 2.5);
    EXPECT_DOUBLE_EQ(var, 5.0 / 3.0);
    EXPECT_DOUBLE_EQ(sd, std::sqrt(5.0 / 3.0));
    const std::vector<float> xf{1, 2, 3, 4};
    float mf = 0, vf = 0, sf = 0;
    MEANVARSTDEV4(xf, mf, vf, sf);
    EXPECT_EQ(mf, 2.5f);
    EXPECT_FLOAT_EQ(vf, 5.0f / 3.0f);
    EXPECT_FLOAT_EQ(sf, std::sqrt(5.0f / 3.0f));
}

TEST(WindTools, LinearAndBilinearInterpolationExtrapolate) {
    EXPECT_DOUBLE_EQ(INTPOL(1.5, 1.0, 2.0, 10.0, 20.0), 15.0);
    EXPECT_DOUBLE_EQ(INTPOL(3.0, 1.0, 2.0, 10.0, 20.0), 30.0);
    EXPECT_FLOAT_EQ(INTPOL4(0.0f, 1.0f, 2.0f, 10.0f, 20.0f), 0.0f);

    // Corners (y, z) = (0, 0), (2, 0), (2, 4), (0, 4) hold 1, 2, 4, 3: f = 1 + y/2 + z/2.
    const float f_ll = 1, f_hl = 2, f_hh = 4, f_lh = 3;
    for (float y : {0.0f, 2.0f, 1.0f, -2.0f, 3.0f}) {
        for (float z : {0.0f, 4.0f, 2.0f, 6.0f}) {
            const float expected = 1.0f + y / 2.0f + z / 2.0f;
            EXPECT_FLOAT_EQ(INTPOL4_AREA(y, z, 0, 0, 2, 4, f_ll, f_hl, f_hh, f_lh), expected) << y << " " << z;
            EXPECT_FLOAT_EQ(INTPOL84_AREA(y, z, 0, 0, 2, 4, f_ll, f_hl, f_hh, f_lh), expected) << y << " " << z;
        }
    }
}

TEST(WindTools, TrilinearCellGivesCornersAtCornersAndTheirMeanAtTheCentre) {
    // Corner order: (x, y, z) = lll, llh, lhh, lhl, hll, hlh, hhh, hhl.
    const float f[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int corner[8][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0},
                              {1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}};
    const float lo[3] = {10, -5, 2}, d[3] = {2, 4, 0.5f};
    for (int c = 0; c < 8; ++c) {
        const float x = lo[0] + corner[c][0] * d[0];
        const float y = lo[1] + corner[c][1] * d[1];
        const float z = lo[2] + corner[c][2] * d[2];
        EXPECT_FLOAT_EQ(INTPOL_VOL_CART(x, y, z, lo[0], lo[1], lo[2], d[0], d[1], d[2], f), f[c]) << c;
    }
    EXPECT_FLOAT_EQ(INTPOL_VOL_CART(11, -3, 2.25f, lo[0], lo[1], lo[2], d[0], d[1], d[2], f), 4.5f);
    // Linear in each direction: a quarter of the way along x.
    const float g[8] = {0, 0, 0, 0, 4, 4, 4, 4};
    EXPECT_FLOAT_EQ(INTPOL_VOL_CART(10.5f, -3, 2.25f, lo[0], lo[1], lo[2], d[0], d[1], d[2], g), 1.0f);
}

TEST(WindTools, CylindricalCellAcrossTheSeamEqualsTheCellTurnedBackByPi) {
    const float f[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float pi = 3.1415927f;
    // A cell from 6.0 to 6.6 rad (past 2 pi) and a point at 6.4 rad.
    float th = 6.4f, th_lo = 6.0f;
    const float across = INTPOL_VOL_POL(0.3f, th, 1.5f, 0.0f, th_lo, 1.0f, 1.0f, 0.6f, 1.0f, f);
    EXPECT_FLOAT_EQ(th_lo, 6.0f - pi);  // the cell and the point are turned in place
    EXPECT_FLOAT_EQ(th, 6.4f - pi);
    float th2 = 6.4f - pi, th2_lo = 6.0f - pi;
    const float turned = INTPOL_VOL_POL(0.3f, th2, 1.5f, 0.0f, th2_lo, 1.0f, 1.0f, 0.6f, 1.0f, f);
    EXPECT_FLOAT_EQ(across, turned);
    // Radial weight by area: halfway in r^2 between r = 1 and 2 is r = sqrt(2.5).
    const float h[8] = {0, 1, 1, 0, 0, 1, 1, 0};  // 0 on the inner, 1 on the outer radius
    float a = 1.0f, a_lo = 0.5f;
    EXPECT_FLOAT_EQ(INTPOL_VOL_POL(0.5f, a, std::sqrt(2.5f), 0.0f, a_lo, 1.0f, 1.0f, 1.0f, 1.0f, h), 0.5f);
}

TEST(WindTools, CrossProduct) {
    const Vec3 c = CROSS(Vec3(1, 0, 0), Vec3(0, 1, 0));
    EXPECT_EQ(c, Vec3(0, 0, 1));
    const Vec3 a(1, 2, 3), b(-2, 0.5, 4);
    EXPECT_NEAR(CROSS(a, b).dot(a), 0.0, 1e-12);
    EXPECT_NEAR(CROSS(a, b).dot(b), 0.0, 1e-12);
}
