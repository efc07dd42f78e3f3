/*
 * Builds the memory kernels of the radiation force from added mass and damping, and evaluates the
 * force at each step. Set-up gathers the rows of a mode pair (i, j), orders them as frequency
 * data, scales them to a transfer function over velocity (KIND 1) or acceleration, and has it
 * transformed to a kernel. The update then convolves the kernels with the motion and adds the
 * infinite-frequency added mass directly. Kernels share one lag grid, and those with the same j
 * share one input history, so set-up must come first and these arrays must not be resized
 * afterwards.
 */
#include "plugins/pelagor/wamit_radiation.hpp"

#include <cmath>
#include <cstdio>

#include "plugins/common/sizes.hpp"
#include "plugins/common/stop_rule.hpp"

namespace ardvane::pelagor {

namespace {

constexpr double TWO_PI = 2.0 * 3.141592653589793;
constexpr double ZERO_FREQUENCY = 1.0e-8;  // where the zero-frequency row is placed [rad/s]

std::string pair_text(const std::string& file, int i, int j) {
    return "WAMIT file " + file + ", modes (" + std::to_string(i) + ", " + std::to_string(j) + ")";
}

// The frequency data of pair (i, j) from its rows `pr` (file order, at least one positive
// period) into `k`, nondimensional; returns the pair's infinite-frequency added mass.
double pair_frequencies(const std::string& file, int i, int j, const std::vector<const wamit_radiation_row*>& pr,
                        trf2ir_type& k) {
    // The size is tested first, so that pr[0] and pr[1] exist when they are looked at.
    if (pr.size() < 3 || !(pr[0]->PER < 0.0) || pr[1]->PER != 0.0)
        plugins::fail("*** ERROR *** pelagor: " + pair_text(file, i, j) +
                      ": the zero-frequency row (period -1) and the infinite-frequency row (period 0) must come "
                      "first, in this order, before the wave periods");
    // The infinite-frequency row gives no frequency point: 2 special rows and 20 periods make 21
    // points. Row 0 fills slot 0 and row g, from 2 on, fills slot g - 1.
    k.NFREQ = static_cast<int>(pr.size()) - 1;
    k.OMEGA.assign(static_cast<std::size_t>(k.NFREQ), 0.0);
    k.A = k.B = k.OMEGA;
    k.OMEGA[0] = ZERO_FREQUENCY;
    k.A[0] = pr[0]->A;
    // Strictly decreasing periods give the ascending frequencies the kernel needs: 20 s then 10 s
    // become 0.314 then 0.628 rad/s. The first period is not compared, as the row before it has
    // period 0.
    for (std::size_t g = 2; g < pr.size(); ++g) {
        const wamit_radiation_row& row = *pr[g];
        if (!(row.PER > 0.0) || (g > 2 && !(row.PER < pr[g - 1]->PER)))
            plugins::fail("*** ERROR *** pelagor: " + wamit_place(file, row.line) + ", modes (" + std::to_string(i) +
                          ", " + std::to_string(j) +
                          "): the wave periods of a pair must follow its two special rows and decrease strictly");
        k.OMEGA[g - 1] = TWO_PI / row.PER;
        // The kernel integrates over ascending frequencies from the zero-frequency point on.
        if (g == 2 && !(k.OMEGA[1] > ZERO_FREQUENCY))
            plugins::fail("*** ERROR *** pelagor: " + wamit_place(file, row.line) + ", modes (" + std::to_string(i) +
                          ", " + std::to_string(j) + "): the wave period " + plugins::number_text(row.PER) +
                          " s is too long: its frequency 2 pi/PER must lie above the zero-frequency point, " +
                          plugins::number_text(ZERO_FREQUENCY) + " rad/s");
        k.A[g - 1] = row.A;
        k.B[g - 1] = row.B;
    }
    return pr[1]->A;
}

// The nondimensional coefficients of `k` (slot by slot) into the transfer function of `kind`.
void to_transfer_function(trf2ir_type& k, int kind, double ainf, double rho) {
    for (int g = 0; g < k.NFREQ; ++g) {
        double& A = k.A[static_cast<std::size_t>(g)];
        double& B = k.B[static_cast<std::size_t>(g)];
        // The constant part is taken out here because the update applies it as AINF * acc; left
        // in, it would count twice.
        A = A - ainf;
        // With A - A_inf = 2, B = 0.5, w = 2 and rho = 1000, KIND 1 gives B = 1000 and A = 4000,
        // the other kind B = 2000 and A = -500: the same force, since (1000 + 4000i) / (2i) = 2000
        // - 500i.
        if (kind != 1) {
            // Real part rho (A - A_inf) into B, imaginary part -rho B into A.
            A *= rho;
            B *= rho;
            const double real = A;
            A = -B;
            B = real;
        } else {
            const double w = k.OMEGA[static_cast<std::size_t>(g)];
            A = A * w * rho;
            B = B * w * rho;
        }
    }
}

// The pair's dimensional transfer function and infinite-frequency added mass must be numbers:
// coefficients so large that they are not stop the set-up at the row that holds them.
void check_dimensional(const std::string& file, int i, int j, const std::vector<const wamit_radiation_row*>& pr,
                       const trf2ir_type& k, double ainf) {
    auto fail_at = [&](const wamit_radiation_row& row) {
        plugins::fail("*** ERROR *** pelagor: " + wamit_place(file, row.line) + ", modes (" + std::to_string(i) + ", " +
                      std::to_string(j) +
                      "): the coefficients are too large: made dimensional, they are not finite numbers");
    };
    // Tested before the slots, because this value was subtracted from them and its overflow could
    // otherwise be blamed on another row.
    if (!std::isfinite(ainf)) fail_at(*pr[1]);
    // Slot g came from row g + 1, except slot 0, which came from row 0.
    for (int g = 0; g < k.NFREQ; ++g)
        if (!std::isfinite(k.A[static_cast<std::size_t>(g)]) || !std::isfinite(k.B[static_cast<std::size_t>(g)]))
            fail_at(*pr[static_cast<std::size_t>(g == 0 ? 0 : g + 1)]);
}

}  // namespace

std::string kernel_dump_name(char letter, const std::string& prefix, int a, int b) {
    char indices[32];
    // Indices are padded with a blank to two places: letter r, prefix out and pair (3, 4) give
    // "rout_ 3_ 4.bin".
    std::snprintf(indices, sizeof indices, "_%2d_%2d", a, b);
    return std::string(1, letter) + prefix + indices + ".bin";
}

void WAMITRADIATION_INITIALISE(radiation_type& r) {
    const std::string file = r.FILE_BASE + ".1";
    const std::vector<wamit_radiation_row> rows = WAMIT_READ_RADIATION(file);
    const bool dump = r.DUMP_PREFIX.find_first_not_of(' ') != std::string::npos;
    std::vector<const wamit_radiation_row*> pr;
    for (int i = 1; i <= NMODE; ++i) {
        for (int j = 1; j <= NMODE; ++j) {
            pr.clear();
            int positive = 0;
            const wamit_radiation_row* last_infinite = nullptr;
            for (const wamit_radiation_row& row : rows) {
                if (row.I != i || row.J != j) continue;
                pr.push_back(&row);
                positive += row.PER > 0.0;
                if (row.PER == 0.0) last_infinite = &row;
            }
            // The pair's record is left untouched, so its NFREQ stays at the default 0 and the
            // update skips it.
            if (positive == 0) {
                // No kernel; the infinite-frequency term stays, as in the effective mass.
                if (last_infinite) {
                    r.AINF(i - 1, j - 1) = last_infinite->A * r.RHO;
                    if (!std::isfinite(r.AINF(i - 1, j - 1)))
                        plugins::fail("*** ERROR *** pelagor: " + wamit_place(file, last_infinite->line) +
                                      ": the added mass is too large: made dimensional, it is not a finite number");
                }
                continue;
            }
            trf2ir_type& k = r.rad(i, j);
            const double ainf = pair_frequencies(file, i, j, pr, k);
            // Takes the nondimensional ainf, since it is subtracted before the scaling by density;
            // AINF below holds the dimensional value.
            to_transfer_function(k, r.KIND, ainf, r.RHO);
            r.AINF(i - 1, j - 1) = ainf * r.RHO;
            check_dimensional(file, i, j, pr, k, r.AINF(i - 1, j - 1));
            // A span of 0 is replaced by the longest wave period of the first pair that has any,
            // and later pairs keep it. Slot 1 is used because slot 0 sits at 1e-8 rad/s and would
            // give a span of some 6e8 s.
            if (r.SPAN == 0.0) r.SPAN = TWO_PI / k.OMEGA[1];
            // Built once, by the first pair with a kernel, because the records keep raw pointers
            // into it. A span of 20 s in steps of 0.1 s gives 201 lags, both ends included.
            if (r.TAU.empty()) {
                check_lag_grid("radiation", 0.0, r.SPAN, r.DT);
                const int ntau = whole_steps(r.SPAN, r.DT) + 1;
                r.TAU.assign(static_cast<std::size_t>(ntau), 0.0);
                for (int q = 1; q < ntau; ++q) r.TAU[static_cast<std::size_t>(q)] = r.TAU[static_cast<std::size_t>(q - 1)] + r.DT;
            }
            // The kernels of one j are driven by the same motion component, so they share its
            // history.
            std::vector<double>& history = r.HIST[static_cast<std::size_t>(j - 1)];
            if (history.empty()) history.assign(r.TAU.size(), 0.0);
            k.NTAU = static_cast<int>(r.TAU.size());
            k.TAU = r.TAU.data();
            k.DT = r.DT;
            k.IRF.assign(r.TAU.size(), 0.0);
            k.X = history.data();
            TRF2IR_CALC_IRF_CORR(k);
            // Finite coefficients can still overflow when the transform sums them, so the kernel
            // is tested as well.
            if (!Eigen::Map<const VecX>(k.IRF.data(), k.NTAU).allFinite())
                plugins::fail("*** ERROR *** pelagor: " + pair_text(file, i, j) +
                              ": the memory kernel is not finite: the coefficients are too large");
            if (dump) {
                const std::string name = kernel_dump_name('r', r.DUMP_PREFIX, i, j);
                // A failed dump stops the set-up here, whereas the diffraction kernels only report
                // it.
                if (!TRF2IR_DUMP(k, name))
                    plugins::fail("*** ERROR *** pelagor: the kernel dump file " + name + " cannot be written");
            }
        }
    }
}

void WAMITRADIATION_UPDATE(radiation_type& r, double time, const Vec6& vel, const Vec6& acc) {
    // KIND must still be the one the kernels were built with, as it decides which motion they
    // expect.
    const Vec6& u = r.KIND == 1 ? vel : acc;
    for (int i = 1; i <= NMODE; ++i) {
        double f = 0.0;
        for (int j = 1; j <= NMODE; ++j) {
            trf2ir_type& k = r.rad(i, j);
            if (k.NFREQ == 0) continue;
            TRF2IR_CONVOLUTION(k, time, u(j - 1));
            f += k.RESULT;
        }
        r.FRAD(i - 1) = f;
    }
    // The added-mass term uses the acceleration for either KIND; both parts are turned into a
    // reaction on the body by the minus signs.
    r.FRAD = -r.FRAD - r.AINF * acc;
}

}  // namespace ardvane::pelagor
