// Which induction model a rotor has, by the `induction_method` of its aero block: creation of
// its state, the completion at the first load computation and the per-step update.
#include "induction/induction.hpp"

#include "aero/aero.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "induction/near_wake.hpp"
#include "induction/vawt.hpp"

namespace ardvane::induction {

namespace {

[[noreturn]] void not_available(const aero::aero_rotor_type& rotor, int method) {
    throw StopRun{1, core::cat("*** ERROR *** Induction method ", method, " of rotor ", rotor.NAME,
                               " is not available in this build")};
}

}  // namespace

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
        if (method == 2) GET_INDUCTION_NEARWAKE_INIT(rotor);
    } else {
        GET_INDUCTION_VAWT_INIT(rotor, input);
    }
    if (method == 2)
        core::msg("*** WARNING *** Induction method ", method, " of aero rotor ", rotor.NAME,
                  " is not yet modelled: the run stops at its first load computation");
}

void GET_INDUCTION_POST_INIT(aero::aero_rotor_type& rotor, aero::aero_input_type& input) {
    const int method = input.INDUCTION_METHOD;
    if (method == 1) GET_INDUCTION_BEM_POST_INIT(rotor);
    if (method == 2) not_available(rotor, method);
    if (method == 3) GET_INDUCTION_VAWT_POST_INIT(rotor);
}

void GET_INDUCTION(aero::aero_rotor_type& rotor, aero::aero_input_type& input, const Vec3& vmean, bool newstep) {
    if (!newstep) return;
    if (input.INDUCTION_METHOD == 1) GET_INDUCTION_BEM_UPDATE(rotor, input, newstep, vmean);
    if (input.INDUCTION_METHOD == 3) GET_INDUCTION_VAWT_UPDATE(rotor, input, newstep, 1.0);
}

}  // namespace ardvane::induction
