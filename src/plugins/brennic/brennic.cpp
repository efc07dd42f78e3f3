/*
 * Joins the program's two calls to one shared mooring system, which whichever call comes first
 * initialises. An update stores its time there and evaluates the loads; an output call copies the
 * line tensions held in the same state.
 */
#include "plugins/brennic/brennic.hpp"

#include <algorithm>
#include <cmath>

#include "plugins/brennic/mooringsys.hpp"

namespace ardvane::brennic {

BrennicState& brennic_state() {
    static BrennicState s;
    return s;
}

// The mooring system itself is not reset here.
void reset_brennic_state() { brennic_state() = BrennicState{}; }

void BRENNIC_UPDATE(double time, const double* pos, const double* acc, const double* A, const double* omega,
                    double* force, double* moment) {
    BrennicState& st = brennic_state();
    // The log record carries the previous call: the converged state of the step before.
    if (st.called && time != st.remembered_time) {
        st.remembered_time = time;
        // Must run before s.time and the loads are renewed below: calls at 0, 0 and 0.1 log the
        // second during the third.
        MOORINGSYS_OUTPUT();
    }
    st.called = true;
    if (!mooringsys_state().initialised) MOORINGSYS_INITIALISE();
    mooring_system_type& s = mooringsys_state().sys;
    s.time = time;
    double load[6];
    MOORINGSYS_GETFRC(pos, acc, A, omega, load);
    std::copy(load, load + 3, force);
    std::copy(load + 3, load + 6, moment);
    const float yaw = static_cast<float>(std::atan2(A[1], A[4]));  // A(2,1), A(2,2)
    // Comes after the copy, which overwrites moment; a yaw of 0.1 rad subtracts about 9.834e6 N m.
    moment[2] -= YAW_STIFFNESS * static_cast<double>(yaw);
}

void BRENNIC_OUTPUT(std::int32_t& count, double* values) {
    if (!mooringsys_state().initialised) MOORINGSYS_INITIALISE();
    const mooring_system_type& s = mooringsys_state().sys;
    if (count == 0)
        count = s.nlines;
    else if (count == s.nlines)
        std::copy(s.tension.begin(), s.tension.end(), values);
}

}  // namespace ardvane::brennic
