/*
 * Builds a temporary rotor from the first aero input, places it rigidly at one operating point and
 * turns its induction into the data the wake model reads. WAKE_UPSTREAM_ROTOR overrides the method
 * switches, initialises the rotor and restores the input; in between, WAKE_QUASI_ROTOR sets hub
 * and section kinematics, runs the load calculation and copies the results to `out`. The
 * kinematics must be set before the loads are evaluated.
 */
#include "aero/wake_rotor.hpp"

#include "aero/aero_tools.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"

namespace ardvane::aero {

void WAKE_QUASI_ROTOR(aero_rotor_type& rotor, aero_input_type& input, const Vec3& hub, double omega, double pitch,
                      double U, double hub_radius, wind::upstream_rotor_type& out) {
    const double pi = core::global_vars().PI;
    const int B = static_cast<int>(rotor.BLADE.size());
    const Vec3 w(0.0, omega, 0.0);
    rotor.HUB.ROT.setIdentity();
    rotor.HUB.ROT_T.setIdentity();
    rotor.HUB.HUBPOS = hub;
    rotor.HUB.HUBOMEGA = w;
    for (int b = 1; b <= B; ++b) {
        aero_blade_type& blade = rotor.BLADE[static_cast<std::size_t>(b - 1)];
        // Blade to global; the blade's centre-line coordinates start on the hub, hub_radius
        // out along the blade axis.
        const Mat3 T = TRANS_GB(0.0, 0.0, MOD_PI(-(2.0 * pi / B) * (b - 1)), 0.0, pitch);
        const Vec3 root = hub + T * Vec3(0.0, 0.0, hub_radius);
        blade.BASELINK.BASE_AMAT = T;
        blade.BASELINK.BASE_AMAT_T = T.transpose();
        for (std::size_t k = 0; k < blade.SEC.size(); ++k) {
            aero_section_type& sec = blade.SEC[k];
            loadlink::seclink_type& l = blade.SECLINKS[k];
            l.POS = root + T * sec.POS;
            // Section to blade to global axes, the convention by which section loads are later
            // turned into global directions.
            l.TSEC = T * sec.FRAME;
            l.TSEC_T = l.TSEC.transpose();
            // Rigid rotation about the hub is the only motion, so the velocity is omega cross the
            // arm from the hub.
            l.VEL = CROSS(w, l.POS - hub);
            l.FDIST.setZero();
            l.MDIST.setZero();
            sec.F.setZero();
            sec.M.setZero();
        }
    }
    GET_AEROLOAD_QUASI(rotor, input, Vec3(0.0, U, 0.0));
    // Tested before the blade list and the momentum grid are dereferenced below.
    if (!rotor.DYN_INDUC || !rotor.DYN_INDUC->BEM || rotor.BLADE.empty())
        throw StopRun{1, core::cat("*** ERROR *** Wake meandering: the upstream rotor ", rotor.NAME,
                                   " has no blade-element momentum induction")};

    const aero_blade_type& first = rotor.BLADE.front();
    const auto& bem = *rotor.DYN_INDUC->BEM;
    const std::size_t nsec = first.SEC.size();
    out.R = rotor.RADIUS;
    out.S_REL.resize(nsec);
    out.CT.resize(nsec);
    out.CQ.resize(nsec);
    double induced = 0.0;
    for (std::size_t i = 0; i < nsec; ++i) {
        out.S_REL[i] = first.SEC[i].S / first.SEC.back().S;
        // The momentum grid's stations are the first blade's sections.
        const auto& g = bem.point(0, static_cast<int>(i));
        out.CT[i] = g.CT;
        out.CQ[i] = g.CQ;
        induced += first.SEC[i].V_IND(1);
    }
    // Plain average over the sections, not weighted by area. A mean V_IND(1) of -3 with U = 10
    // gives 0.3; U must not be zero.
    out.a_mean = -induced / static_cast<double>(nsec) / U;
    out.RADIUS_ND = bem.RADIUS_ND;
    out.A.resize(static_cast<std::size_t>(bem.NRAD));
    for (int j = 0; j < bem.NRAD; ++j) out.A[static_cast<std::size_t>(j)] = bem.point(0, j).A;
}

bool WAKE_UPSTREAM_ROTOR(const Vec3& hub, double omega, double pitch, double U, double hub_radius,
                         wind::upstream_rotor_type& out) {
    AeroState& st = aero_state();
    if (!st.AEINPS_GL || st.AEINPS_GL->AEINP.empty()) return false;
    aero_input_type& input = st.AEINPS_GL->AEINP.front();
    // `input` refers to the run's shared state, so a full copy is taken before the switches
    // change.
    const aero_input_type saved = input;
    input.INDUCTION_METHOD = 1;
    input.AEROCALC_METHOD = 1;
    input.DYNSTALL_METHOD = 0;
    input.TIPLOSS_METHOD = 1;
    aero_rotor_type rotor;
    rotor.NAME = input.NAME;
    rotor.NBLADES = input.NBLADES;
    // Must follow the overrides, since the rotor is initialised from `input`.
    AEROLOAD_INIT(rotor, input);
    WAKE_QUASI_ROTOR(rotor, input, hub, omega, pitch, U, hub_radius, out);
    input = saved;
    return true;
}

}  // namespace ardvane::aero
