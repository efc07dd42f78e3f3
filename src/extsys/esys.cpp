#include "extsys/esys.hpp"

#include "body/newmark.hpp"
#include "core/stop.hpp"

namespace ardvane::extsys {

namespace {
EsysState g_state;
}

EsysState& esys_state() { return g_state; }
void reset_esys_state() { g_state = EsysState{}; }

void ESYS_UPDATE(esys_type& /*sys*/, double /*time*/) {
    // The system's library evaluates its matrices here once libraries can be bound.
}

void ESYS_RESIDUAL(esys_type& sys) { sys.QRES = sys.GRES; }

void ESYS_SOLVE(esys_type& sys, int /*m*/, const double* /*B*/, int /*ldb*/, double* /*X*/,
                int /*ldx*/) {
    // No external system can exist before its library can be bound (ESYSS stays empty).
    throw StopRun{1, "*** ERROR *** External system without an effective matrix: " + sys.name};
}

void ESYS_UPDATE_PREDICTOR(esys_type& sys) {
    const body::newmark_type& nm = *sys.NEWMARK;
    sys.PREDQ = sys.QALL + nm.deltat * sys.QALLDOT + nm.pred_pos_factor * sys.QALLDOT2;
    sys.PREDQDOT = sys.QALLDOT + nm.pred_vel_factor * sys.QALLDOT2;
}

void ESYS_INCREMENT(esys_type& sys, double relax) { sys.QALL += relax * sys.INC; }

void ESYS_EXIT(esys_type& /*sys*/) {}

void CALL_DLL_INIT_ALL() {}
void CALL_DLL_ALL(bool /*first_iteration*/) {}
void CALL_DLL_CLOSE_ALL() {}

}  // namespace ardvane::extsys
