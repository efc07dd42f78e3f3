#pragma once
// The water: still-water constants, the wave frame, a current profile and the optional
// water-kinematics library, and the point queries the Morison elements, the hydrodynamic
// sensors and the plug-in callbacks make.
//
// Global z points down, along gravity: the mean water level `mwl` and the sea bed
// `mudlevel` are global z coordinates, so a surface above the global origin has a negative
// `mwl`. The wave frame shares the global origin; its z axis points up, and at wave
// direction 0 its x axis is global y and its y axis global x. Waves come only from the
// library; without one the water is still apart from the current.
#include <memory>

#include "core/tokenizer.hpp"
#include "core/types.hpp"
#include "hydro/wkin_dll.hpp"

namespace ardvane::hydro {

struct water_type {
    double rho = 1000.0;                           // density [kg/m^3]
    double gravity = static_cast<double>(9.81f);   // [m/s^2]
    double mwl = 0.0;                              // global z of the mean water level [m]
    double wave_direction = 0.0;                   // direction of the wave frame [rad]
    int current_profile = 0;                       // 0 none, 1 constant, 2 power law
    double current_speed = 0.0;                    // U0 [m/s]
    double current_exponent = 0.0;                 // alpha of the power law
    double current_direction = 0.0;                // in the wave frame [rad]
    std::unique_ptr<wkin_dll_type> WKIN_DLL;       // null without a library
    double mudlevel = 0.0;                         // global z of the sea bed [m]
    Mat3 wave_to_global = Mat3::Zero();            // columns: wave axes in global components
    Mat3 global_to_wave = Mat3::Zero();            // its transpose (both zero until WATER_INIT)
};

// Reads a `water_properties` sub-block (its begin line just read) up to its `end`. A later
// sub-block overwrites the values it names.
void WATERPROPS_INPUT(core::masterfile_type*& mf, water_type& water);

// Sets the wave frame and binds the library for a run to `time_stop` (the time step is the
// run's); warns when the sea bed is not below the mean water level.
void WATER_INIT(water_type& water, double time_stop);

// Hands the time to the library; without one nothing.
void WATER_SETNEWTIME(const water_type& water, double time);

// Global z of the instantaneous free surface above the global point `position`.
double GET_WATER_SURFACE(const Vec3& position, const water_type& water);

// Water velocity and acceleration (global components) at the global point `position`: the
// library's waves plus the current (the current has no acceleration). Only the library
// writes `pressure`; without one it keeps its value.
void GET_WATER_VEL_ACC(const Vec3& position, const water_type& water, Vec3& velocity, Vec3& acceleration,
                       double& pressure);

}  // namespace ardvane::hydro
