#include "plugins/pelagor/wamit_diffraction.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "plugins/common/sizes.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/pelagor/wamit_radiation.hpp"

namespace ardvane::pelagor {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double SAME_HEADING = 1.0e-6;  // [rad]

// The headings of the rows of the first period, in the order of the file.
std::vector<double> first_period_headings(const std::string& file, const std::vector<wamit_excitation_row>& rows) {
    std::vector<double> headings;
    for (std::size_t n = 0; n < rows.size() && rows[n].PER == rows[0].PER; ++n) {
        if (n > 0 && rows[n].BETA == rows[n - 1].BETA) continue;
        if (std::find(headings.begin(), headings.end(), rows[n].BETA) != headings.end())
            plugins::fail("*** ERROR *** pelagor: " + wamit_place(file, rows[n].line) +
                          ": the rows of one wave heading must come together within a period");
        headings.push_back(rows[n].BETA);
    }
    return headings;
}

// The periods of every mode and heading must decrease strictly in file order.
void check_periods(const std::string& file, const std::vector<wamit_excitation_row>& rows) {
    std::map<std::pair<int, double>, double> last;
    for (const wamit_excitation_row& r : rows) {
        if (r.I < 1 || r.I > NMODE) continue;
        const auto [it, first] = last.try_emplace({r.I, r.BETA}, r.PER);
        if (first) continue;
        if (!(r.PER < it->second))
            plugins::fail("*** ERROR *** pelagor: " + wamit_place(file, r.line) +
                          ": the wave periods of a mode and heading must decrease strictly");
        it->second = r.PER;
    }
}

// Every row belongs to one of the headings of the first period (as the kernels match them), and
// its coefficients times rho g, the kernels' transfer function, are numbers.
void check_rows(const std::string& file, const std::vector<wamit_excitation_row>& rows,
                const std::vector<double>& headings, double rho_g) {
    for (const wamit_excitation_row& r : rows) {
        const bool listed = std::any_of(headings.begin(), headings.end(), [&](double h) {
            return std::abs(r.BETA * PI / 180.0 - h * PI / 180.0) < SAME_HEADING;
        });
        if (!listed)
            plugins::fail("*** ERROR *** pelagor: " + wamit_place(file, r.line) + ": the wave heading " +
                          plugins::number_text(r.BETA) + " deg is not one of the headings of the first period");
        if (!std::isfinite(r.RE * rho_g) || !std::isfinite(r.IM * rho_g))
            plugins::fail("*** ERROR *** pelagor: " + wamit_place(file, r.line) +
                          ": the excitation is too large: times density and gravity it is not a finite number");
    }
}

// The bracket (d, f) of `beta` among the headings, searched from the last one: at most NWDIR
// moves towards it, then every pair in turn. False when no pair encloses beta (not finite).
bool find_bracket(const diffraction_type& dd, double beta, int& d, int& f, double& c, double& b) {
    const int n = dd.NWDIR;
    auto encloses = [&](int dn, int fn) {
        c = wrapped_angle(dd.WDIRS[static_cast<std::size_t>(dn - 1)] - beta);
        b = wrapped_angle(dd.WDIRS[static_cast<std::size_t>(fn - 1)] - beta);
        return c <= 0.0 && b >= 0.0;
    };
    for (int move = 0; move <= n; ++move) {
        if (encloses(d, f)) return true;
        const int step = std::abs(b) > std::abs(c) ? -1 : 1;
        d = (d - 1 + step + n) % n + 1;
        f = (f - 1 + step + n) % n + 1;
    }
    for (d = 1; d <= n; ++d) {
        f = d % n + 1;
        if (encloses(d, f)) return true;
    }
    return false;
}

}  // namespace

double wrapped_angle(double x) {
    if (!std::isfinite(x)) return x;
    // Far out, a turn is below the angle's precision and the loops would never end: a
    // remainder first (an angle within a thousand radians is wrapped by the loops alone).
    if (std::abs(x) > 1000.0) x = std::remainder(x, TWO_PI);
    while (x < -PI) x += TWO_PI;
    while (x >= PI) x -= TWO_PI;
    return x;
}

void WAMITDIFFRACTION_INITIALISE(diffraction_type& d) {
    const std::string file = d.FILE_BASE + ".3";
    d.ROWS = WAMIT_READ_EXCITATION(file);
    check_periods(file, d.ROWS);
    d.WDIRS = first_period_headings(file, d.ROWS);
    check_rows(file, d.ROWS, d.WDIRS, d.RHO * d.GRAV);
    check_lag_grid("diffraction", d.TSPAN_NEG, d.TSPAN_POS, d.DT);
    std::sort(d.WDIRS.begin(), d.WDIRS.end());
    d.NWDIR = static_cast<int>(d.WDIRS.size());
    // A list closing the circle (0 .. 360, -180 .. 180) drops its last, repeated heading.
    while (d.NWDIR > 1 && d.WDIRS[static_cast<std::size_t>(d.NWDIR - 1)] - d.WDIRS[0] >= 360.0) --d.NWDIR;
    for (double& w : d.WDIRS) w = w * PI / 180.0;
    d.DIF.assign(static_cast<std::size_t>(NMODE * d.NWDIR), trf2ir_type{});
    d.BUILT.assign(static_cast<std::size_t>(d.NWDIR), 0);
    d.IWDIRS = {1, std::min(2, d.NWDIR)};
    d.FDIF.setZero();
}

void WAMITDIFFRACTION_INITIALISE_IRF_WDIR(diffraction_type& d, int s) {
    const double heading = d.WDIRS[static_cast<std::size_t>(s - 1)];
    const bool dump = d.DUMP_PREFIX.find_first_not_of(' ') != std::string::npos;
    d.BUILT[static_cast<std::size_t>(s - 1)] = 1;
    for (int j = 1; j <= NMODE; ++j) {
        trf2ir_type& k = d.dif(j, s);
        k.NFREQ = 0;
        k.OMEGA.clear();
        k.A.clear();
        k.B.clear();
        // Slot 1 is zero frequency: the real part of the longest period held down to 0.
        double degrees = 0.0;  // the heading as the file writes it, for messages
        for (const wamit_excitation_row& r : d.ROWS) {
            if (r.I != j || !(std::abs(r.BETA * PI / 180.0 - heading) < SAME_HEADING)) continue;
            if (k.OMEGA.empty()) {
                degrees = r.BETA;
                k.OMEGA.push_back(0.0);
                k.A.push_back(0.0);
                k.B.push_back(r.RE);
            }
            k.OMEGA.push_back(TWO_PI / r.PER);
            k.A.push_back(r.IM);
            k.B.push_back(r.RE);
        }
        if (k.OMEGA.empty()) continue;
        k.NFREQ = static_cast<int>(k.OMEGA.size());
        const double rho_g = d.RHO * d.GRAV;
        for (int g = 0; g < k.NFREQ; ++g) {
            k.A[static_cast<std::size_t>(g)] *= rho_g;
            k.B[static_cast<std::size_t>(g)] *= rho_g;
        }
        if (d.TAU_GRID.empty()) {
            const int nneg = whole_steps(std::abs(d.TSPAN_NEG), d.DT);
            const int npos = whole_steps(std::abs(d.TSPAN_POS), d.DT);
            d.TAU_GRID.assign(static_cast<std::size_t>(nneg + npos + 1), 0.0);
            for (int q = nneg - 1; q >= 0; --q)
                d.TAU_GRID[static_cast<std::size_t>(q)] = d.TAU_GRID[static_cast<std::size_t>(q + 1)] - d.DT;
            for (int q = nneg + 1; q <= nneg + npos; ++q)
                d.TAU_GRID[static_cast<std::size_t>(q)] = d.TAU_GRID[static_cast<std::size_t>(q - 1)] + d.DT;
            d.ETA_HISTORY.assign(d.TAU_GRID.size(), 0.0);
        }
        k.NTAU = static_cast<int>(d.TAU_GRID.size());
        k.TAU = d.TAU_GRID.data();
        k.X = d.ETA_HISTORY.data();
        k.DT = d.DT;
        k.IRF.assign(d.TAU_GRID.size(), 0.0);
        TRF2IR_CALC_IRF(k);
        if (!Eigen::Map<const VecX>(k.IRF.data(), k.NTAU).allFinite())
            plugins::fail("*** ERROR *** pelagor: WAMIT file " + d.FILE_BASE + ".3, mode " + std::to_string(j) +
                          ", heading " + plugins::number_text(degrees) +
                          " deg: the excitation kernel is not finite: the coefficients are too large");
        if (dump) {
            // A diagnostic file: the simulation goes on without it.
            const std::string name = kernel_dump_name('d', d.DUMP_PREFIX, j, s);
            if (!TRF2IR_DUMP(k, name))
                plugins::console_line("*** WARNING *** pelagor: the kernel dump file " + name + " cannot be written");
        }
    }
}

void WAMITDIFFRACTION_UPDATE(diffraction_type& d, double time, double eta, double beta) {
    d.FDIF.setZero();
    if (d.NWDIR == 0) return;
    int dn = d.IWDIRS[0], fn = d.IWDIRS[1];
    if (d.NWDIR == 1) {
        d.WFUNC = {1.0, 0.0};
    } else {
        double c = 0.0, b = 0.0;
        if (!find_bracket(d, beta, dn, fn, c, b)) {
            d.FDIF.setConstant(std::numeric_limits<double>::quiet_NaN());
            return;
        }
        d.IWDIRS = {dn, fn};
        d.WFUNC[0] = b / (b - c);
        d.WFUNC[1] = 1.0 - d.WFUNC[0];
    }
    for (int side = 0; side < std::min(d.NWDIR, 2); ++side) {
        const int s = side == 0 ? dn : fn;
        if (!d.BUILT[static_cast<std::size_t>(s - 1)]) WAMITDIFFRACTION_INITIALISE_IRF_WDIR(d, s);
        for (int j = 1; j <= NMODE; ++j) {
            trf2ir_type& k = d.dif(j, s);
            if (k.NFREQ == 0) continue;
            TRF2IR_CONVOLUTION(k, time, eta);
            d.FDIF(j - 1) += d.WFUNC[static_cast<std::size_t>(side)] * k.RESULT;
        }
    }
}

}  // namespace ardvane::pelagor
