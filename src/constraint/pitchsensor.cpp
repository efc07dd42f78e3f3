/*
 * Tracks the relative rotation of two bodies by carrying one reference direction in both.
 * Initialisation stores that direction in each body's own axes; an update turns the stored copies
 * back to global axes with the present body and elastic rotations and reads the angle between
 * them. The speed is the change of that angle over the time step, so it depends on the angle kept
 * from the step before.
 */
#include "constraint/pitchsensor.hpp"

#include <algorithm>
#include <cmath>

#include "body/body.hpp"
#include "constraint/constraint.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"

namespace ardvane::constraint {

namespace {

// Linearised rotation of node k of a body: I + skew(theta), identity on node 1.
Mat3 node_rotation(const body::body_type& b, int k) {
    if (k <= 1) return Mat3::Identity();
    // Elastic unknowns start at node 2, six per node with the rotations last: they begin at NR + 3
    // for node 2 and NR + 9 for node 3.
    const int o = b.NR + 6 * (k - 2) + 3;
    return Mat3::Identity() + core::ASYM(b.QALL.segment<3>(o));
}

std::string_view trim_right(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

}  // namespace

pitchsensor_type& PITCHSENSOR_ADD() {
    return constraint_module_state().PITCHSENSORS.emplace_back();
}

void PITCHSENSOR_INITIALISE(pitchsensor_type& ps) {
    const Vec3 a = ps.AXIS;
    const Mat3 S = core::ASYM(a);
    int col = -1;
    // A column of the skew matrix is perpendicular to the axis but vanishes when the axis lies
    // along that coordinate; an axis along x therefore takes column 1.
    for (int i = 0; i < 3 && col < 0; ++i) {
        if (S.col(i).squaredNorm() > 1e-6) col = i;
    }
    if (col < 0)
        throw StopRun{1, core::cat("*** ERROR *** Pitch sensor ", ps.NAME,
                                   " has no usable rotation axis (zero or too short)")};
    const Vec3 r = S.col(col).normalized();
    ps.AXIS = a / a.norm();
    ps.REF1 = ps.BODY1->AMAT.transpose() * r;
    ps.TANG1 = ps.BODY1->AMAT.transpose() * ps.AXIS.cross(r);
    ps.REF2 = ps.BODY2->AMAT.transpose() * r;
}

void PITCHSENSOR_UPDATE(pitchsensor_type& ps, bool new_step) {
    // Later iterations keep ANGLE_OLD, so SPEED covers the whole step and not the change between
    // two iterations.
    if (new_step) ps.ANGLE_OLD = ps.ANGLE;
    const body::body_type& b1 = *ps.BODY1;
    const body::body_type& b2 = *ps.BODY2;
    const Mat3 AN1 = b1.AMAT * node_rotation(b1, ps.NODE1);
    const Vec3 t = AN1 * ps.TANG1;
    const Vec3 r1 = AN1 * ps.REF1;
    const Vec3 r2 = b2.AMAT * node_rotation(b2, ps.NODE2) * ps.REF2;
    // The linearised rotation lengthens vectors slightly, so the products can pass 1.
    const double s = std::clamp(r2.dot(t), -1.0, 1.0);
    const double c = std::clamp(r2.dot(r1), -1.0, 1.0);
    ps.ANGLE = std::atan2(s, c);
    double d = ps.ANGLE - ps.ANGLE_OLD;
    // Crossing pi makes the angle jump by a full turn: from 3.1 to -3.1 d is -6.2, corrected to
    // about 0.083. This presumes less than half a turn per step.
    if (std::abs(d) > M_PI) d += ps.ANGLE_OLD > ps.ANGLE ? 2.0 * M_PI : -2.0 * M_PI;
    ps.SPEED = d / core::global_vars().GLOBAL_DELTAT;
}

pitchsensor_type* find_pitchsensor(std::string_view name) {
    const std::string_view key = trim_right(name);
    for (pitchsensor_type& ps : constraint_module_state().PITCHSENSORS) {
        if (trim_right(ps.NAME) == key) return &ps;
    }
    return nullptr;
}

pitchsensor_type* PITCHSENSOR_GET_FROM_NAME(std::string_view name) {
    pitchsensor_type* ps = find_pitchsensor(name);
    if (!ps) core::msg("*** ERROR *** Bearing sensor ", trim_right(name), " not found");
    return ps;
}

}  // namespace ardvane::constraint
