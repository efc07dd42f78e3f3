// Hub links: the frame, position and shaft speed of a rotor hub from the state of its shaft
// body.
#include <algorithm>
#include <cmath>

#include "body/body.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "loadlink/genlink.hpp"

namespace ardvane::loadlink {

// Run this before hublink_frame, which dereferences SHAFT and indexes with AXIS and HUBNODE
// without testing them. The null test comes first because the later tests read the shaft.
void HUBLINK_CHECK(const hublink_type& hub, const std::string& rotor) {
    if (!hub.SHAFT)
        throw StopRun{1, core::cat("*** ERROR *** Hub link of rotor ", rotor, ": no shaft body")};
    // Zero is refused because |AXIS| - 1 would give column -1.
    if (hub.AXIS == 0 || std::abs(hub.AXIS) > 3)
        throw StopRun{1, core::cat("*** ERROR *** Hub link of rotor ", rotor, ": shaft axis ",
                                   hub.AXIS, " is not one of -3 .. -1, 1 .. 3")};
    // A shaft with no elements is refused even for HUBNODE 0, since the frame takes the first or
    // last element.
    if (hub.HUBNODE < 0 || hub.HUBNODE > hub.SHAFT->NELEM + 1 || hub.SHAFT->NELEM < 1)
        throw StopRun{1, core::cat("*** ERROR *** Hub link of rotor ", rotor, ": hub node ",
                                   hub.HUBNODE, " is not a node of body ", hub.SHAFT->NAME,
                                   " (1 .. ", hub.SHAFT->NELEM + 1, ", or last)")};
}

hub_frame_type hublink_frame(const hublink_type& hub) {
    const body::body_type& b = *hub.SHAFT;
    hub_frame_type h;
    // 1. Shaft direction.
    const int k = std::abs(hub.AXIS) - 1;
    Vec3 a = b.AMAT.col(k) / b.AMAT.col(k).norm();
    if (hub.AXIS < 0) a = -a;
    // 2.-3. Tilt and yaw; ROT a = (0, 1, 0).
    const double theta = 0.5 * 3.141592653589793 - std::acos(std::clamp(a(2), -1.0, 1.0));
    // Yaw turns the horizontal part of a onto y, then tilt lifts out its z part. For a = (1, 0,
    // 0), psi = -pi/2, c = 0 and s = -1, so Y a = (0, 1, 0) and theta = 0.
    const double psi = std::atan2(-a(0), a(1));
    const double c = std::cos(psi), s = std::sin(psi);
    const double ct = std::cos(theta), st = std::sin(theta);
    Mat3 Y, X;
    Y << c, s, 0, -s, c, 0, 0, 0, 1;
    X << 1, 0, 0, 0, ct, st, 0, -st, ct;
    h.ROT = X * Y;
    h.ROT_T = h.ROT.transpose();
    // 4. Hub point on the shaft.
    const beam::beam_element_type* e = nullptr;
    double z = 0.0;
    if (hub.HUBNODE == 0) {
        e = &b.ELEM.back();
        z = e->LENGTH;
    } else if (hub.HUBNODE == 1) {
        e = &b.ELEM.front();
    } else {
        // Node k > 1 is the far end of element k - 1, at index k - 2: node 5 of a four-element
        // shaft is the end of ELEM[3].
        e = &b.ELEM[hub.HUBNODE - 2];
        z = e->LENGTH;
    }
    // 5.-6. Position and angular velocity there.
    const double xy[2] = {0.0, 0.0};
    Vec3 vel, acc, alpha;
    Vec4 euler;
    body::BODY_GET_STATE(b, *e, z, xy, true, false, false, h.HUBPOS, vel, acc);
    Vec3 omega;
    body::BODY_GET_STATE_ROT(b, *e, z, true, false, euler, omega, alpha);
    // ROT must be complete here, as it turns omega into rotor axes.
    h.HUBOMEGA = h.ROT * omega;
    return h;
}

void HUBLINK_UPDATE_INPUT(hublink_type& hub, bool /*flag*/) {
    // A link lacking its hub data or shaft is skipped silently, leaving any earlier hub data
    // unchanged.
    if (!hub.HLD || !hub.SHAFT) return;
    const hub_frame_type h = hublink_frame(hub);
    hub.HLD->ROT = h.ROT;
    hub.HLD->ROT_T = h.ROT_T;
    hub.HLD->HUBPOS = h.HUBPOS;
    hub.HLD->HUBOMEGA = h.HUBOMEGA;
}

}  // namespace ardvane::loadlink
