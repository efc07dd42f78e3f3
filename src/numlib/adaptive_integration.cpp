/*
 * Integrates a function over a finite interval by bisecting the worst subinterval until the summed
 * error estimate meets the tolerance. gauss_kronrod gives value and error for one subinterval;
 * adaptive_driver keeps them in parallel lists, puts one half in the bisected entry's slot and
 * appends the other. adaptive_sort_errors then picks the next entry to bisect. maxerr, errmax and
 * nrmax carry state from one sort to the next, so the sort has to run once after every bisection,
 * when the lists already hold both halves. NUMLIB_INTEGRATE_ADAPTIVE provides the storage and
 * publishes the returned code in the shared state.
 */
#include "numlib/adaptive_integration.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numlib/kronrod_tables.hpp"
#include "numlib/machine_constants.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::numlib {

namespace {

// Fixed settings of NUMLIB_INTEGRATE_ADAPTIVE.
constexpr int RULE_KEY = 2;              // 21-point rule
constexpr int LIMIT = 1000;              // largest number of subintervals
constexpr int WORK_LENGTH = 4 * LIMIT;   // four real lists of LIMIT entries

}  // namespace

KronrodResult gauss_kronrod(int key, const Integrand& f, double a, double b) {
    const KronrodRule& rule = kronrod_rules()[std::clamp(key, 1, 6) - 1];
    const int m = rule.m;
    const double epmach = D1MACH(4);
    const double uflow = D1MACH(1);
    const double centr = 0.5 * (a + b);
    const double hlgth = 0.5 * (b - a);
    const double dhlgth = std::abs(hlgth);

    // Values at the symmetric node pairs; the Gauss nodes are the odd positions.
    double fv1[31], fv2[31];
    const double fc = f(centr);
    // The centre belongs to the Gauss rule only for odd m. With m = 7 (15 points) its weight is
    // wg[3]; with m = 10 (21 points) the Gauss sum starts at 0.
    double resg = (m % 2 == 1) ? rule.wg[(m - 1) / 2] * fc : 0.0;
    double resk = rule.wgk[m] * fc;
    double resabs = std::abs(resk);
    for (int i = 0; i < m; ++i) {
        const double absc = hlgth * rule.xgk[i];
        const double fval1 = f(centr - absc);
        const double fval2 = f(centr + absc);
        fv1[i] = fval1;
        fv2[i] = fval2;
        const double fsum = fval1 + fval2;
        if (i % 2 == 1) resg += rule.wg[(i - 1) / 2] * fsum;
        resk += rule.wgk[i] * fsum;
        resabs += rule.wgk[i] * (std::abs(fval1) + std::abs(fval2));
    }
    const double reskh = 0.5 * resk;
    double resasc = rule.wgk[m] * std::abs(fc - reskh);
    for (int i = 0; i < m; ++i) {
        resasc += rule.wgk[i] * (std::abs(fv1[i] - reskh) + std::abs(fv2[i] - reskh));
    }
    KronrodResult r;
    r.result = resk * hlgth;
    r.resabs = resabs * dhlgth;
    r.resasc = resasc * dhlgth;
    r.abserr = std::abs((resk - resg) * hlgth);
    // The raw Gauss-Kronrod difference is rescaled and capped at resasc. For resasc = 1, a
    // difference of 1e-4 becomes 0.02^1.5, about 2.8e-3, while 1e-8 shrinks to about 2.8e-9. The
    // test keeps a zero resasc out of the division.
    if (r.resasc != 0.0 && r.abserr != 0.0) {
        r.abserr = r.resasc * std::min(1.0, std::pow(200.0 * r.abserr / r.resasc, 1.5));
    }
    if (r.resabs > uflow / (50.0 * epmach)) r.abserr = std::max(epmach * 50.0 * r.resabs, r.abserr);
    return r;
}

void adaptive_sort_errors(int limit, int last, int& maxerr, double& errmax, const double* elist,
                          int* iord, int& nrmax) {
    // 1-based views of the lists.
    auto E = [elist](int i) { return elist[i - 1]; };
    auto I = [iord](int i) -> int& { return iord[i - 1]; };
    if (last <= 2) {
        I(1) = 1;
        I(2) = 2;
    } else {
        // The error of the bisected interval's first half may have fallen below those ahead of
        // it in the list: move it down.
        const double errmax_new = E(maxerr);
        if (nrmax != 1) {
            const int ido = nrmax - 1;
            for (int i = 1; i <= ido; ++i) {
                const int isucc = I(nrmax - 1);
                if (errmax_new <= E(isucc)) break;
                I(nrmax) = isucc;
                --nrmax;
            }
        }
        // Only the first jupbn positions are kept in order once the list is past half full.
        int jupbn = last;
        // At most limit - last bisections remain, so the tail need not stay sorted. With limit =
        // 1000 and last = 600, 400 bisections remain and 403 positions are kept.
        if (last > limit / 2 + 2) jupbn = limit + 3 - last;
        const double errmin = E(last);
        const int jbnd = jupbn - 1;
        const int ibeg = nrmax + 1;
        int i = ibeg;
        bool placed = false;
        for (; i <= jbnd; ++i) {
            const int isucc = I(i);
            if (errmax_new >= E(isucc)) {
                placed = true;
                break;
            }
            I(i - 1) = isucc;
        }
        // Reaching the end means the new error is below every entry compared, so both halves go to
        // the last two positions. This relies on the driver having stored the smaller error at
        // last.
        if (!placed) {
            I(jbnd) = maxerr;
            I(jupbn) = last;
        } else {
            // Insert maxerr at i - 1, then last by traversing the list bottom-up.
            I(i - 1) = maxerr;
            int k = jbnd;
            bool inserted = false;
            for (int j = i; j <= jbnd; ++j) {
                const int isucc = I(k);
                if (errmin < E(isucc)) {
                    I(k + 1) = last;
                    inserted = true;
                    break;
                }
                I(k + 1) = isucc;
                --k;
            }
            if (!inserted) I(i) = last;
        }
    }
    maxerr = I(nrmax);
    errmax = E(maxerr);
}

int adaptive_driver(const Integrand& f, double a, double b, double epsabs, double epsrel, int key,
                    int limit, double& result, double& abserr, int& neval, int& last,
                    const AdaptiveLists& lists) {
    const double epmach = D1MACH(4);
    const double uflow = D1MACH(1);
    auto A = [&](int i) -> double& { return lists.alist[i - 1]; };
    auto B = [&](int i) -> double& { return lists.blist[i - 1]; };
    auto R = [&](int i) -> double& { return lists.rlist[i - 1]; };
    auto E = [&](int i) -> double& { return lists.elist[i - 1]; };

    int ier = 0;
    neval = 0;
    last = 0;
    result = 0.0;
    abserr = 0.0;
    if (limit < 1) return 6;
    A(1) = a;
    B(1) = b;
    R(1) = 0.0;
    E(1) = 0.0;
    lists.iord[0] = 0;
    // With no positive epsabs, epsrel has to reach 50 epmach, because gauss_kronrod's error floor
    // rules out anything finer. The lists' first entries are set before this return.
    if (epsabs <= 0.0 && epsrel < std::max(50.0 * epmach, 0.5e-28)) return 6;

    const int keyf = std::clamp(key, 1, 6);
    const int points = keyf == 1 ? 15 : 10 * keyf + 1;

    // First pass over [a, b].
    const KronrodResult first = gauss_kronrod(keyf, f, a, b);
    neval = points;
    result = first.result;
    abserr = first.abserr;
    last = 1;
    R(1) = result;
    E(1) = abserr;
    lists.iord[0] = 1;
    double errbnd = std::max(epsabs, epsrel * std::abs(result));
    if (abserr <= 50.0 * epmach * first.resabs && abserr > errbnd) ier = 2;
    if (limit == 1) ier = 1;
    // An error equal to resasc has hit the cap in gauss_kronrod and says little, so a nonzero one
    // is not accepted here even within errbnd.
    if (ier != 0 || (abserr <= errbnd && abserr != first.resasc) || abserr == 0.0) return ier;

    // Bisect the subinterval of largest error until the error sum meets the bound.
    double errmax = abserr;
    int maxerr = 1;
    double area = result;
    double errsum = abserr;
    int nrmax = 1;
    int iroff1 = 0, iroff2 = 0;
    for (last = 2; last <= limit; ++last) {
        const double a1 = A(maxerr);
        const double b1 = 0.5 * (A(maxerr) + B(maxerr));
        const double a2 = b1;
        const double b2 = B(maxerr);
        const KronrodResult h1 = gauss_kronrod(keyf, f, a1, b1);
        const KronrodResult h2 = gauss_kronrod(keyf, f, a2, b2);
        neval += 2 * points;
        const double area12 = h1.result + h2.result;
        const double erro12 = h1.abserr + h2.abserr;
        // Swaps the old interval's share for that of its halves, so errmax must still hold the old
        // error: 0.10 in total with 0.08 replaced by 0.03 leaves 0.05.
        errsum = errsum + erro12 - errmax;
        area = area + area12 - R(maxerr);
        // Capped estimates are no evidence of round-off. Otherwise iroff1 counts bisections that
        // leave the integral the same to about 1e-5 and cut the error by no more than 1%, iroff2
        // those past the tenth subinterval that raise it.
        if (h1.resasc != h1.abserr && h2.resasc != h2.abserr) {
            if (std::abs(R(maxerr) - area12) <= 1.0e-5 * std::abs(area12) && erro12 >= 0.99 * errmax) {
                ++iroff1;
            }
            if (last > 10 && erro12 > errmax) ++iroff2;
        }
        R(maxerr) = h1.result;
        R(last) = h2.result;
        errbnd = std::max(epsabs, epsrel * std::abs(area));
        if (errsum > errbnd) {
            // Later tests override earlier ones, so code 3 wins over 1 and 1 over 2.
            if (iroff1 >= 6 || iroff2 >= 20) ier = 2;  // round-off
            if (last == limit) ier = 1;                // subdivision limit
            // Too small to bisect further.
            if (std::max(std::abs(a1), std::abs(b2)) <=
                (1.0 + 100.0 * epmach) * (std::abs(a2) + 1000.0 * uflow)) {
                ier = 3;
            }
        }
        // The half with the larger error takes the bisected interval's place.
        if (h2.abserr > h1.abserr) {
            A(maxerr) = a2;
            A(last) = a1;
            B(last) = b1;
            R(maxerr) = h2.result;
            R(last) = h1.result;
            E(maxerr) = h2.abserr;
            E(last) = h1.abserr;
        } else {
            A(last) = a2;
            B(maxerr) = b1;
            B(last) = b2;
            E(maxerr) = h1.abserr;
            E(last) = h2.abserr;
        }
        adaptive_sort_errors(limit, last, maxerr, errmax, lists.elist, lists.iord, nrmax);
        if (ier != 0 || errsum <= errbnd) break;
    }
    // A loop that runs out without a break, as when the error sum is NaN and both comparisons
    // fail, leaves last one past the lists.
    if (last > limit) last = limit;
    result = 0.0;
    for (int k = 1; k <= last; ++k) result += R(k);
    abserr = errsum;
    return ier;
}

void NUMLIB_INTEGRATE_ADAPTIVE(const Integrand& f, double a, double b, double epsabs,
                               double epsrel, double& result, double& abserr) {
    std::vector<int> iord(LIMIT);
    std::vector<double> work(WORK_LENGTH);
    const AdaptiveLists lists{work.data(), work.data() + LIMIT, work.data() + 2 * LIMIT,
                              work.data() + 3 * LIMIT, iord.data()};
    int neval = 0, last = 0;
    const int ier = adaptive_driver(f, a, b, epsabs, epsrel, RULE_KEY, LIMIT, result, abserr, neval,
                                    last, lists);
    // Stored after the driver returns, so a status that the integrand itself set during the
    // evaluations is overwritten.
    numlib_state().NUMLIB_STATUS = ier;
}

}  // namespace ardvane::numlib
