// Effective matrices, the condensed solve, the predictor and the increment of an external
// system, with a library of the test's own whose matrices the test chooses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include "body/newmark.hpp"
#include "core/global_vars.hpp"
#include "core/stop.hpp"
#include "extsys/esys.hpp"

using namespace ardvane;

namespace {

// The library: sizes and matrices set by the test. From its second update on, `drift` is
// added to the diagonal of the whole stiffness.
struct FakeLibrary {
    int nr = 0, nq = 0;
    MatX K, M, C;
    double drift = 0.0;
    int updates = 0;
};
FakeLibrary lib;

void fake_init(void**, int32_t* nr, int32_t* nq, int32_t* nout, int32_t* nvis, int32_t* nvh, const char*,
               int32_t) {
    *nr = lib.nr;
    *nq = lib.nq;
    *nout = *nvis = *nvh = 0;
}
void fake_initcond(void**, double*, double*, double*) {}
void fake_update(void**, double*, double*, double*, double*, double* M, double* C, double* K) {
    const int n = lib.nr + lib.nq;
    Eigen::Map<MatX>(M, n, n) = lib.M;
    Eigen::Map<MatX>(C, n, n) = lib.C;
    Eigen::Map<MatX>(K, n, n) = lib.K;
    if (lib.updates > 0) Eigen::Map<MatX>(K, n, n).diagonal().array() += lib.drift;
    ++lib.updates;
}
void fake_residual(void**, double*, double*, double*, double*) {}

// A bound system of the fake library; its Newmark record has a_M = 2, a_C = 3.
struct System {
    body::newmark_type nm;
    extsys::esys_type* sys = nullptr;
    System(int nr, int nq, int symsys, int band, const MatX& K, const MatX& M = MatX(), const MatX& C = MatX()) {
        extsys::reset_esys_state();
        const int n = nr + nq;
        lib = FakeLibrary{nr, nq, K, M.size() ? M : MatX::Zero(n, n), C.size() ? C : MatX::Zero(n, n)};
        nm.acc_factor = 2.0;
        nm.damp_factor = 3.0;
        sys = &extsys::ESYS_ADD();
        sys->NAME = "fake";
        sys->INIT_PROC = fake_init;
        sys->INITCOND_PROC = fake_initcond;
        sys->UPDATE_PROC = fake_update;
        sys->RESIDUAL_PROC = fake_residual;
        sys->SYMSYS = symsys;
        sys->BANDWIDTH = band;
        extsys::ESYS_START(*sys);
        sys->NEWMARK = &nm;
    }
    ~System() { extsys::reset_esys_state(); }
};

MatX random_matrix(int n, bool symmetric, std::mt19937& gen) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    MatX a(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a(i, j) = u(gen);
    if (symmetric) return a * a.transpose() + n * MatX::Identity(n, n);
    return a + n * MatX::Identity(n, n);
}

// Solves ncol random columns with ESYS_SOLVE, leading dimensions NTOT + 2, and compares with
// a dense solve of `Khat`: the relative error, B unchanged, rows beyond NTOT untouched.
void check_solve(extsys::esys_type& sys, const MatX& Khat, int ncol, std::mt19937& gen) {
    const int n = sys.NTOT, ld = n + 2;
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    MatX B(ld, ncol);
    for (int j = 0; j < ncol; ++j)
        for (int i = 0; i < ld; ++i) B(i, j) = u(gen);
    const MatX B0 = B;
    MatX X = MatX::Constant(ld, ncol, 777.0);
    extsys::ESYS_SOLVE(sys, ncol, B.data(), ld, X.data(), ld);
    const MatX expected = Khat.lu().solve(B.topRows(n));
    EXPECT_LT((X.topRows(n) - expected).norm(), 1e-12 * expected.norm()) << "ncol " << ncol;
    EXPECT_EQ(B, B0);
    EXPECT_TRUE((X.bottomRows(2).array() == 777.0).all());
}

}  // namespace

// The effective-matrix blocks are K + a_M M + a_C C split at NR.
TEST(EsysSolve, EffectiveMatrixBlocks) {
    std::mt19937 gen(7);
    const MatX K = random_matrix(5, false, gen), M = random_matrix(5, true, gen), C = random_matrix(5, false, gen);
    System s(2, 3, 0, 0, K, M, C);
    extsys::ESYS_UPDATE(*s.sys, 0.0);
    const MatX Khat = K + 2.0 * M + 3.0 * C;
    EXPECT_LT((s.sys->KEFFRR - Khat.topLeftCorner(2, 2)).norm(), 1e-13);
    EXPECT_LT((s.sys->KEFFRQ - Khat.topRightCorner(2, 3)).norm(), 1e-13);
    EXPECT_LT((s.sys->KEFFQR - Khat.bottomLeftCorner(3, 2)).norm(), 1e-13);
    EXPECT_LT((s.sys->KEFFQQ - Khat.bottomRightCorner(3, 3)).norm(), 1e-13);
    EXPECT_FALSE(s.sys->FIRST_UPDATE);
    EXPECT_FALSE(s.sys->FACTORISED);
}

// Every solve path against a dense solve: condensation with LU and with Cholesky and the
// symmetric indefinite interface factor, dense and band internal factors, no interface,
// no internal degrees of freedom; 1, 14 and 20 columns one after the other.
TEST(EsysSolve, EveryPathMatchesADenseSolve) {
    struct Case {
        int nr, nq, symsys, band;
        bool tridiagonal;  // a band matrix (for band widths below NQ)
    };
    const Case cases[] = {
        {3, 4, 0, 0, false}, {3, 4, 1, 0, false}, {3, 4, 1, 4, false}, {3, 4, 1, 9, false},
        {3, 4, 2, 3, false}, {0, 4, 1, 0, false}, {0, 4, 0, 0, false}, {0, 4, 1, 2, true},
        {0, 4, 1, 4, false}, {3, 0, 0, 0, false}, {3, 0, 1, 0, false}, {3, 4, 1, 2, true},
    };
    std::mt19937 gen(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "nr " << c.nr << " nq " << c.nq << " symsys " << c.symsys
                                          << " bandwidth " << c.band);
        const int n = c.nr + c.nq;
        MatX K = random_matrix(n, c.symsys == 1, gen);
        if (c.tridiagonal) {
            // Tridiagonal, symmetric, positive definite.
            K.setZero();
            for (int i = 0; i < n; ++i) K(i, i) = 4.0 + i;
            for (int i = 0; i + 1 < n; ++i) K(i, i + 1) = K(i + 1, i) = -1.0 - 0.1 * i;
        }
        System s(c.nr, c.nq, c.symsys, c.band, K);
        extsys::ESYS_UPDATE(*s.sys, 0.0);
        for (int ncol : {1, 14, 20}) check_solve(*s.sys, K, ncol, gen);
        if (c.nr > 0 && c.nq > 0) {
            EXPECT_TRUE(s.sys->FACTORISED);
            EXPECT_EQ(s.sys->NRHS, 20);
        }
    }
}

// Without internal degrees of freedom a matrix within a narrow band (a chain of bars: each
// node's three coordinates coupled to the neighbouring nodes only, unsymmetric, with weak
// diagonals that make the LU swap rows) is factorised in its band and solved as the dense LU
// solves it; the band follows the library from update to update, and an entry far from the
// diagonal takes the dense LU. A symmetric system keeps its LU of a copy for each column.
TEST(EsysSolve, BandOfASystemWithoutInternalStates) {
    const int nodes = 20, n = 3 * nodes;
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    MatX K = MatX::Zero(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = std::max(0, j / 3 * 3 - 3); i < std::min(n, j / 3 * 3 + 6); ++i) K(i, j) = u(gen);
    for (int i = 0; i < n; i += 4) K(i, i) = 1e-3;
    for (int symsys : {0, 2}) {
        SCOPED_TRACE(symsys);
        System s(n, 0, symsys, 0, K);
        extsys::ESYS_UPDATE(*s.sys, 0.0);
        check_solve(*s.sys, K, 7, gen);
        EXPECT_TRUE(s.sys->BAND_RR);
        EXPECT_EQ(s.sys->KL_RR, 5);
        EXPECT_EQ(s.sys->KU_RR, 5);
        check_solve(*s.sys, K, 1, gen);  // the same factor

        lib.K(n - 1, n - 9) = 2.0;  // a bar to the node three before
        extsys::ESYS_UPDATE(*s.sys, 0.1);
        check_solve(*s.sys, lib.K, 3, gen);
        EXPECT_TRUE(s.sys->BAND_RR);
        EXPECT_EQ(s.sys->KL_RR, 8);

        lib.K(0, n - 1) = 0.5;  // the two ends tied together
        extsys::ESYS_UPDATE(*s.sys, 0.2);
        check_solve(*s.sys, lib.K, 3, gen);
        EXPECT_FALSE(s.sys->BAND_RR);
    }
    System sym(n, 0, 1, 0, K);
    extsys::ESYS_UPDATE(*sym.sys, 0.0);
    check_solve(*sym.sys, K, 2, gen);
    EXPECT_FALSE(sym.sys->BAND_RR);
}

// The internal block and its factor stay those of the first update, while the interface
// blocks follow the library.
TEST(EsysSolve, InternalBlockIsFrozenAtTheFirstUpdate) {
    std::mt19937 gen(3);
    for (int symsys : {0, 1}) {
        SCOPED_TRACE(symsys);
        const MatX K = random_matrix(7, symsys == 1, gen);
        System s(3, 4, symsys, 0, K);
        lib.drift = 5.0;
        extsys::ESYS_UPDATE(*s.sys, 0.0);
        extsys::ESYS_UPDATE(*s.sys, 0.1);
        MatX expected = K;
        expected.diagonal().head(3).array() += 5.0;  // interface block of the second update
        expected.bottomRightCorner(4, 4) = K.bottomRightCorner(4, 4);
        check_solve(*s.sys, expected, 2, gen);
    }
}

// A factor of the internal block that fails would serve every step: the run stops, naming
// the system.
TEST(EsysSolve, UnfactorisableInternalBlockStops) {
    MatX K = MatX::Identity(4, 4);
    K(3, 3) = -1.0;  // indefinite: no Cholesky factor
    System sym(2, 2, 1, 0, K);
    try {
        extsys::ESYS_UPDATE(*sym.sys, 0.0);
        ADD_FAILURE() << "no stop";
    } catch (const StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
        EXPECT_NE(stop.message.find("'fake'"), std::string::npos) << stop.message;
    }
    K(3, 3) = 0.0;  // singular: no LU factor
    K(2, 2) = 0.0;
    System gen(2, 2, 0, 0, K);
    EXPECT_THROW(extsys::ESYS_UPDATE(*gen.sys, 0.0), StopRun);
}

// A NaN or an infinity that the library puts in one of its matrices stops the run at the
// solve that reads it, on every solve path (and at the first update for the internal block,
// which is factorised there), naming the matrix and its entry; the same entry at zero weight
// (a_M and a_C both multiply) is caught all the same.
TEST(EsysSolve, NonFiniteMatrixEntryStopsWhereTheSolveReadsIt) {
    struct Case {
        int nr, nq, symsys;
        bool tridiagonal;   // a band the interface block is factorised in
        char matrix;        // 'M', 'C' or 'K'
        int row, col;       // 0-based entry
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const Case cases[] = {
        {12, 0, 0, true, 'M', 4, 5, nan},  // band of the interface block
        {3, 0, 0, false, 'C', 2, 0, inf},  // dense LU of the interface block
        {3, 0, 1, false, 'K', 1, 1, -inf}, // a fresh LU for each column (symmetric)
        {3, 4, 0, false, 'K', 5, 1, nan},  // condensation: the coupling block
        {3, 4, 1, false, 'M', 0, 2, nan},  // condensation: the interface block
        {0, 4, 1, false, 'C', 3, 2, inf},  // internal block, at the first update
    };
    const char* names[] = {"mass matrix", "damping matrix", "stiffness matrix"};
    std::mt19937 gen(13);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "nr " << c.nr << " nq " << c.nq << " symsys " << c.symsys << " "
                                          << c.matrix);
        const int n = c.nr + c.nq;
        MatX K = random_matrix(n, c.symsys == 1, gen);
        if (c.tridiagonal) {
            K.setZero();
            for (int i = 0; i < n; ++i) K(i, i) = 4.0;
            for (int i = 0; i + 1 < n; ++i) K(i, i + 1) = K(i + 1, i) = -1.0;
        }
        System s(c.nr, c.nq, c.symsys, 0, K);
        s.sys->DLL_NAME = "./fake.so";
        s.nm.acc_factor = s.nm.damp_factor = 0.0;  // the weights do not hide a NaN or an infinity
        const int which = c.matrix == 'M' ? 0 : c.matrix == 'C' ? 1 : 2;
        (which == 0 ? lib.M : which == 1 ? lib.C : lib.K)(c.row, c.col) = c.value;
        MatX B = MatX::Ones(n, 1), X(n, 1);
        try {
            extsys::ESYS_UPDATE(*s.sys, 0.25);
            extsys::ESYS_SOLVE(*s.sys, 1, B.data(), n, X.data(), n);
            ADD_FAILURE() << "no stop";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            std::ostringstream expected;
            expected << "External system 'fake' (library ./fake.so): its procedure update returned a non-finite "
                     << "value in the " << names[which] << " (row " << c.row + 1 << ", column " << c.col + 1 << ": ";
            EXPECT_NE(stop.message.find(expected.str()), std::string::npos) << stop.message;
            EXPECT_NE(stop.message.find(") at time 0.25"), std::string::npos) << stop.message;
        }
        if (c.tridiagonal) {
            EXPECT_TRUE(s.sys->BAND_RR);
        }
    }
}

// Predictor constants of the default Newmark record, the relaxed increment, and the added
// stiffness of the eigenanalysis.
TEST(EsysSolve, PredictorIncrementAddedStiffness) {
    System s(1, 1, 0, 0, MatX::Identity(2, 2));
    body::newmark_type nm;  // beta 0.27, gamma 0.51, dt 0.02
    body::NEWMARK_INITIALISE(nm);
    core::reset_global_vars();
    EXPECT_NEAR(nm.pred_pos_factor, 9.2e-5, 1e-17);
    EXPECT_NEAR(nm.pred_vel_factor, 0.0098, 1e-16);
    s.sys->NEWMARK = &nm;
    s.sys->QALL << 1.0, 2.0;
    s.sys->QALLDOT << 3.0, 0.0;
    s.sys->QALLDOT2 << 5.0, 0.0;
    extsys::ESYS_UPDATE_PREDICTOR(*s.sys);
    EXPECT_NEAR(s.sys->PREDQ(0), 1.0 + 0.02 * 3.0 + 9.2e-5 * 5.0, 1e-15);
    EXPECT_NEAR(s.sys->PREDQDOT(0), 3.0 + 0.0098 * 5.0, 1e-15);
    EXPECT_EQ(s.sys->PREDQ(1), 2.0);  // from rest: the position stays
    EXPECT_EQ(s.sys->PREDQDOT(1), 0.0);
    EXPECT_EQ(s.sys->QALL(0), 1.0);

    for (double relax : {1.0, 0.5, 0.0}) {
        s.sys->QALL << 1.0, 2.0;
        s.sys->INC << 0.4, -0.2;
        extsys::ESYS_INCREMENT(*s.sys, relax);
        EXPECT_DOUBLE_EQ(s.sys->QALL(0), 1.0 + relax * 0.4);
        EXPECT_DOUBLE_EQ(s.sys->QALL(1), 2.0 - relax * 0.2);
    }

    extsys::ESYS_ALLOCATE_ADDED_STIFFNESS(*s.sys);
    ASSERT_TRUE(s.sys->KADD_ALLOCATED);
    EXPECT_EQ(s.sys->KADD, MatX::Zero(2, 2));
    s.sys->KADD(0, 0) = 7.0;
    extsys::ESYS_ALLOCATE_ADDED_STIFFNESS(*s.sys);
    EXPECT_EQ(s.sys->KADD(0, 0), 7.0);
}
