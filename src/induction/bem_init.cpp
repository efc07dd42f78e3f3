// The blade-element momentum record of a rotor: its creation with the rotor, and its
// completion once the sections have their places.
#include <algorithm>
#include <cmath>

#include "aero/aero.hpp"
#include "aero/aero_tools.hpp"
#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "induction/induction.hpp"
#include "numlib/akima.hpp"

namespace ardvane::induction {

namespace {

// 1e-4 held in single precision: the smallest grid radius, a fraction of the rotor radius.
constexpr double kMinRadiusNd = 9.999999747378752e-5;

// The relation of the grid from the one read: its Akima splines fitted once for all points.
std::shared_ptr<const a_ct_type> grid_relation(const a_ct_type& read) {
    // The splines go into a copy, so the relation held by the input stays as it was read. A linear
    // relation is copied and needs no fit.
    auto act = std::make_shared<a_ct_type>(read);
    if (act->METHOD == "akima") {
        const int n = act->NDATA;
        std::vector<double> x(n), f(n);
        for (int k = 0; k < n; ++k) x[k] = act->DATA[k][0];
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < n; ++k) f[k] = act->DATA[k][c + 1];
            act->BREAK[c].assign(n, 0.0);
            // Four cubic coefficients per row; column 0 of DATA is r/R and column c + 1 holds the
            // K that spline c follows.
            act->COEF[c].assign(4 * static_cast<std::size_t>(n), 0.0);
            numlib::NUMLIB_AKIMA_SPLINE(n, x.data(), f.data(), act->BREAK[c].data(), act->COEF[c].data());
        }
    }
    return act;
}

// K1..K4 of the relation at r/R = x.
std::array<double, 4> relation_at(const a_ct_type* act, double x) {
    // Without a file one cubic serves all radii: a thrust coefficient of 0.8 gives 0.1968 + 0.0375
    // + 0.0452 = 0.2795.
    if (!act) return {0.0, 0.246, 0.0586, 0.0883};
    std::array<double, 4> K{};
    const int n = act->NDATA;
    if (act->METHOD == "linear") {
        // With rows at 0.2, 0.5 and 1.0, x = 0.6 passes the second row and stops at k = 2, so the
        // rows at 0.5 and 1.0 are used. An x before the first row takes the first pair.
        int k = 1;  // the first row (0-based, from the second) at or beyond x; else the last
        while (k < n - 1 && !(x <= act->DATA[k][0])) ++k;
        for (int c = 0; c < 4; ++c)
            K[c] = aero::INTPOL_R8(x, act->DATA[k - 1][0], act->DATA[k][0], act->DATA[k - 1][c + 1], act->DATA[k][c + 1]);
    } else if (act->METHOD == "akima") {
        for (int c = 0; c < 4; ++c) K[c] = numlib::NUMLIB_SPLINE_VALUE(x, n - 1, act->BREAK[c].data(), act->COEF[c].data());
    }
    return K;
}

}  // namespace

// Checks the sections and counts before it allocates, then hands the finished record to
// rotor.DYN_INDUC, which must already exist. It also changes the input: missing filters get
// defaults and their TAUFAC gets the grid's radii.
void GET_INDUCTION_BEM_INIT(aero::aero_rotor_type& rotor, aero::aero_input_type& input) {
    core::message("Initialization of rotor induction");
    const double pi = core::global_vars().PI;
    if (rotor.BLADE.empty() || rotor.BLADE.front().SEC.size() < 2)
        throw StopRun{1, core::cat("*** ERROR *** Aero rotor ", rotor.NAME,
                                   ": the momentum grid needs at least 2 sections on blade 1")};
    const std::size_t nrad = rotor.BLADE.front().SEC.size();
    // Grid radius j reads section j of whichever blade it uses, so a shorter blade would be
    // indexed past its end. A longer one is accepted; its sections beyond the grid take no part in
    // the momentum balance.
    for (std::size_t b = 1; b < rotor.BLADE.size(); ++b)
        if (rotor.BLADE[b].SEC.size() < nrad)
            throw StopRun{1, core::cat("*** ERROR *** Aero rotor ", rotor.NAME, ": blade ", b + 1, " has ",
                                       rotor.BLADE[b].SEC.size(), " sections, fewer than the ", nrad,
                                       " of blade 1 that the momentum grid uses")};
    if (input.NAZI < 0)
        throw StopRun{1, core::cat("*** ERROR *** Aero rotor ", rotor.NAME, ": nazi ", input.NAZI, " is negative")};
    if (input.TIPLOSS_METHOD != 0 && input.TIPLOSS_METHOD != 1)
        core::msg("*** WARNING *** Tip-loss method ", input.TIPLOSS_METHOD, " of aero rotor ", rotor.NAME,
                  " is not 0 or 1: no tip loss is applied");

    // Filters read from the input are kept. The polynomial runs from the cube down to the
    // constant, and the default weights 0.4 and 0.6 add up to 1.
    if (!input.BEM_FW) input.BEM_FW = dyn_inflow_filter_type{{0.0, -0.4751, 0.4101, 1.921}, 0.4, {}};
    if (!input.BEM_NW) input.BEM_NW = dyn_inflow_filter_type{{0.0, -0.4783, 0.1025, 0.6125}, 0.6, {}};

    auto bem = std::make_unique<bem_induction_type>();
    bem->NRAD = static_cast<int>(nrad);
    bem->NAZI = input.NAZI > 0 ? input.NAZI : 16;
    const std::size_t nazi = static_cast<std::size_t>(bem->NAZI);
    // The product is formed in double, so that a huge count cannot wrap round before it is
    // checked.
    core::check_input_count(static_cast<double>(nazi) * static_cast<double>(nrad), sizeof(bem_grid_point_type),
                            "momentum grid points (nazi x sections)");
    input.BEM_FW->TAUFAC.assign(nrad, 0.0);
    input.BEM_NW->TAUFAC.assign(nrad, 0.0);
    bem->AZIMUTH.resize(nazi);
    bem->AZIMUTH_POSITIVE.resize(nazi);
    const double delta = 2.0 * pi / bem->NAZI;
    for (std::size_t i = 0; i < nazi; ++i) {
        const double a = aero::MOD_PI(static_cast<double>(i) * delta);
        bem->AZIMUTH[i] = a;
        // The small tolerance leaves an angle that rounding put just below 0 near 0 instead of
        // sending it to 2 pi; -pi/2 becomes 3 pi/2.
        bem->AZIMUTH_POSITIVE[i] = a > -kMinRadiusNd ? a : a + 2.0 * pi;
    }
    // Until the post-initialisation places the grid, its radii are the sections' span fractions.
    bem->RADIUS_ND.resize(nrad);
    for (std::size_t j = 0; j < nrad; ++j) bem->RADIUS_ND[j] = rotor.BLADE.front().SEC[j].S_REL;
    bem->AM_NORM.assign(nrad, 0.0);
    bem->CT_AVE.assign(nrad, 0.0);
    bem->CT_INT_DISC.assign(nrad, 0.0);
    if (input.USE_MEAN_AVERAGE_LOAD) bem->VFREE_POL_AVE.assign(nrad, Vec3::Zero());
    bem->GRID.assign(nazi * nrad, bem_grid_point_type{});
    bem->FVAR_OMEGA.TAU = 0.5;
    bem->FVAR_ONOFF.TAU = 2.0;
    if (input.A_CT) bem->A_CT = grid_relation(*input.A_CT);
    bem->KFW.assign(nrad, 1.0);
    bem->FVAR_KFW.assign(nrad, aero::first_order_filter_type{});
    bem->CT_RADIAL.assign(nrad, 0.0);
    // Two cosines per azimuth, one for each of the two skew angles.
    bem->SKEW_COS.assign(2 * nazi, 0.0);

    induction_state_type& st = *rotor.DYN_INDUC;
    st.BEM = std::move(bem);
    st.BLADE.assign(rotor.BLADE.size(), induc_blade_type{});
    for (std::size_t b = 0; b < rotor.BLADE.size(); ++b)
        st.BLADE[b].INDUC_SEC.assign(rotor.BLADE[b].SEC.size(), induc_sec_type{});
}

// Needs GET_INDUCTION_BEM_INIT and the final section positions. PLACED makes a second call do
// nothing, so later movement of the blades does not shift the grid.
void GET_INDUCTION_BEM_POST_INIT(aero::aero_rotor_type& rotor) {
    bem_induction_type& bem = *rotor.DYN_INDUC->BEM;
    if (bem.PLACED) return;
    bem.PLACED = true;
    const double pi = core::global_vars().PI;
    const double R = rotor.RADIUS;
    const int n = bem.NRAD, nazi = bem.NAZI;
    const auto& blade1 = rotor.BLADE.front();
    for (int j = 0; j < n; ++j) {
        // In rotor axes the second component lies along the shaft, so the radius comes from the
        // first and third.
        const Vec3 v = rotor.HUB.ROT * (blade1.SECLINKS[j].POS - rotor.HUB.HUBPOS);
        const double d = std::sqrt(v(0) * v(0) + v(2) * v(2));
        // The floor keeps the radius above zero because the tip loss and the load coefficients
        // divide by it.
        bem.RADIUS_ND[j] = std::max(R > 0.0 ? d / R : 0.0, kMinRadiusNd);
        const std::array<double, 4> K = relation_at(bem.A_CT.get(), bem.RADIUS_ND[j]);
        for (int i = 0; i < nazi; ++i) {
            bem_grid_point_type& g = bem.point(i, j);
            g.K1 = K[0];
            g.K2 = K[1];
            g.K3 = K[2];
            g.K4 = K[3];
        }
    }
    std::vector<double> r(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) r[j] = R * bem.RADIUS_ND[j];
    const auto sq = [](double x) { return x * x; };
    bem.AREA.assign(static_cast<std::size_t>(n) + 1, 0.0);
    // A cell reaches half-way to its neighbours, and the end cells stop at the first and last
    // radius. Radii 10, 20, 30 give rings 10-15, 15-25 and 25-30, whose squares differ by 125, 400
    // and 275: together 800 = 900 - 100, the whole annulus. The two end formulas need the 2
    // sections that the initialization demands.
    bem.AREA[0] = pi * (sq((r[0] + r[1]) / 2.0) - sq(r[0])) / nazi;
    for (int j = 1; j < n - 1; ++j)
        bem.AREA[j] = pi * (sq((r[j] + r[j + 1]) / 2.0) - sq((r[j - 1] + r[j]) / 2.0)) / nazi;
    bem.AREA[n - 1] = pi * (sq(r[n - 1]) - sq((r[n - 2] + r[n - 1]) / 2.0)) / nazi;
    // The extra last entry is the full annulus, not divided by nazi; the load factor's mean
    // divides by it.
    bem.AREA[n] = pi * (sq(r[n - 1]) - sq(r[0]));
}

}  // namespace ardvane::induction
