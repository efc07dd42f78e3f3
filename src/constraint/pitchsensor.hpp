#pragma once
// Pitch sensors: the relative rotation of one body against another about a bearing axis,
// and its rate. Every bearing creates one (a cardan joint two) while the constraints are
// created; the residual pass updates them all in every Newton iteration, before any load
// is computed; the bearing output sensors and the body sensors find them by name.
//
// The sensors live in constraint_module_state().PITCHSENSORS (constraint.hpp), a deque:
// a reference to a sensor stays valid for the whole run.
#include <string>
#include <string_view>

#include "core/types.hpp"

namespace ardvane::body { struct body_type; }

namespace ardvane::constraint {

struct pitchsensor_type {
    std::string NAME;                    // the creating bearing's name (cut to 256 characters)
    body::body_type* BODY1 = nullptr;    // rotation measured relative to this body
    int NODE1 = 0;                       // its node whose elastic rotation turns REF1, TANG1
    Vec3 REF1 = Vec3::Zero();            // unit reference perpendicular to the axis, BODY1 axes
    Vec3 TANG1 = Vec3::Zero();           // axis x reference, BODY1 axes
    body::body_type* BODY2 = nullptr;    // the body whose rotation is measured
    int NODE2 = 0;
    Vec3 REF2 = Vec3::Zero();            // the same reference, BODY2 axes
    Vec3 AXIS = Vec3(0.0, 0.0, 1.0);     // rotation axis, global; unit after initialisation
    double ANGLE = 0.0;                  // relative angle in (-pi, pi] [rad]
    double ANGLE_OLD = 0.0;              // ANGLE at the end of the previous time step [rad]
    double SPEED = 0.0;                  // relative rotation speed [rad/s]
};

// Appends a default sensor and returns it; the caller sets NAME, BODY1, NODE1, BODY2,
// NODE2 and AXIS and calls PITCHSENSOR_INITIALISE at once.
pitchsensor_type& PITCHSENSOR_ADD();

// Normalises AXIS and fills REF1, TANG1, REF2 from the bodies' current frames, so that the
// angle is zero in the present configuration. An axis without a usable perpendicular (zero
// or shorter than about 1e-3) stops the run.
void PITCHSENSOR_INITIALISE(pitchsensor_type& ps);

// Angle and speed from the bodies' current state; with new_step (first Newton iteration of
// a time step) the angle reached so far becomes the previous step's angle first.
void PITCHSENSOR_UPDATE(pitchsensor_type& ps, bool new_step);

// The first sensor whose name equals `name` (trailing blanks ignored, case-sensitive), or
// nullptr after the message "*** ERROR *** Bearing sensor <name> not found".
pitchsensor_type* PITCHSENSOR_GET_FROM_NAME(std::string_view name);

// The same without the message (for checks of our own).
pitchsensor_type* find_pitchsensor(std::string_view name);

}  // namespace ardvane::constraint
