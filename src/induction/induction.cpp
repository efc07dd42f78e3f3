// Which induction model a rotor has, by the `induction_method` of its aero block: creation of
// its state, the completion at the first load computation and the per-step update.
#include "induction/induction.hpp"

#include "aero/aero.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "induction/near_wake.hpp"
#include "induction/vawt.hpp"

namespace ardvane::induction {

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
}

void GET_INDUCTION_POST_INIT(aero::aero_rotor_type& rotor, aero::aero_input_type& input) {
    const int method = input.INDUCTION_METHOD;
    if (method == 1 || method == 2) GET_INDUCTION_BEM_POST_INIT(rotor);
    if (method == 3) GET_INDUCTION_VAWT_POST_INIT(rotor);
}

void GET_INDUCTION(aero::aero_rotor_type& rotor, aero::aero_input_type& input, const Vec3& vmean, bool newstep) {
    if (!newstep) return;
    if (input.INDUCTION_METHOD == 1 || input.INDUCTION_METHOD == 2) GET_INDUCTION_BEM_UPDATE(rotor, input, newstep, vmean);
    // The near wake starts after the first 10 s, from the angles of attack that include the
    // induction the momentum update has just given.
    if (input.INDUCTION_METHOD == 2 && core::global_vars().GLOBAL_TIME > 10.0) {
        aero::CALC_ALFAVREL(rotor);
        GET_INDUCTION_NEARWAKE_UPDATE(rotor, input, newstep);
    }
    if (input.INDUCTION_METHOD == 3) GET_INDUCTION_VAWT_UPDATE(rotor, input, newstep, 1.0);
}

}  // namespace ardvane::induction
