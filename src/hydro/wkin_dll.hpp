#pragma once
// Binding of a water-kinematics library: the shared library that the user names in the
// `water_properties` sub-block and through which waves reach the hydrodynamic model.
//
// The library exports five plain C procedures; every argument is an address except the
// length of the init text, which travels by value:
//   version(char text[256])
//   init(const char* text, int32_t len, const double* zero, const double* time_stop,
//        const double* deltat)                  text without NUL, len 0 when blank
//   set_new_time(const double* t)
//   get_sea_elevation(const double p[3], double* eta)
//   get_kinematics(const double p[3], double v[3], double a[3], double* pressure)
// Points are in the wave frame (vertical axis up); for get_kinematics the vertical
// coordinate is measured from the mean water level. The same time may arrive many times in
// a row, and an earlier time may follow a later one.
//
// What the library returns enters the loads of the step: an elevation, velocity, acceleration
// or pressure that is NaN or infinite stops the run with code 1, naming the library, the
// procedure, the quantity, the time and the point.
#include <cstdint>
#include <string>

#include "core/finite.hpp"
#include "platform/dynlib.hpp"

namespace ardvane::hydro {

using wkin_version_fn = void (*)(char*);
using wkin_init_fn = void (*)(const char*, std::int32_t, const double*, const double*, const double*);
using wkin_set_new_time_fn = void (*)(const double*);
using wkin_get_sea_elevation_fn = void (*)(const double*, double*);
using wkin_get_kinematics_fn = void (*)(const double*, double*, double*, double*);

struct wkin_dll_type {
    std::string dll_name;    // library file name, as read
    std::string init_text;   // text handed to "init" (empty when the line has none)
    platform::dll_handle library_handle = nullptr;
    wkin_init_fn init_proc = nullptr;
    wkin_set_new_time_fn set_new_time_proc = nullptr;
    wkin_get_sea_elevation_fn get_sea_elevation_proc = nullptr;
    wkin_get_kinematics_fn get_kinematics_proc = nullptr;
    // The time last handed to set_new_time, for the report of a value that is not finite
    // (queries leave the binding unchanged otherwise).
    mutable double time = 0.0;
};

// Loads the library, prints its version, finds its procedures and calls "init" for a run
// to `time_stop` with step `deltat`. A library that does not load, or that lacks one of
// "init", "set_new_time", "get_sea_elevation" and "get_kinematics", stops the run with code 1
// after the messages; a missing "version" is only noted.
void WKIN_DLL_INIT(wkin_dll_type& wkin, double time_stop, double deltat);

// True once WKIN_DLL_INIT has bound every procedure the queries call.
inline bool WKIN_DLL_BOUND(const wkin_dll_type& wkin) { return wkin.get_kinematics_proc != nullptr; }

// Stops the run on a value of the library that is not finite: `procedure` returned `count`
// values of `quantity` at the wave-frame point `position`.
[[noreturn]] void WKIN_DLL_NOT_FINITE(const wkin_dll_type& wkin, const char* procedure, const char* quantity,
                                      const double* values, int count, const double* position);

inline void WKIN_DLL_SETNEWTIME(const wkin_dll_type& wkin, double time) {
    wkin.time = time;
    wkin.set_new_time_proc(&time);
}
inline void WKIN_DLL_GETSEAELEVATION(const wkin_dll_type& wkin, const double* position, double& elevation) {
    wkin.get_sea_elevation_proc(position, &elevation);
    if (!std::isfinite(elevation)) [[unlikely]]
        WKIN_DLL_NOT_FINITE(wkin, "get_sea_elevation", "sea elevation", &elevation, 1, position);
}
inline void WKIN_DLL_GETKINEMATICS(const wkin_dll_type& wkin, const double* position, double* velocity,
                                   double* acceleration, double& pressure) {
    wkin.get_kinematics_proc(position, velocity, acceleration, &pressure);
    if (!(core::all_finite(velocity, 3) & core::all_finite(acceleration, 3) & std::isfinite(pressure))) [[unlikely]] {
        if (!core::all_finite(velocity, 3))
            WKIN_DLL_NOT_FINITE(wkin, "get_kinematics", "water velocity", velocity, 3, position);
        if (!core::all_finite(acceleration, 3))
            WKIN_DLL_NOT_FINITE(wkin, "get_kinematics", "water acceleration", acceleration, 3, position);
        WKIN_DLL_NOT_FINITE(wkin, "get_kinematics", "pressure", &pressure, 1, position);
    }
}

}  // namespace ardvane::hydro
