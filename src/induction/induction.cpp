// Which induction model a rotor has, by the `induction_method` of its aero block: creation of
// its state, the completion at the first load computation and the per-step update.
#include "induction/induction.hpp"

#include "aero/aero.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"

namespace ardvane::induction {

namespace {

[[noreturn]] void not_available(const aero::aero_rotor_type& rotor, int method) {
    throw StopRun{1, core::cat("*** ERROR *** Induction method ", method, " of rotor ", rotor.NAME,
                               " is not available in this build")};
}

}  // namespace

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
    if (method < 0 || method > 3)
        throw StopRun{1, core::cat("*** ERROR *** Induction method ", method, " of rotor ", rotor.NAME,
                                   " is not 0, 1, 2 or 3")};
    if (!rotor.DYN_INDUC) rotor.DYN_INDUC = std::make_unique<induction_state_type>();
    if (method == 1 || method == 2) {
        if (method == 2) input.TIPLOSS_METHOD = 0;
        GET_INDUCTION_BEM_INIT(rotor, input);
    } else {
        // The vertical-axis grid exists so that the rotor's free-wind sampling runs; the model
        // itself stops the run at the first load computation.
        induction_state_type& st = *rotor.DYN_INDUC;
        st.BLADE.assign(rotor.BLADE.size(), induc_blade_type{});
        for (std::size_t b = 0; b < rotor.BLADE.size(); ++b)
            st.BLADE[b].INDUC_SEC.assign(rotor.BLADE[b].SEC.size(), induc_sec_type{});
        const std::size_t n = rotor.BLADE.empty() ? 0 : rotor.BLADE.front().SEC.size();
        auto vawt = std::make_unique<vawt_induction_type>();
        vawt->NDISC = static_cast<int>(n);
        for (auto* v : {&vawt->RADIUS, &vawt->POS_Z, &vawt->GAMMA, &vawt->BETA}) v->assign(n, 0.0);
        vawt->DISC.assign(n, vawt_disc_type{});
        st.VAWT = std::move(vawt);
    }
    if (method != 1)
        core::msg("*** WARNING *** Induction method ", method, " of aero rotor ", rotor.NAME,
                  " is not yet modelled: the run stops at its first load computation");
}

void GET_INDUCTION_POST_INIT(aero::aero_rotor_type& rotor, aero::aero_input_type& input) {
    const int method = input.INDUCTION_METHOD;
    if (method == 1) GET_INDUCTION_BEM_POST_INIT(rotor);
    if (method == 2 || method == 3) not_available(rotor, method);
}

void GET_INDUCTION(aero::aero_rotor_type& rotor, aero::aero_input_type& input, const Vec3& vmean, bool newstep) {
    if (!newstep) return;
    if (input.INDUCTION_METHOD == 1) GET_INDUCTION_BEM_UPDATE(rotor, input, newstep, vmean);
}

}  // namespace ardvane::induction
