/*
 * Marches a radial velocity profile downstream in explicit steps and gathers integrals and chosen
 * profiles on the way. All data live in one DravikState: with the parameters set, DRAVIK_PREPARE
 * sizes the arrays, DRAVIK_INIT_GRID fills them from the initial table, and DRAVIK_WAKE_STEP is
 * then called until it returns true. Each step takes its derivatives and the viscosity from the
 * old u, advances u, and only then integrates and captures.
 */
#include "plugins/dravik/wake_deficit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plugins/common/stop_rule.hpp"

namespace ardvane::dravik {

namespace {

using column = std::vector<double>;

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The deficit-flux change, the disc and core sums and the outflow at the core's edge, on the
// new u (step records 2, 3, 9 and 11 to 14, 17).
void integrals(DravikState& s, step_record& rec) {
    const int nr = s.nr;
    const column& u = s.q[0];
    column& flux = s.q[2];
    double M = 0.0, Qa = 0.0, Qb = 0.0, Ac = 0.0;
    double Q2 = 0.0, Acore = 0.0, Dcore = 0.0, A1 = 0.0, Q1 = 0.0;
    // These flags latch: once a region has ended, a segment further out cannot reopen it, even if
    // u dips again.
    bool in_two = true, in_core = true, in_disc = true;
    int j_edge = nr;  // 1-based
    for (int j = 1; j < nr; ++j) {
        const auto i = static_cast<std::size_t>(j - 1);
        const double Sa = s.S[i], Sb = s.S[i + 1];
        const double rbar = 0.5 * (Sa + Sb);
        // Mean radius times width makes this the exact area of the ring between Sa and Sb, as 2
        // rbar (Sb - Sa) = Sb^2 - Sa^2.
        const double dA = sp::TWO_PI * rbar * (Sb - Sa);
        const double ubar = 0.5 * (u[i] + u[i + 1]);
        M += 0.5 * ((u[i] - s.U0[i]) + (u[i + 1] - s.U0[i + 1])) * dA;
        // Running sum from the axis outward. The last point has no segment of its own and keeps
        // the zero from the grid set-up.
        flux[i] = M;
        // This sum takes segments that lie wholly inside the disc, the later one those whose
        // middle does. With dr = 0.35 the segment from 0.7 to 1.05 has its middle at 0.875, so it
        // counts in Q1 but not in Qa.
        if (Sb <= 1.0) {
            Qa += ubar * dA;
            Qb += ubar * ubar * ubar * dA;
            Ac += dA;
        }
        in_two = in_two && Sa < 2.0;
        if (in_two) Q2 += ubar * dA;
        // The core ends at the first segment beyond radius 0.5 whose mean u exceeds 0.8. If there
        // is none, j_edge stays at the last point.
        if (in_core && !(ubar <= sp::C0_8 || rbar <= 0.5)) {
            in_core = false;
            j_edge = j;
        }
        if (in_core) {
            Acore += dA;
            Dcore += (1.0 - ubar) * dA;
        }
        in_disc = in_disc && rbar <= 1.0;
        if (in_disc) {
            A1 += dA;
            Q1 += ubar * dA;
        }
    }
    const auto edge = static_cast<std::size_t>(j_edge - 1);
    const double Vout = s.q[1][edge];
    // Adds the flow through the cylinder wall of length dx at the core's edge. The sum carries
    // over from step to step, so the integrals may run just once per step.
    s.Xout += sp::TWO_PI * s.S[edge] * s.params.dx * Vout;
    rec[1] = Qa / Ac;
    rec[2] = Qb / Ac;
    rec[8] = Q2;
    rec[10] = Vout;
    rec[11] = s.Xout;
    rec[12] = Q2 + s.Xout;
    rec[13] = Dcore / Acore;
    rec[16] = Q1 / A1;
}

// Profiles of the chosen channels at every position passed by this step, in index order.
void capture(DravikState& s) {
    const auto nr = static_cast<std::size_t>(s.nr);
    for (std::size_t i = 0; i < s.params.pos.size(); ++i) {
        // The comparison is strict: a position equal to x waits for the next step. Clearing the
        // flag keeps each position to one capture, which is what bounds the writes to the storage
        // sized in DRAVIK_PREPARE.
        if (!s.pending[i] || !(s.x > s.params.pos[i])) continue;
        s.pending[i] = 0;
        for (int c : s.params.chan) {
            const column& quantity = s.q[static_cast<std::size_t>(c - 1)];
            std::copy(quantity.begin(), quantity.end(), s.columns.begin() + static_cast<std::ptrdiff_t>(s.ncolumns * nr));
            ++s.ncolumns;
        }
    }
}

}  // namespace

DravikState& dravik_state() {
    static DravikState s;
    return s;
}

void reset_dravik_state() { dravik_state() = DravikState{}; }

// Needs at least two points, and out must not share storage with a, since a[j - 1] is read after
// out[j - 1] has been written.
void DRAVIK_DDR(std::span<const double> a, double dr, std::span<double> out) {
    const std::size_t n = a.size();
    out[0] = (a[1] - a[0]) / dr;
    for (std::size_t j = 1; j + 1 < n; ++j) out[j] = (a[j + 1] - a[j - 1]) / (2.0 * dr);
    out[n - 1] = (a[n - 1] - a[n - 2]) / dr;
}

// Each divisor is the sum of the weights in its line (8, 10 or 11), so a constant column passes
// through unchanged up to the ends.
void DRAVIK_SMOOTH5(std::span<const double> c, std::span<double> out) {
    const std::size_t n = c.size();
    out[0] = (5.0 * c[0] + 2.0 * c[1] + c[2]) / 8.0;
    out[1] = (2.0 * c[0] + 5.0 * c[1] + 2.0 * c[2] + c[3]) / 10.0;
    for (std::size_t j = 2; j + 2 < n; ++j)
        out[j] = (c[j - 2] + 2.0 * c[j - 1] + 5.0 * c[j] + 2.0 * c[j + 1] + c[j + 2]) / 11.0;
    out[n - 2] = (c[n - 4] + 2.0 * c[n - 3] + 5.0 * c[n - 2] + 2.0 * c[n - 1]) / 10.0;
    out[n - 1] = (c[n - 3] + 2.0 * c[n - 2] + 5.0 * c[n - 1]) / 8.0;
}

void DRAVIK_MID_RADIUS(std::span<const double> r, std::span<double> S) {
    const std::size_t n = r.size();
    // The first value is half a step rather than zero, which lets the march divide by S on the
    // axis. With dr = 0.1, S starts 0.05, 0.1, 0.2.
    S[0] = 0.5 * (r[0] + r[1]);
    for (std::size_t j = 1; j + 1 < n; ++j) S[j] = 0.5 * (r[j - 1] + r[j + 1]);
    S[n - 1] = 0.5 * (r[n - 1] + r[n - 2]);
}

void DRAVIK_WAKE_SHAPE(std::span<const double> u, std::span<const double> S, wake_shape_state& shape, double& b,
                       double& D) {
    const std::size_t n = u.size();
    double Dmax = 0.0;
    std::size_t js = n;  // 1-based segment at which the scan stopped
    for (std::size_t j = 1; j < n; ++j) {
        Dmax = std::max(Dmax, 1.0 - 0.5 * (u[j - 1] + u[j]));
        if (S[j] > sp::C0_9 && u[j] > sp::C0_95) {
            js = j;
            break;
        }
    }
    // The half-width is the S just inside the point that ended the scan, or the outermost S if
    // none did. With dr = 0.1 and u first above 0.95 at S = 1.2, b_raw is 1.1, and the first step
    // gives b = 0.5 (1.1 + 1.3) = 1.2.
    const double b_raw = S[js - 1];
    if (shape.first) {
        b = 0.5 * (b_raw + sp::C1_3);
        D = 0.5 * (Dmax + sp::C0_6);
        shape.D_first = Dmax;
        shape.D_prev = sp::C0_6;
        shape.first = false;
    } else {
        b = 0.5 * (b_raw + shape.b_prev);
        D = 0.5 * (shape.D_first + shape.D_prev);
        shape.D_prev = Dmax;
    }
    // Keeps the raw width, not the average, so each b depends on two steps only.
    shape.b_prev = b_raw;
}

void DRAVIK_RADIAL_VELOCITY(std::span<const double> w, std::span<const double> S, double dr, std::span<double> V) {
    const std::size_t n = w.size();
    double I = 0.0;
    V[0] = 0.0;
    // Inside, the integral steps over the two neighbours of each point; the last point closes
    // with the trapezoid.
    for (std::size_t j = 1; j + 1 < n; ++j) {
        I += 0.5 * dr * (w[j + 1] + w[j - 1]);
        // The minus sign makes V point towards the axis where u recovers downstream (positive
        // integral).
        V[j] = -I / S[j];
    }
    I += 0.5 * dr * (w[n - 1] + w[n - 2]);
    V[n - 1] = -I / S[n - 1];
}

void DRAVIK_EULER_STEP(std::span<const double> u, std::span<const double> dudx, double dx, std::span<double> u_new) {
    for (std::size_t j = 0; j < u.size(); ++j) u_new[j] = u[j] + dx * dudx[j];
}

double DRAVIK_F1(double x) {
    if (x > 8.0) return 1.0;
    // At x = 4, g is about 0.354 and the result about 0.227; at x = 8 the sine term vanishes and
    // the value meets the constant 1.
    const double g = std::pow(x / 8.0, 1.5);
    return g - std::sin(sp::TWO_PI * g) / sp::TWO_PI;
}

double DRAVIK_F2(double x, double k2) {
    double k;
    if (x <= 4.0) {
        k = sp::C0_0005;
    } else if (x <= 12.0) {
        k = sp::C0_0002 * x - sp::C0_0003;
    } else if (x <= 20.0) {
        // B is chosen so that the cubic reaches k2 exactly at x = 20. The pieces also join at x =
        // 4 (0.0008 - 0.0003 = 0.0005) and at x = 12, where the cubic term is zero.
        const double B = (k2 - (sp::C0_0002 * 20.0 - sp::C0_0003)) / (8.0 * 8.0 * 8.0);
        k = sp::C0_0002 * x - sp::C0_0003 + B * std::pow(x - 12.0, 3);
    } else {
        k = k2;
    }
    // The caller multiplies by k2 again to get the effective coefficient; k2 must not be zero
    // here.
    return k / k2;
}

void DRAVIK_PREPARE(DravikState& s) {
    const wake_deficit_params_type& p = s.params;
    const double points = 5.0 / p.dr;
    // Written as a negated comparison so that a NaN or infinite quotient (dr = 0) also stops,
    // before the conversion to int. A dr of 0.1 gives 50 points.
    if (!(points < MAX_POINTS + 1)) plugins::fail("dr too small - increase to e.g.0.01");
    s.nr = static_cast<int>(points);
    const std::string head = "*** ERROR *** Wake deficit: ";
    if (s.nr < MIN_POINTS)
        plugins::fail(head + "dr = " + number(p.dr) + " leaves fewer than " + std::to_string(MIN_POINTS) +
                      " radial points within 5 radii");
    if (!(p.dx > 0.0) || !std::isfinite(p.dx)) plugins::fail(head + "dx = " + number(p.dx) + " must be positive");
    // With a NaN or infinite end, x >= xmax might never hold and the march would not finish.
    if (!std::isfinite(p.xmax)) plugins::fail(head + "the last downstream position is not a number");
    const std::size_t captured = p.pos.size() * p.chan.size();
    if (captured > MAX_COLUMNS)
        plugins::fail(head + std::to_string(p.pos.size()) + " positions of " + std::to_string(p.chan.size()) +
                      " channels make more than " + std::to_string(MAX_COLUMNS) + " profiles");
    const auto nr = static_cast<std::size_t>(s.nr);
    for (column& c : s.q) c.assign(nr, 0.0);
    for (column* c : {&s.u_new, &s.U0, &s.S, &s.work}) c->assign(nr, 0.0);
    s.columns.assign(captured * nr, 0.0);
    s.ncolumns = 0;
    s.pending.assign(p.pos.size(), 1);
    s.shape = wake_shape_state{};
    s.first_step = true;
    s.x = s.x_smooth = s.Xout = 0.0;
}

void DRAVIK_INIT_GRID(DravikState& s) {
    // This also zeroes V, so the first step has no radial convection.
    for (column& c : s.q) std::fill(c.begin(), c.end(), 0.0);
    column& r = s.q[6];
    column& u = s.q[0];
    s.x = 0.0;
    double radius = 0.0;
    const int N = s.nrows;
    for (std::size_t j = 0; j < r.size(); ++j) {
        if (j > 0) radius += s.params.dr;
        r[j] = radius;
        // The first row beyond the radius closes the interval; the last interval of the table
        // is not interpolated.
        int i = 1;
        while (i <= N && !(s.table_r[static_cast<std::size_t>(i - 1)] > radius)) ++i;
        const auto k = static_cast<std::size_t>(i - 1);
        // The search leaves table_r[k - 1] <= radius < table_r[k], so the interpolation cannot
        // divide by zero even with repeated radii. For rows at 0, 1, 2 with u = 0.5, 0.7, 1.0,
        // radius 0.5 gives 0.6 and radius 1.5 gives 1.0. The table needs at least one row.
        if (i == 1)
            u[j] = s.table_u[0];
        else if (i < N)
            u[j] = s.table_u[k - 1] + (radius - s.table_r[k - 1]) / (s.table_r[k] - s.table_r[k - 1]) *
                                          (s.table_u[k] - s.table_u[k - 1]);
        else
            u[j] = s.table_u[static_cast<std::size_t>(N - 1)];
    }
    DRAVIK_MID_RADIUS(r, s.S);
}

bool DRAVIK_WAKE_STEP(DravikState& s, step_record& rec) {
    const wake_deficit_params_type& p = s.params;
    const std::size_t nr = static_cast<std::size_t>(s.nr);
    auto Q = [&](int k) -> column& { return s.q[static_cast<std::size_t>(k - 1)]; };
    const double x = s.x;
    const double F1 = DRAVIK_F1(x), F2 = DRAVIK_F2(x, p.k2), k2eff = F2 * p.k2;

    DRAVIK_DDR(Q(1), p.dr, s.work);
    DRAVIK_SMOOTH5(s.work, Q(4));
    for (std::size_t j = 0; j < nr; ++j) s.work[j] = s.S[j] * Q(4)[j];
    DRAVIK_DDR(s.work, p.dr, Q(5));
    double b = 0.0, D = 0.0;
    DRAVIK_WAKE_SHAPE(Q(1), s.S, s.shape, b, D);
    const double eps_shear = k2eff * b * D, eps_amb = p.k1 * p.ti * F1, eps = eps_shear + eps_amb;
    DRAVIK_SMOOTH5(Q(5), s.work);
    // The filter cannot work in place, so its result is swapped in, which copies and allocates
    // nothing.
    std::swap(Q(5), s.work);
    // Convection with the radial velocity of the step before, diffusion, and du/dx.
    for (std::size_t j = 0; j < nr; ++j) {
        Q(8)[j] = Q(2)[j] * Q(4)[j];
        Q(9)[j] = eps / s.S[j] * Q(5)[j];
        // Solves the momentum equation for du/dx by dividing by u, which therefore must not reach
        // zero at any point.
        Q(10)[j] = (Q(9)[j] - Q(8)[j]) / Q(1)[j];
        s.work[j] = s.S[j] * Q(10)[j];
    }
    // V is replaced only now, after the convection term has used the old one.
    DRAVIK_RADIAL_VELOCITY(s.work, s.S, p.dr, Q(2));
    DRAVIK_EULER_STEP(Q(1), Q(10), p.dx, s.u_new);
    if (s.first_step) {
        // Must come before u is swapped below: U0 is the initial profile against which the deficit
        // flux is measured.
        s.U0 = Q(1);
        s.first_step = false;
    }
    // Smooths u whenever more than 0.5 has been marched since the last time: with dx = 0.2 at x =
    // 0.6, then 1.2. V and du/dx keep their values from before the smoothing.
    if (x - s.x_smooth > 0.5) {
        s.x_smooth = x;
        DRAVIK_SMOOTH5(s.u_new, s.work);
        std::swap(s.u_new, s.work);
    }
    std::swap(Q(1), s.u_new);

    rec[0] = x;
    rec[3] = b;
    rec[4] = D;
    rec[5] = eps_shear;
    rec[6] = eps_amb;
    rec[7] = eps;
    rec[9] = k2eff;
    rec[14] = F2;
    rec[15] = F1;
    integrals(s, rec);
    // Runs before x moves on: a captured u is already the new one, while channel 6 still shows the
    // x at which the step began.
    capture(s);
    // The step at or just beyond xmax is still carried out and recorded: dx = 0.5 and xmax = 2
    // make five steps, from x = 0 to x = 2.
    if (x >= p.xmax) return true;
    s.x = x + p.dx;
    std::fill(Q(6).begin(), Q(6).end(), s.x);
    return false;
}

}  // namespace ardvane::dravik
