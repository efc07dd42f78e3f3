// Timoshenko element stiffness and damping models, checked against beam theory.
#include <gtest/gtest.h>

#include "beam/timoshenko.hpp"
#include "beam_fixtures.hpp"

#include <cmath>

using namespace ardvane;
using namespace ardvane::beam;
using ardvane::beam::testing::make_section;
using ardvane::beam::testing::Props;
using ardvane::beam::testing::rigid_modes;

namespace {

// Node 1 clamped, a load on node 2 (6 entries): the 12 nodal coordinates of the static solution.
Vec12 cantilever(const Mat12& K, const Vec6& tip_load) {
    const Mat6 k22 = K.bottomRightCorner<6, 6>();
    Vec12 q = Vec12::Zero();
    q.tail<6>() = k22.fullPivLu().solve(tip_load);
    return q;
}

Vec6 unit_load(int dof, double value) {
    Vec6 f = Vec6::Zero();
    f(dof) = value;
    return f;
}

}  // namespace

TEST(TimoshenkoTables, PackedPositions) {
    INIT_STIFF_DAMP();
    EXPECT_EQ(POS12(3, 2), 14);
    EXPECT_EQ(POS12(2, 3), 14);
    EXPECT_EQ(POS12(2, 2), 13);
    EXPECT_EQ(POS12(3, 3), 24);
    EXPECT_EQ(POS12(6, 6), 51);
    EXPECT_EQ(POS12(12, 12), 78);
    // every packed position used exactly once by the upper triangle
    std::array<int, 79> seen{};
    for (int i = 1; i <= 12; ++i)
        for (int j = i; j <= 12; ++j) ++seen[POS12(i, j)];
    for (int p = 1; p <= 78; ++p) EXPECT_EQ(seen[p], 1) << p;
    // damping codes: torsion-torsion entries carry no stiffness code
    const auto& st = timoshenko_state();
    EXPECT_EQ(st.DAMP_STIFF_CODE[POS12(6, 6) - 1], 0);
    EXPECT_EQ(st.DAMP_STIFF_CODE[POS12(6, 12) - 1], 0);
    EXPECT_EQ(st.DAMP_STIFF_CODE[POS12(1, 6) - 1], 2);
    EXPECT_EQ(st.DAMP_STIFF_CODE[POS12(2, 12) - 1], 1);
    EXPECT_EQ(st.DAMP_STIFF_CODE[POS12(3, 9) - 1], 4);
    EXPECT_EQ(st.DAMP_STIFF_CODE[POS12(1, 2) - 1], 0);
    EXPECT_EQ(st.DAMP_MASS_CODE[POS12(6, 6) - 1], 3);
    EXPECT_EQ(st.DAMP_MASS_CODE[POS12(9, 9) - 1], 4);
    EXPECT_EQ(st.DAMP_MASS_CODE[POS12(1, 5) - 1], 0);
}

// One element clamped at node 1: Timoshenko cantilever deflections are exact for tip loads.
TEST(TimoshenkoStiffness, CantileverTipLoadsMatchBeamTheory) {
    const Props p;
    const double L = 1.7, P = 1.0e4, T = 3.0e3;
    Mat12 K;
    ELSTIF_SYM(make_section(p), L, K);

    // x-z plane: bending with Iy, shear with kx
    Vec12 q = cantilever(K, unit_load(0, P));
    EXPECT_NEAR(q(6), P * L * L * L / (3 * p.E * p.Iy) + P * L / (p.kx * p.G * p.A), 1e-12);
    EXPECT_NEAR(q(10), P * L * L / (2 * p.E * p.Iy), 1e-12);
    // y-z plane: bending with Ix, shear with ky; u_y' = -theta_x
    q = cantilever(K, unit_load(1, P));
    EXPECT_NEAR(q(7), P * L * L * L / (3 * p.E * p.Ix) + P * L / (p.ky * p.G * p.A), 1e-12);
    EXPECT_NEAR(q(9), -P * L * L / (2 * p.E * p.Ix), 1e-12);
    // axial and torsion
    q = cantilever(K, unit_load(2, P));
    EXPECT_NEAR(q(8), P * L / (p.E * p.A), 1e-15);
    q = cantilever(K, unit_load(5, T));
    EXPECT_NEAR(q(11), T * L / (p.G * p.K), 1e-12);
    // a tip moment about y: theta = M L / EI, u = M L^2 / (2 EI)
    q = cantilever(K, unit_load(4, T));
    EXPECT_NEAR(q(10), T * L / (p.E * p.Iy), 1e-12);
    EXPECT_NEAR(q(6), T * L * L / (2 * p.E * p.Iy), 1e-12);
}

TEST(TimoshenkoStiffness, EulerBernoulliLimitAsShearStiffnessGrows) {
    Props p;
    const double L = 2.0;
    const double eiy = p.E * p.Iy;
    double previous_error = 1e300;
    for (double kx : {1.0, 1e3, 1e6}) {
        p.kx = kx;
        Mat12 K;
        ELSTIF_SYM(make_section(p), L, K);
        const double err = std::abs(K(0, 0) - 12 * eiy / (L * L * L)) / (12 * eiy / (L * L * L)) +
                           std::abs(K(0, 4) - 6 * eiy / (L * L)) / (6 * eiy / (L * L)) +
                           std::abs(K(4, 4) - 4 * eiy / L) / (4 * eiy / L) +
                           std::abs(K(4, 10) - 2 * eiy / L) / (2 * eiy / L);
        EXPECT_LT(err, previous_error);
        previous_error = err;
    }
    EXPECT_LT(previous_error, 1e-4);
}

// Exact symmetry, rigid-body motions give no force, and the structural zeros are exact,
// with shear-centre offsets present.
TEST(TimoshenkoStiffness, SymmetricRigidModesFreeAndStructuralZeros) {
    Props p;
    p.xsc = 0.03;
    p.ysc = -0.02;
    const double L = 1.3;
    Mat12 K;
    ELSTIF_SYM(make_section(p), L, K);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) EXPECT_EQ(K(i, j), K(j, i));
    for (const Vec12& q : rigid_modes(L)) EXPECT_LT((K * q).norm(), 1e-6 * K.norm());
    // different planes and axial never couple
    for (auto [i, j] : {std::pair{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 5}, {3, 4}, {3, 5}, {3, 6},
                        {3, 7}, {3, 8}, {3, 10}, {3, 11}, {3, 12}, {1, 8}, {4, 5}, {5, 10}})
        EXPECT_EQ(K(i - 1, j - 1), 0.0) << i << "," << j;
    // packed and full storage agree
    Packed78 kp;
    ELSTIF(make_section(p), L, kp);
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j) EXPECT_EQ(kp[POS12(i, j) - 1], K(i - 1, j - 1));
}

// A shear-centre offset: a tip force through the shear centre bends without twisting, and a tip
// torque twists the section about the shear centre.
TEST(TimoshenkoStiffness, ShearCentreOffset) {
    Props p;
    p.xsc = 0.04;
    p.ysc = 0.025;
    const double L = 1.5, P = 2.0e4, T = 1.0e3;
    Mat12 K;
    ELSTIF_SYM(make_section(p), L, K);
    // force P along y at the shear centre = P along y and P*xsc about z at the elastic centre
    Vec6 f = Vec6::Zero();
    f(1) = P;
    f(5) = p.xsc * P;
    Vec12 q = cantilever(K, f);
    EXPECT_NEAR(q(11), 0.0, 1e-14);
    EXPECT_NEAR(q(7), P * L * L * L / (3 * p.E * p.Ix) + P * L / (p.ky * p.G * p.A), 1e-12);
    // force along x at the shear centre: moment -P*ysc about z
    f.setZero();
    f(0) = P;
    f(5) = -p.ysc * P;
    q = cantilever(K, f);
    EXPECT_NEAR(q(11), 0.0, 1e-14);
    EXPECT_NEAR(q(6), P * L * L * L / (3 * p.E * p.Iy) + P * L / (p.kx * p.G * p.A), 1e-12);
    // pure torque: twist T L / (G K) about the shear centre moves the elastic centre
    q = cantilever(K, unit_load(5, T));
    const double twist = T * L / (p.G * p.K);
    EXPECT_NEAR(q(11), twist, 1e-12);
    EXPECT_NEAR(q(6), p.ysc * twist, 1e-14);
    EXPECT_NEAR(q(7), -p.xsc * twist, 1e-14);
}

// ---------------------------------------------------------------------------------------------
// Damping models

namespace {

Mat12 test_mass() {
    // a symmetric matrix with distinct entries, standing in for an element mass
    Mat12 M;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) M(i, j) = 1.0 + 0.1 * (i + 1) * (j + 1) + (i == j ? 5.0 : 0.0);
    return M;
}

Vec6 coefs(double c1, double c2, double c3, double c4, double c5, double c6) {
    Vec6 c;
    c << c1, c2, c3, c4, c5, c6;
    return c;
}

}  // namespace

TEST(TimoshenkoDamping, ZeroCoefficientsGiveZeroDampingInEveryModel) {
    Props p;
    p.xsc = 0.01;
    const section_type s = make_section(p);
    Mat12 K, C;
    ELSTIF_SYM(s, 1.0, K);
    const Mat12 M = test_mass();
    const Vec6 c = Vec6::Zero();
    ELDAMP_SYM(c, M, K, C);
    EXPECT_EQ(C.norm(), 0.0);
    MHH_DAMP(M, K, c, C, s, 1.0);
    EXPECT_EQ(C.norm(), 0.0);
    CPAV_DAMP(M, K, c, C, s, 1.0);
    EXPECT_EQ(C.norm(), 0.0);
    STIFFDAMP(K, c, C);
    EXPECT_EQ(C.norm(), 0.0);
}

TEST(TimoshenkoDamping, RayleighPairIsChosenByTheRow) {
    Props p;
    p.ysc = 0.02;
    Mat12 K, C;
    ELSTIF_SYM(make_section(p), 1.2, K);
    const Mat12 M = test_mass();
    const Vec6 c = coefs(0.1, 0.2, 0.3, 0.4, 0.5, 0.6);
    ELDAMP_SYM(c, M, K, C);
    EXPECT_DOUBLE_EQ(C(0, 5), 0.3 * M(0, 5) + 0.4 * K(0, 5));   // row u_x: (c3, c4)
    EXPECT_DOUBLE_EQ(C(5, 6), 0.5 * M(5, 6) + 0.6 * K(5, 6));   // row theta_z: (c5, c6)
    EXPECT_DOUBLE_EQ(C(6, 5), C(5, 6));
    EXPECT_DOUBLE_EQ(C(1, 3), 0.1 * M(1, 3) + 0.2 * K(1, 3));   // row u_y: (c1, c2)
    EXPECT_DOUBLE_EQ(C(2, 8), 0.5 * M(2, 8) + 0.6 * K(2, 8));   // row u_z: (c5, c6)
    // a Rayleigh damping with one pair everywhere is alpha M + beta K
    ELDAMP_SYM(coefs(0.7, 0.01, 0.7, 0.01, 0.7, 0.01), M, K, C);
    EXPECT_LT((C - (0.7 * M + 0.01 * K)).norm(), 1e-12 * K.norm());
}

// "pos" with beta on the stiffness terms and no mass terms is beta times the stiffness.
TEST(TimoshenkoDamping, PosdefStiffnessProportional) {
    Props p;
    p.xsc = 0.03;
    p.ysc = -0.015;
    p.kx = 0.05;  // strong shear deformation, so both bending-and-shear terms matter
    const double L = 0.8, beta = 2.5e-3;
    const section_type s = make_section(p);
    Mat12 K, C;
    ELSTIF_SYM(s, L, K);
    MHH_DAMP(test_mass(), K, coefs(0, beta, 0, beta, 0, beta), C, s, L);
    EXPECT_LT((C - beta * K).norm(), 1e-13 * beta * K.norm());
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) EXPECT_EQ(C(i, j), C(j, i));

    // c2 alone: bending damping of the x-z plane, shear damping of the y-z plane
    MHH_DAMP(Mat12::Zero(), K, coefs(0, 1, 0, 0, 0, 0), C, s, L);
    const double ey = p.E * p.Iy / (p.kx * p.G * p.A * L * L);
    const double ex = p.E * p.Ix / (p.ky * p.G * p.A * L * L);
    EXPECT_NEAR(C(0, 0), 12 * p.E * p.Iy * (1 + 6 * ey) / (L * L * L * std::pow(1 + 12 * ey, 2)),
                1e-9 * C(0, 0));
    EXPECT_NEAR(C(1, 1), 72 * p.E * p.Ix * ex / (L * L * L * std::pow(1 + 12 * ex, 2)),
                1e-9 * C(1, 1));
}

TEST(TimoshenkoDamping, PosdefAndAnisoRootTermsAreDiagonalAndReal) {
    Props p;
    p.ysc = 0.02;
    const section_type s = make_section(p);
    Mat12 K, C;
    ELSTIF_SYM(s, 1.0, K);
    Mat12 M = test_mass();
    M(0, 0) = -M(0, 0);  // a negative diagonal product still gives a real root
    const Vec6 c = coefs(0.1, 0, 0.3, 0, 0.5, 0);
    MHH_DAMP(M, K, c, C, s, 1.0);
    EXPECT_DOUBLE_EQ(C(0, 0), 0.3 * std::sqrt(std::abs(M(0, 0) * K(0, 0))));  // u_x: c3
    EXPECT_DOUBLE_EQ(C(1, 1), 0.1 * std::sqrt(M(1, 1) * K(1, 1)));            // u_y: c1
    EXPECT_DOUBLE_EQ(C(2, 2), 0.2 * std::sqrt(M(2, 2) * K(2, 2)));            // u_z: (c1+c3)/2
    EXPECT_DOUBLE_EQ(C(5, 5), 0.5 * std::sqrt(M(5, 5) * K(5, 5)));            // theta_z: c5
    EXPECT_EQ(C(0, 4), 0.0);  // no off-diagonal root terms
    EXPECT_TRUE(C.allFinite());

    CPAV_DAMP(M, K, c, C, s, 1.0);
    EXPECT_DOUBLE_EQ(C(0, 0), 0.3 * std::sqrt(std::abs(M(0, 0) * K(0, 0))));
    EXPECT_EQ(C(0, 4), 0.0);
    EXPECT_TRUE(C.allFinite());
}

TEST(TimoshenkoDamping, AnisoScalesEachPlaneAndSharesTheTorsionBlock) {
    Props p;
    p.xsc = 0.02;
    p.ysc = 0.01;
    const section_type s = make_section(p);
    Mat12 K, C;
    ELSTIF_SYM(s, 1.0, K);
    const Mat12 M = test_mass();
    const Vec6 c = coefs(0.1, 0.02, 0.3, 0.04, 0.5, 0.06);
    CPAV_DAMP(M, K, c, C, s, 1.0);
    EXPECT_DOUBLE_EQ(C(0, 4), 0.04 * K(0, 4));           // x-z plane: c4
    EXPECT_DOUBLE_EQ(C(1, 3), 0.02 * K(1, 3));           // y-z plane: c2
    EXPECT_DOUBLE_EQ(C(2, 8), 0.03 * K(2, 8));           // axial: (c2 + c4)/2
    EXPECT_DOUBLE_EQ(C(0, 5), 0.04 * K(0, 5));           // x-z bending-torsion coupling
    EXPECT_DOUBLE_EQ(C(1, 11), 0.02 * K(1, 11));         // y-z bending-torsion coupling
    const double tc = 0.06 * (K(5, 5) - std::abs(K(0, 5) + K(1, 5))) + 0.04 * std::abs(K(0, 5)) +
                      0.02 * std::abs(K(1, 5)) + 0.5 * std::sqrt(std::abs(M(5, 5) * K(5, 5)));
    EXPECT_DOUBLE_EQ(C(5, 5), tc);
    EXPECT_EQ(C(11, 11), C(5, 5));
    EXPECT_EQ(C(5, 11), -C(5, 5));
    EXPECT_EQ(C(11, 5), -C(5, 5));
}

TEST(TimoshenkoDamping, StiffnessProportionalScalesRows) {
    Props p;
    p.xsc = 0.02;
    Mat12 K, C;
    ELSTIF_SYM(make_section(p), 1.0, K);
    const Vec6 c = coefs(1, 2, 3, 4, 5, 6);
    STIFFDAMP(K, c, C);
    const double row_factor[6] = {2, 1, 3, 4, 5, 6};  // u_x takes c2, u_y c1, ...
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) EXPECT_EQ(C(i, j), row_factor[i % 6] * K(i, j));
    EXPECT_NE(C(0, 4), C(4, 0));  // c2 != c5: not symmetric
    STIFFDAMP(K, coefs(0.01, 0.01, 0.01, 0.01, 0.01, 0.01), C);
    EXPECT_LT((C - 0.01 * K).norm(), 1e-15 * K.norm());
}
