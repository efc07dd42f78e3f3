#pragma once
// The procedures the mooring-line force library exports (brennic.so), as the program's force
// block calls them: every argument by address, reals 64-bit, the count 32-bit, the 3 x 3
// orientation by columns. The library has neither an init nor an output-label procedure,
// nor a build-information block.
#include <cstdint>

#include "plugins/common/export.hpp"

// Update: time, position, velocity, acceleration, orientation, angular velocity and angular
// acceleration of the force point in; force and moment on it out (plugins/brennic/brennic.hpp).
ARDVANE_PLUGIN_EXPORT void brennic(double* time, double* pos, double* vel, double* acc, double* A, double* omega,
                                   double* alpha, double* force, double* moment);
// Output channels: the fairlead tension of each line [kN]; count 0 asks for their number.
ARDVANE_PLUGIN_EXPORT void output(std::int32_t* count, double* values);
