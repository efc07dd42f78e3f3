#include "induction/induction.hpp"

#include <cmath>

#include "aero/aero.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"

namespace ardvane::induction {

void GET_INDUCTION_BEM_INPUT(core::masterfile_type*& mf, aero::aero_input_type&) {
    aero::skip_unsupported_block(mf, "bemwake_method");
}
void GET_INDUCTION_NEARWAKE_INPUT(core::masterfile_type*& mf, aero::aero_input_type&) {
    aero::skip_unsupported_block(mf, "nearwake_method");
}
void GET_INDUCTION_VAWT_INPUT(core::masterfile_type*& mf, aero::aero_input_type&) {
    aero::skip_unsupported_block(mf, "vawtwake_method");
}

void GET_INDUCTION_INIT(aero::aero_rotor_type& rotor, aero::aero_input_type& input) {
    const int method = input.INDUCTION_METHOD;
    if (method == 0) {
        for (auto& b : rotor.BLADE)
            for (auto& sec : b.SEC) sec.V_IND.setZero();
        return;
    }
    if (method < 1 || method > 3) return;
    if (!rotor.DYN_INDUC) rotor.DYN_INDUC = std::make_unique<induction_state_type>();
    induction_state_type& st = *rotor.DYN_INDUC;
    st.BLADE.assign(rotor.BLADE.size(), induc_blade_type{});
    for (std::size_t b = 0; b < rotor.BLADE.size(); ++b)
        st.BLADE[b].INDUC_SEC.assign(rotor.BLADE[b].SEC.size(), induc_sec_type{});
    const int nsec = rotor.BLADE.empty() ? 0 : rotor.BLADE.front().NSEC;
    const double pi = core::global_vars().PI;
    if (method == 1 || method == 2) {
        if (method == 2) input.TIPLOSS_METHOD = 0;
        auto bem = std::make_unique<bem_induction_type>();
        bem->NRAD = nsec;
        bem->NAZI = input.NAZI > 0 ? input.NAZI : 16;
        bem->RADIUS_ND.resize(static_cast<std::size_t>(nsec));
        for (int j = 0; j < nsec; ++j) bem->RADIUS_ND[j] = rotor.BLADE.front().SEC[j].S_REL;
        bem->AZIMUTH.resize(static_cast<std::size_t>(bem->NAZI));
        for (int i = 0; i < bem->NAZI; ++i) {
            const double a = 2.0 * pi * i / bem->NAZI;
            bem->AZIMUTH[i] = a > pi ? a - 2.0 * pi : a;
        }
        bem->GRID.assign(static_cast<std::size_t>(bem->NAZI) * nsec, bem_grid_point_type{});
        bem->CT.assign(static_cast<std::size_t>(nsec), 0.0);
        bem->CQ.assign(static_cast<std::size_t>(nsec), 0.0);
        st.BEM = std::move(bem);
    } else {
        auto vawt = std::make_unique<vawt_induction_type>();
        vawt->NDISC = nsec;
        for (auto* v : {&vawt->RADIUS, &vawt->POS_Z, &vawt->GAMMA, &vawt->BETA})
            v->assign(static_cast<std::size_t>(nsec), 0.0);
        vawt->DISC.assign(static_cast<std::size_t>(nsec), vawt_disc_type{});
        st.VAWT = std::move(vawt);
    }
    core::msg("*** WARNING *** Induction method ", method, " of aero rotor ", rotor.NAME,
              " is not yet modelled: its induced velocities are zero");
}

void GET_INDUCTION_POST_INIT(aero::aero_rotor_type&, aero::aero_input_type&) {}
void GET_INDUCTION(aero::aero_rotor_type&, aero::aero_input_type&, const Vec3&, bool) {}
void GET_INDUCTION_BEM_POST_INIT(aero::aero_rotor_type&) {}
void GET_INDUCTION_BEM_QUASI(aero::aero_rotor_type&, aero::aero_input_type&, const Vec3&) {}

}  // namespace ardvane::induction
