// Element from a fully populated section stiffness matrix, against beam theory and the
// isotropic element.
#include <gtest/gtest.h>

#include "beam/fpm_timoshenko.hpp"
#include "beam/mbe_timoshenko.hpp"
#include "beam/timoshenko.hpp"
#include "beam_fixtures.hpp"
#include "core/stop.hpp"

#include <cmath>

using namespace ardvane;
using namespace ardvane::beam;
using ardvane::beam::testing::make_section;
using ardvane::beam::testing::Props;
using ardvane::beam::testing::rigid_modes;

namespace {

// Writes a symmetric 6x6 section stiffness into the section data, 21 terms row by row.
void put_ksec(section_type& s, const Mat6& k) {
    int t = sec::FPM_K;
    for (int i = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j) s[t++] = k(i, j);
    s[sec::FPM_FLAG] = 1.0;
}

Mat6 diagonal_ksec(const Props& p) {
    Vec6 d;
    d << p.kx * p.G * p.A, p.ky * p.G * p.A, p.E * p.A, p.E * p.Ix, p.E * p.Iy, p.G * p.K;
    return d.asDiagonal();
}

// A positive definite section matrix with all terms coupled.
Mat6 coupled_ksec() {
    Mat6 k = diagonal_ksec(Props{});
    Mat6 c;
    c << 0, 0.2, 0.1, -0.05, 0.3, 0.1,  //
        0, 0, -0.15, 0.2, 0.05, -0.2,   //
        0, 0, 0, 0.25, -0.1, 0.15,      //
        0, 0, 0, 0, 0.1, -0.05,         //
        0, 0, 0, 0, 0, 0.2,             //
        0, 0, 0, 0, 0, 0;
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j) {
            k(i, j) = c(i, j) * std::sqrt(k(i, i) * k(j, j));
            k(j, i) = k(i, j);
        }
    return k;
}

fpm_element_type build(const Mat6& ksec, double L) {
    section_type s{};
    put_ksec(s, ksec);
    fpm_element_type fpm;
    NBE_NITIALISE(s, L, fpm, "Beam element 1");
    FPM_TIMOSHENKO_CREATE(fpm);
    return fpm;
}

}  // namespace

TEST(FpmBasis, PowersAndDerivatives) {
    double F[NPOL], DF[NPOL];
    GET_INTFUNC(2.0, F, DF);
    const double f[6] = {1, 2, 4, 8, 16, 32}, df[6] = {0, 1, 4, 12, 32, 80};
    for (int k = 0; k < NPOL; ++k) {
        EXPECT_EQ(F[k], f[k]);
        EXPECT_EQ(DF[k], df[k]);
    }
    GET_INTFUNC(0.0, F, DF);
    EXPECT_EQ(F[0], 1.0);
    EXPECT_EQ(DF[1], 1.0);
    for (int k = 2; k < NPOL; ++k) EXPECT_EQ(DF[k], 0.0);
    // strain matrix at s = 0: the rotation couplings and the linear terms' derivatives
    MatFpmB B;
    GET_B_MATRIX_DIFF(0.0, B);
    EXPECT_EQ(B(0, 4), -1.0);
    EXPECT_EQ(B(1, 3), 1.0);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(B(r, 6 + r), 1.0);
    EXPECT_EQ(B.cwiseAbs().sum(), 8.0);
}

TEST(FpmElement, SectionMatrixFromUpperTriangle) {
    section_type s{};
    Mat6 k = Mat6::Identity();
    k(0, 0) = 4.0;
    k(0, 1) = k(1, 0) = 0.5;
    put_ksec(s, k);
    EXPECT_EQ(s[sec::FPM_K + 1], 0.5);
    fpm_element_type fpm;
    NBE_NITIALISE(s, 1.0, fpm);
    EXPECT_EQ(fpm.KSEC(0, 0), 4.0);
    EXPECT_EQ(fpm.KSEC(0, 1), 0.5);
    EXPECT_EQ(fpm.KSEC(1, 0), 0.5);
    EXPECT_EQ(fpm.MSEC.norm(), 0.0);
    FPM_TIMOSHENKO_CREATE(fpm);
    EXPECT_EQ(fpm.MFPM.norm(), 0.0);
}

// An uncoupled section gives the classic two-node Timoshenko stiffness, and the polynomial
// fields of the nodal values are the classic shape functions.
TEST(FpmElement, DiagonalSectionEqualsIsotropicElement) {
    const Props p;
    const double L = 1.3;
    const fpm_element_type fpm = build(diagonal_ksec(p), L);
    section_type s = make_section(p);
    Mat12 K;
    ELSTIF_SYM(s, L, K);
    EXPECT_LT((fpm.KFPM - K).norm(), 1e-9 * K.norm());
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) EXPECT_EQ(fpm.KFPM(i, j), fpm.KFPM(j, i));
    Mat6x12 nf, nc;
    for (double x : {0.0, 0.4, 0.9, L}) {
        GETSHAPEFUNCTION(x, fpm, nf);
        GETSHAPEFUNCTION_ORI(x, s, L, nc);
        EXPECT_LT((nf - nc).norm(), 1e-9) << x;
    }
}

TEST(FpmElement, NodesReproducedAndRigidModesStrainFree) {
    const double L = 2.2;
    const fpm_element_type fpm = build(coupled_ksec(), L);
    Mat6x12 N;
    GETSHAPEFUNCTION(0.0, fpm, N);
    Mat6x12 expect = Mat6x12::Zero();
    expect.leftCols<6>().setIdentity();
    EXPECT_LT((N - expect).norm(), 1e-12);
    GETSHAPEFUNCTION(L, fpm, N);
    expect.setZero();
    expect.rightCols<6>().setIdentity();
    EXPECT_LT((N - expect).norm(), 1e-12);

    const double scale = fpm.KFPM.norm();
    for (const Vec12& q : rigid_modes(L)) {
        EXPECT_LT((fpm.KFPM * q).norm(), 1e-9 * scale);
        EXPECT_LT((fpm.D * (fpm.NALPHA * q)).norm(), 1e-9 * scale);
    }
}

// Tip loads on a clamped element with a fully coupled section: the section forces are known
// from statics (constant force, linear moment), the strains follow from the section
// flexibility, and integrating them gives the exact tip displacement and rotation, which the
// element (polynomial fields of degree 5) reproduces.
TEST(FpmElement, CoupledCantileverMatchesStatics) {
    const double L = 1.8;
    const Mat6 ksec = coupled_ksec();
    const fpm_element_type fpm = build(ksec, L);
    const Vec3 F(3.0e4, -2.0e4, 5.0e4), Mt(1.0e3, -4.0e3, 2.0e3);
    const Vec3 z = Vec3::UnitZ();
    // section resultants at x: force F, moment Mt + (L - x) z x F  ->  strains e = ksec^-1 s
    const Mat6 flex = ksec.inverse();
    Vec6 s0, s1;  // resultants at x = 0 and their rate d/dx
    s0.head<3>() = F;
    s0.tail<3>() = Mt + L * z.cross(F);
    s1.head<3>().setZero();
    s1.tail<3>() = -z.cross(F);
    const Vec6 e0 = flex * s0, e1 = flex * s1;
    const Vec3 g0 = e0.head<3>(), g1 = e1.head<3>(), k0 = e0.tail<3>(), k1 = e1.tail<3>();
    // theta' = kappa, u' = gamma - z x theta (gamma = u' + z x theta)
    const Vec3 theta_L = k0 * L + k1 * L * L / 2;
    const Vec3 u_L = g0 * L + g1 * L * L / 2 - z.cross(k0 * L * L / 2 + k1 * L * L * L / 6);
    Vec6 load;
    load.head<3>() = F;
    load.tail<3>() = Mt;
    const Mat6 k22 = fpm.KFPM.bottomRightCorner<6, 6>();
    const Vec6 q2 = k22.fullPivLu().solve(load);
    EXPECT_LT((q2.head<3>() - u_L).norm(), 1e-9 * u_L.norm());
    EXPECT_LT((q2.tail<3>() - theta_L).norm(), 1e-9 * theta_L.norm());
}

TEST(FpmElement, SingularDataStopsNamingTheElement) {
    section_type s{};
    put_ksec(s, coupled_ksec());
    fpm_element_type fpm;
    try {
        NBE_NITIALISE(s, 0.0, fpm, "Beam element 12");
        ADD_FAILURE() << "zero length accepted";
    } catch (const StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
        EXPECT_NE(stop.message.find("Beam element 12"), std::string::npos);
    }
    put_ksec(s, Mat6::Zero());
    EXPECT_THROW(NBE_NITIALISE(s, 1.0, fpm, "Beam element 12"), StopRun);
}

// The "pos" damping of a fully populated element: the isotropic fields of its section are zero,
// so the damping takes the stiffness products from the 6x6 matrix's diagonal; stiffness-
// proportional coefficients then give beta times the element stiffness.
TEST(FpmElement, PosdefDampingUsesTheSectionMatrix) {
    const Props p;
    const double L = 1.1, beta = 4.0e-3;
    section_type s{};
    put_ksec(s, diagonal_ksec(p));
    fpm_element_type fpm;
    NBE_NITIALISE(s, L, fpm);
    FPM_TIMOSHENKO_CREATE(fpm);
    Vec6 c;
    c << 0, beta, 0, beta, 0, beta;
    Mat12 C;
    MHH_DAMP(Mat12::Zero(), fpm.KFPM, c, C, s, L);
    EXPECT_TRUE(C.allFinite());
    EXPECT_LT((C - beta * fpm.KFPM).norm(), 1e-9 * beta * fpm.KFPM.norm());
}
