// Radiation force from WAMIT added mass and damping: a memory of known closed form, the
// infinite-frequency term, the kernel grid and span, the dump files and the refused files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "plugin_test_support.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/pelagor/wamit_radiation.hpp"
#include "wamit_fixture.hpp"

using namespace ardvane;
using namespace ardvane::pelagor;
using namespace pelagor_test;

namespace {

class Radiation : public ::testing::Test {
protected:
    plugin_test::ScratchDir dir;
    plugin_test::InDir in{dir.dir()};

    // A radiation record over the file body.1 holding `rows`.
    radiation_type& setup(const std::vector<RadRow>& rows, int kind = 2, double span = 30.0, double dt = 0.01,
                          double rho = 1.0, const std::string& prefix = "") {
        write_radiation("body.1", rows);
        rec = radiation_type{};
        rec.FILE_BASE = "body";
        rec.KIND = kind;
        rec.SPAN = span;
        rec.DT = dt;
        rec.RHO = rho;
        rec.DUMP_PREFIX = prefix;
        WAMITRADIATION_INITIALISE(rec);
        return rec;
    }
    radiation_type rec;
};

Vec6 unit(int mode, double v) {
    Vec6 u = Vec6::Zero();
    u(mode - 1) = v;
    return u;
}

}  // namespace

// Heave z = sin t against the known memory: from 35 s on, past the start and the 30 s
// span, the force is the frequency-domain one, -A(1) z'' - B(1) z' = 952 sin t - 64 cos t,
// through the kernel over acceleration and the one over velocity alike.
TEST_F(Radiation, KnownMemoryHarmonicHeave) {
    const KnownMemory km;
    EXPECT_DOUBLE_EQ(km.A(1.0), 952.0);
    EXPECT_DOUBLE_EQ(km.B(1.0), 64.0);
    for (int kind : {2, 1}) {
        radiation_type& r = setup(km.rows(3, 3), kind);
        EXPECT_EQ(r.rad(3, 3).NTAU, 3001);
        double worst = 0.0;
        for (int s = 0; s <= 4000; ++s) {
            const double t = 0.01 * s;
            WAMITRADIATION_UPDATE(r, t, unit(3, std::cos(t)), unit(3, -std::sin(t)));
            if (t >= 35.0) worst = std::max(worst, std::abs(r.FRAD(2) - (952.0 * std::sin(t) - 64.0 * std::cos(t))));
            for (int i : {0, 1, 3, 4, 5}) ASSERT_EQ(r.FRAD(i), 0.0);
        }
        EXPECT_LT(worst, 0.005 * std::hypot(952.0, 64.0)) << "kind " << kind;
    }
}

// The acceleration kernel of a velocity memory K is its integral, k0 tau e^(-a tau) (peak
// 73.58 at tau = 2 s), here as read back from the dump file "rk_ 3_ 3.bin" the set-up writes.
TEST_F(Radiation, KnownMemoryKernelFromTheDumpFile) {
    const KnownMemory km;
    setup(km.rows(3, 3), 2, 30.0, 0.01, 1.0, "k");
    const DumpedKernel k = read_dump("rk_ 3_ 3.bin");
    EXPECT_EQ(k.nfreq, 401);
    ASSERT_EQ(k.ntau, 3001);
    const double peak = km.k0 / km.a * std::exp(-1.0);
    EXPECT_NEAR(peak, 73.58, 0.005);
    double worst = 0.0;
    for (std::size_t q = 0; q < k.tau.size(); ++q)
        worst = std::max(worst, std::abs(k.irf[q] - km.k0 * k.tau[q] * std::exp(-km.a * k.tau[q])));
    EXPECT_LT(worst, 0.015 * peak);
}

// Frequency-independent added mass and no damping: nothing left for the memory, so every
// kernel is exactly zero and the force is -rho A_inf a; a pair with its infinite-frequency row
// only (no periods) keeps its -rho A_inf a term too, and generalised modes are not read.
TEST_F(Radiation, InfiniteFrequencyTerms) {
    std::vector<RadRow> rows = {{-1, 1, 1, 300}, {0, 1, 1, 300}, {10, 1, 1, 300, 0}, {5, 1, 1, 300, 0},
                                {2, 1, 1, 300, 0}, {0, 2, 4, -40}, {0, 7, 7, 1e9}, {3, 7, 1, 5, 5}};
    radiation_type& r = setup(rows, 2, 6.0, 0.5, 1025.0);
    EXPECT_EQ(r.rad(1, 1).NFREQ, 4);
    for (double v : r.rad(1, 1).IRF) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(r.rad(2, 4).NFREQ, 0);
    EXPECT_EQ(r.AINF(0, 0), 300 * 1025.0);
    EXPECT_EQ(r.AINF(1, 3), -40 * 1025.0);
    EXPECT_EQ(r.AINF.cwiseAbs().sum(), (300 + 40) * 1025.0);
    Vec6 a;
    a << 0.5, -1.0, 2.0, 3.0, 0.25, 7.0;
    for (int s = 0; s < 20; ++s) {
        WAMITRADIATION_UPDATE(r, 0.5 * s, Vec6::Constant(9.0), a);
        EXPECT_EQ(r.FRAD(0), -300 * 1025.0 * 0.5);
        EXPECT_EQ(r.FRAD(1), 40 * 1025.0 * 3.0);
        EXPECT_EQ(r.FRAD.tail<4>(), Vec6::Zero().tail<4>());
    }
}

// Zero acceleration: zero force. A constant acceleration, once the history is full, gives
// -A_inf a - a Dt (K(0)/2 + sum K) for the pair.
TEST_F(Radiation, ConstantAcceleration) {
    const KnownMemory km;
    radiation_type& r = setup(km.rows(2, 5), 2, 2.0, 0.1);
    for (int s = 0; s < 5; ++s) {
        WAMITRADIATION_UPDATE(r, 0.1 * s, Vec6::Zero(), Vec6::Zero());
        EXPECT_EQ(r.FRAD, Vec6::Zero());
    }
    const std::vector<double>& K = r.rad(2, 5).IRF;
    double sum = 0.5 * K[0];
    for (std::size_t q = 1; q < K.size(); ++q) sum += K[q];
    const double a = -1.5;
    for (int s = 5; s < 40; ++s) WAMITRADIATION_UPDATE(r, 0.1 * s, Vec6::Zero(), unit(5, a));
    EXPECT_NEAR(r.FRAD(1), -km.ainf * a - a * 0.1 * sum, 1e-12 * km.ainf);
}

// The program calls the force several times a step (its Newton iterations), each time with
// a better acceleration. Two pairs over one motion mode share that mode's history: called
// with wrong values first and the final one last, they give what a record holding one pair
// gives when called once a step with the final value, over several turns of the ring.
TEST_F(Radiation, IterationsOfAStepOnAHistoryShared) {
    const KnownMemory km;
    auto init = [](radiation_type& r, const std::string& base, const std::vector<RadRow>& rows) {
        write_radiation(base + ".1", rows);
        r.FILE_BASE = base;
        r.SPAN = 5.0;
        r.DT = 0.1;
        r.RHO = 1.0;
        WAMITRADIATION_INITIALISE(r);
    };
    std::vector<RadRow> rows = km.rows(3, 3);
    for (RadRow row : km.rows(5, 3)) {
        row.a *= 0.5;
        row.b *= 0.5;
        rows.push_back(row);
    }
    std::vector<RadRow> pitch_rows(rows.begin() + 402, rows.end());
    radiation_type both, heave, pitch;
    init(both, "both", rows);
    init(heave, "heave", km.rows(3, 3));
    init(pitch, "pitch", pitch_rows);
    ASSERT_EQ(both.rad(5, 3).NFREQ, 401);
    ASSERT_EQ(both.rad(3, 3).X, both.rad(5, 3).X);
    for (int s = 0; s < 120; ++s) {
        const double t = 0.1 * s, a = std::sin(0.8 * t) + 0.3 * std::cos(2.1 * t);
        for (double guess : {a + 1.0, a - 0.5, a}) WAMITRADIATION_UPDATE(both, t, Vec6::Zero(), unit(3, guess));
        WAMITRADIATION_UPDATE(heave, t, Vec6::Zero(), unit(3, a));
        WAMITRADIATION_UPDATE(pitch, t, Vec6::Zero(), unit(3, a));
        EXPECT_DOUBLE_EQ(both.FRAD(2), heave.FRAD(2)) << t;
        EXPECT_DOUBLE_EQ(both.FRAD(4), pitch.FRAD(4)) << t;
    }
}

// Span 0 becomes the first positive period of the first pair with data in the order of the
// modes (force mode outer, motion mode inner), not of the file; the grid has int(span/dt) + 1
// lags shared by all kernels.
TEST_F(Radiation, SpanFromTheFirstPairWithData) {
    std::vector<RadRow> rows = {{-1, 2, 1, 1}, {0, 2, 1, 1}, {9, 2, 1, 2, 1}, {4, 2, 1, 2, 1},
                                {-1, 1, 3, 1}, {0, 1, 3, 1}, {6.25, 1, 3, 2, 1}, {3, 1, 3, 2, 1}};
    radiation_type& r = setup(rows, 2, 0.0, 0.5);
    EXPECT_DOUBLE_EQ(r.SPAN, 6.25);
    EXPECT_EQ(r.TAU.size(), 13u);
    EXPECT_EQ(r.rad(2, 1).NTAU, 13);
    EXPECT_EQ(r.rad(2, 1).TAU, r.rad(1, 3).TAU);
}

// Dump files take the prefix and both indices in two characters.
TEST_F(Radiation, DumpFileNames) {
    EXPECT_EQ(kernel_dump_name('r', "k", 1, 2), "rk_ 1_ 2.bin");
    EXPECT_EQ(kernel_dump_name('d', "run/a", 3, 12), "drun/a_ 3_12.bin");
    std::vector<RadRow> rows = {{-1, 1, 2, 1}, {0, 1, 2, 1}, {4, 1, 2, 2, 1}, {2, 1, 2, 2, 1}};
    setup(rows, 2, 1.0, 0.25, 1.0, "k");
    EXPECT_EQ(std::filesystem::file_size("rk_ 1_ 2.bin"), 8u + 24u * 3u + 16u * 5u);
    // Written at set-up, before the run: a dump that cannot be written stops the set-up.
    expect_refused([&] { setup(rows, 2, 1.0, 0.25, 1.0, "no_folder/k"); },
                   "*** ERROR *** pelagor: the kernel dump file rno_folder/k_ 1_ 2.bin cannot be written", "dump");
}

// Files the set-up refuses, each with a message naming the file and where.
TEST_F(Radiation, RefusedFiles) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {nullptr, "*** ERROR *** pelagor: the WAMIT file body.1 cannot be opened"},
        {"-1 1 1 5\n0 1 1 4\n 8.0 1 x 3 1\n", "*** ERROR *** pelagor: WAMIT file body.1, line 3: cannot read 'x' as a number"},
        {"-1 1 1 5\n0 1 1 4\n\n 8.0 1 1 3\n", "*** ERROR *** pelagor: WAMIT file body.1, line 4: a value is missing"},
        {"-1 1 1 5\n 8.0 1 1 3 1\n",
         "*** ERROR *** pelagor: WAMIT file body.1, modes (1, 1): the zero-frequency row (period -1) and the "
         "infinite-frequency row (period 0) must come first, in this order, before the wave periods"},
        {"0 1 1 5\n-1 1 1 5\n 8.0 1 1 3 1\n",
         "*** ERROR *** pelagor: WAMIT file body.1, modes (1, 1): the zero-frequency row (period -1) and the "
         "infinite-frequency row (period 0) must come first, in this order, before the wave periods"},
        {"-1 2 3 5\n0 2 3 5\n 8.0 2 3 3 1\n 4.0 2 3 3 1\n 4.0 2 3 3 1\n",
         "*** ERROR *** pelagor: WAMIT file body.1, line 5, modes (2, 3): the wave periods of a pair must "
         "follow its two special rows and decrease strictly"},
        // Damaged numbers: modes that are none, frequencies 2 pi/PER that are no number or lie
        // below the zero-frequency point, coefficients too large for their dimensional values
        // or for the kernel, and a span whose lags no array holds.
        {"-1 1 -1 5\n", "*** ERROR *** pelagor: WAMIT file body.1, line 1: the mode number -1 lies outside 1..999999"},
        {"-1 1 1 5\n0 1 1 4\n 8.0 1 0 3 1\n",
         "*** ERROR *** pelagor: WAMIT file body.1, line 3: the mode number 0 lies outside 1..999999"},
        {"-1 1 1 5\n0 1 1 4\n 1e-308 1 1 3 1\n",
         "*** ERROR *** pelagor: WAMIT file body.1, line 3: the wave period 1e-308 s is too short: its frequency "
         "2 pi/PER is not a finite number"},
        {"-1 1 1 5\n0 1 1 4\n 1e9 1 1 3 1\n",
         "*** ERROR *** pelagor: WAMIT file body.1, line 3, modes (1, 1): the wave period 1000000000 s is too long: "
         "its frequency 2 pi/PER must lie above the zero-frequency point, 1e-08 rad/s"},
        {"-1 1 1 5\n0 1 1 4\n 8.0 1 1 1e308 1\n",
         "*** ERROR *** pelagor: WAMIT file body.1, line 3, modes (1, 1): the coefficients are too large: made "
         "dimensional, they are not finite numbers"},
        {"-1 1 1 5\n0 1 1 -1e306\n 8.0 1 1 3 1\n",
         "*** ERROR *** pelagor: WAMIT file body.1, line 2, modes (1, 1): the coefficients are too large: made "
         "dimensional, they are not finite numbers"},
        {"-1 2 2 5\n0 2 2 1e308\n",
         "*** ERROR *** pelagor: WAMIT file body.1, line 2: the added mass is too large: made dimensional, it is not a "
         "finite number"},
        // Each dimensional value is a number (1.025e308), their integral over 6 rad/s is not.
        {"-1 1 1 0\n0 1 1 0\n 1.0 1 1 1e305 0\n 0.5 1 1 1e305 0\n",
         "*** ERROR *** pelagor: WAMIT file body.1, modes (1, 1): the memory kernel is not finite: the coefficients "
         "are too large"},
        // The span defaults to the first period: 6e8 s in steps of 0.1 s.
        {"-1 1 1 5\n0 1 1 4\n 6e8 1 1 3 1\n",
         "*** ERROR *** pelagor: the radiation kernels' lags from 0 to 600000000 s in steps of 0.1 s number "
         "6000000001: an array of that many values (8 bytes each) would exceed the limit of 1 GiB for one array of "
         "the model"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove("body.1");
        if (c.text) std::ofstream("body.1") << c.text;
        radiation_type r;
        r.FILE_BASE = "body";
        r.DT = 0.1;
        expect_refused([&] { WAMITRADIATION_INITIALISE(r); }, c.message, c.text ? c.text : "no file");
    }
}
