// Eigensolutions of reduced systems against single oscillators, the two-mass chain and the
// fixed-free chain of equal masses, and the modal mass and stiffness tables.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "eigen_fixture.hpp"
#include "platform/fortran_format.hpp"

using namespace eigen_test;
using cplx = std::complex<double>;
using eigen::MatXc;
using eigen::VecXc;

namespace {

eigen::modalsys_type reduced(const MatX& M, const MatX& C, const MatX& K) {
    eigen::modalsys_type sys;
    sys.NRED = static_cast<int>(M.rows());
    sys.M = M;
    sys.C = C;
    sys.K = K;
    return sys;
}

MatX one(double v) { return MatX::Constant(1, 1, v); }

// Fixed-free chain of n unit masses on unit springs.
MatX chain_stiffness(int n) {
    MatX K = MatX::Zero(n, n);
    for (int i = 0; i < n; ++i) {
        K(i, i) = i + 1 < n ? 2.0 : 1.0;
        if (i + 1 < n) K(i, i + 1) = K(i + 1, i) = -1.0;
    }
    return K;
}

// The first-order vector [lambda phi; phi] of a stored damped mode, of unit length with its
// largest component real.
void expect_first_order_vector(const eigen::modalsys_type& sys, int k) {
    const int n = sys.NRED;
    const VecXc y = sys.EVEC.col(k);
    EXPECT_NEAR(y.norm(), 1.0, 1e-12);
    EXPECT_LT((y.head(n) - sys.EVAL(k) * y.tail(n)).norm(), 1e-12);
    Eigen::Index imax = 0;
    y.cwiseAbs().maxCoeff(&imax);
    EXPECT_EQ(y(imax).imag(), 0.0);
    // (lambda^2 M + lambda C + K) phi = 0
    const cplx l = sys.EVAL(k);
    const MatXc D = (l * l) * sys.M.cast<cplx>() + l * sys.C.cast<cplx>() + sys.K.cast<cplx>();
    EXPECT_LT((D * y.tail(n)).norm(), 1e-10 * std::max(1.0, std::norm(l)));
}

}  // namespace

// One oscillator m = 2, k = 8 (omega = 2): undamped, lightly damped (c = 0.8: lambda =
// -c/2m -/+ i sqrt(k/m - c^2/4m^2)), overdamped (c = 10: lambda = -1 and -4), and no modes.
TEST(ModalsysSolve, SingleOscillator) {
    eigen::modalsys_type sys = reduced(one(2.0), one(0.0), one(8.0));
    eigen::MODALSYS_SOLVE(sys, false, 1);
    ASSERT_EQ(sys.EVAL.size(), 1);
    EXPECT_EQ(sys.EVAL(0), cplx(0.0, 2.0));
    EXPECT_EQ(sys.EVEC(0, 0), cplx(1.0, 0.0));

    sys.C = one(0.8);
    eigen::MODALSYS_SOLVE(sys, true, 1);
    ASSERT_EQ(sys.EVAL.size(), 1);
    EXPECT_NEAR(sys.EVAL(0).real(), -0.2, 1e-12);
    EXPECT_NEAR(sys.EVAL(0).imag(), -std::sqrt(4.0 - 0.04), 1e-12);
    EXPECT_EQ(sys.EVEC.rows(), 2);
    expect_first_order_vector(sys, 0);

    sys.C = one(10.0);
    eigen::MODALSYS_SOLVE(sys, true, 2);
    ASSERT_EQ(sys.EVAL.size(), 2);
    EXPECT_NEAR(sys.EVAL(0).real(), -1.0, 1e-12);
    EXPECT_NEAR(sys.EVAL(1).real(), -4.0, 1e-12);
    EXPECT_EQ(sys.EVAL(0).imag(), 0.0);
    EXPECT_EQ(sys.EVAL(1).imag(), 0.0);
    for (int k = 0; k < 2; ++k) expect_first_order_vector(sys, k);
    eigen::MODALSYS_SOLVE(sys, true, 5);  // more than there are: the two there are
    EXPECT_EQ(sys.EVAL.size(), 2);

    eigen::MODALSYS_SOLVE(sys, true, 0);
    EXPECT_EQ(sys.EVAL.size(), 0);
    EXPECT_EQ(sys.EVEC.size(), 0);
}

// Two unit masses on unit springs: omega^2 = (3 -/+ sqrt 5)/2 with shapes (0.618, 1) and
// (1, -0.618). Stiffness-proportional damping C = 0.1 K keeps the shapes and gives
// lambda = -zeta omega - i omega sqrt(1 - zeta^2), zeta = 0.05 omega.
TEST(ModalsysSolve, TwoMassChain) {
    const double w[2] = {(std::sqrt(5.0) - 1.0) / 2.0, (std::sqrt(5.0) + 1.0) / 2.0};
    const double g = w[0];  // 0.618034
    const Eigen::Vector2d shape[2] = {{g, 1.0}, {1.0, -g}};
    const MatX K = chain_stiffness(2);
    eigen::modalsys_type sys = reduced(MatX::Identity(2, 2), 0.1 * K, K);
    eigen::MODALSYS_SOLVE(sys, false, 2);
    ASSERT_EQ(sys.EVAL.size(), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(sys.EVAL(k).real(), 0.0) << k;
        EXPECT_NEAR(sys.EVAL(k).imag(), w[k], 1e-12) << k;
        const Eigen::Vector2d phi = sys.EVEC.col(k).real() / sys.EVEC(1 - k, k).real() * shape[k](1 - k);
        EXPECT_LT((phi - shape[k]).norm(), 1e-10) << k;
    }

    eigen::MODALSYS_SOLVE(sys, true, 2);
    ASSERT_EQ(sys.EVAL.size(), 2);
    const cplx expected[2] = {{-0.0190983, -0.617739}, {-0.130902, -1.612730}};
    for (int k = 0; k < 2; ++k) {
        const double zeta = 0.05 * w[k];
        EXPECT_NEAR(sys.EVAL(k).real(), -zeta * w[k], 1e-12) << k;
        EXPECT_NEAR(sys.EVAL(k).imag(), -w[k] * std::sqrt(1.0 - zeta * zeta), 1e-12) << k;
        EXPECT_NEAR(std::abs(sys.EVAL(k) - expected[k]), 0.0, 1e-6) << k;
        expect_first_order_vector(sys, k);
        const Eigen::Vector2cd half = sys.EVEC.col(k).tail(2);
        const Eigen::Vector2cd phi = half / half(1 - k) * shape[k](1 - k);
        EXPECT_LT((phi - shape[k].cast<cplx>()).norm(), 1e-10) << k;
    }
}

// The damped modes are the lowest ones, whatever order the solver finds them in: for a
// fixed-free chain of 20 unit masses with C = 0.01 K, |lambda_j| = omega_j = 2 sin((2j - 1)
// pi / 82); for five uncoupled unit oscillators listed from the stiffest down (k = 25, 16,
// 9, 4, 1, c = 0.01 k), |lambda_j| = omega_j = j.
TEST(ModalsysSolve, DampedModesAreTheLowest) {
    struct Case {
        const char* name;
        MatX K;
        std::vector<double> omega;
    };
    const Case cases[] = {
        {"chain", chain_stiffness(20),
         {2.0 * std::sin(M_PI / 82.0), 2.0 * std::sin(3.0 * M_PI / 82.0), 2.0 * std::sin(5.0 * M_PI / 82.0)}},
        {"uncoupled, stiffest first", Eigen::VectorXd::LinSpaced(5, 5.0, 1.0).array().square().matrix().asDiagonal(),
         {1.0, 2.0, 3.0}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.K.rows());
        eigen::modalsys_type sys = reduced(MatX::Identity(n, n), 0.01 * c.K, c.K);
        eigen::MODALSYS_SOLVE(sys, true, 3);
        ASSERT_EQ(sys.EVAL.size(), 3) << c.name;
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(std::abs(sys.EVAL(j)), c.omega[static_cast<std::size_t>(j)], 1e-6) << c.name << " " << j + 1;
    }
}

// A free mass has no stiffness to invert: the message, and no modes on either path.
TEST(ModalsysSolve, SingularStiffnessGivesNoModes) {
    for (const bool damped : {true, false}) {
        ardvane::testing::CapturedMessages messages;
        eigen::modalsys_type sys = reduced(MatX::Identity(2, 2), MatX::Zero(2, 2), MatX::Zero(2, 2));
        eigen::MODALSYS_SOLVE(sys, damped, 2);
        EXPECT_EQ(sys.EVAL.size(), 0) << damped;
        EXPECT_EQ(sys.EVEC.size(), 0) << damped;
        EXPECT_TRUE(messages.has("*** ERROR *** Eigenanalysis: the stiffness matrix is singular; no modes computed"));
    }
}

// A coordinate without mass has no mode (instead of a division by zero).
TEST(ModalsysSolve, MasslessCoordinateIsNoMode) {
    eigen::modalsys_type sys = reduced(Eigen::Vector2d(4.0, 0.0).asDiagonal(), MatX::Zero(2, 2), MatX::Identity(2, 2));
    for (const bool damped : {true, false}) {
        eigen::MODALSYS_SOLVE(sys, damped, 5);
        ASSERT_EQ(sys.EVAL.size(), 1) << damped;
        EXPECT_NEAR(std::abs(sys.EVAL(0)), 0.5, 1e-12) << damped;
        EXPECT_TRUE(sys.EVEC.allFinite()) << damped;
    }
}

namespace {

std::vector<std::vector<double>> read_table(const std::string& name, std::vector<std::string>* lines = nullptr) {
    std::ifstream in(name);
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        if (lines) lines->push_back(line);
        std::vector<double>& row = rows.emplace_back();
        for (std::size_t p = 0; p + 12 <= line.size(); p += 12) row.push_back(std::stod(line.substr(p, 12)));
    }
    return rows;
}

}  // namespace

// Modal tables of the undamped two-mass chain with shapes scaled to a largest entry of 1:
// modal masses 1 + 0.618^2 = 1.381966, modal stiffnesses omega^2 times that, 0.527864 and
// 3.618034, no coupling.
TEST(ModalsysSolve, ModalMassAndStiffnessTables) {
    ScratchDir dir;
    ardvane::testing::InDir in(dir.dir());
    const MatX K = chain_stiffness(2);
    eigen::modalsys_type sys = reduced(MatX::Identity(2, 2), MatX::Zero(2, 2), K);
    eigen::MODALSYS_SOLVE(sys, false, 2);
    for (const int count : {2, 7}) {  // 7: all the columns there are
        eigen::MODALSYS_OUTPUT_MODAL_MASS_STIFFNESS(sys, count);
        std::vector<std::string> mass_lines, stif_lines;
        const auto mass = read_table("MODAL_MASS.DAT", &mass_lines);
        const auto stif = read_table("MODAL_STIF.DAT", &stif_lines);
        ASSERT_EQ(mass.size(), 2u);
        ASSERT_EQ(stif.size(), 2u);
        EXPECT_EQ(mass_lines[0].substr(0, 12), "   0.138E+01");
        const double diag_m[2] = {1.381966, 1.381966}, diag_k[2] = {0.527864, 3.618034};
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(mass[i].size(), 2u);
            EXPECT_EQ(mass_lines[i].substr(12 * i, 12), platform::format_E(diag_m[i], 12, 3));
            EXPECT_EQ(stif_lines[i].substr(12 * i, 12), platform::format_E(diag_k[i], 12, 3));
            EXPECT_LT(std::abs(mass[i][1 - i]), 1e-12);
            EXPECT_LT(std::abs(stif[i][1 - i]), 1e-12);
        }
    }
    // No modes asked for: two empty files. A zero shape stays unscaled (no NaN).
    eigen::MODALSYS_OUTPUT_MODAL_MASS_STIFFNESS(sys, 0);
    EXPECT_EQ(ardvane::testing::file_text("MODAL_MASS.DAT"), "");
    EXPECT_EQ(ardvane::testing::file_text("MODAL_STIF.DAT"), "");
    sys.EVEC.col(1).setZero();
    eigen::MODALSYS_OUTPUT_MODAL_MASS_STIFFNESS(sys, 2);
    EXPECT_EQ(read_table("MODAL_MASS.DAT")[1][1], 0.0);
    // A table that cannot be written is named.
    std::filesystem::remove("MODAL_STIF.DAT");
    std::filesystem::create_directory("MODAL_STIF.DAT");
    ardvane::testing::CapturedMessages messages;
    eigen::MODALSYS_OUTPUT_MODAL_MASS_STIFFNESS(sys, 2);
    EXPECT_TRUE(messages.has("*** ERROR *** Error opening out file MODAL_STIF.DAT"));
}

namespace {
class SolveModelTest : public ModelFixture {};
}  // namespace

// End to end: the clamped cantilever of the validation models after one step. Its lowest
// bending frequencies in either plane are those with beta L = 1.875104 and 4.694091.
TEST_F(SolveModelTest, CantileverBendingFrequencies) {
    copy_model_files("validation_cantilever", {"tube.st", "free_response.vrc"});
    std::string vrc = ardvane::testing::file_text(dir.path("free_response.vrc"));
    vrc.replace(vrc.find("time_stop 3.0"), 13, "time_stop 0.002");
    start(vrc, true);
    eigen::modalsys_type sys = whole_system();
    eigen::MODALSYS_SOLVE(sys, false, 0);
    ASSERT_EQ(sys.EVAL.size(), 120);
    const double beta[4] = {1.875104, 1.875104, 4.694091, 4.694091};
    for (int k = 0; k < 4; ++k) {
        const double f = cantilever_frequency(beta[k]);
        EXPECT_NEAR(std::abs(sys.EVAL(k)) / (2.0 * M_PI), f, 0.005 * f) << k;
    }
}
