/*
 * Binds the water-kinematics library and reports its bad values. WKIN_DLL_INIT loads the library,
 * resolves its procedures and runs its init, then stores the pointers that the inline wrappers of
 * the header call. A failed load or a missing required procedure throws StopRun before a pointer
 * is stored. WKIN_DLL_NOT_FINITE is the error exit of those wrappers and prints the time that
 * WKIN_DLL_SETNEWTIME last kept in the binding.
 */
#include "hydro/wkin_dll.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include "core/messages.hpp"
#include "core/stop.hpp"

namespace ardvane::hydro {

namespace {

// The looked-up procedure, or null with the message of a missing one.
template <class F>
F lookup(platform::dll_handle lib, const char* name, const char* severity) {
    F proc = platform::load_procedure<F>(lib, name);
    if (!proc) core::msg(severity, "In water kinematics. The DLL subroutine", name, " could not be loaded - error!");
    return proc;
}

std::string_view trim_right(std::string_view s) {
    const std::size_t e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

}  // namespace

void WKIN_DLL_INIT(wkin_dll_type& wkin, double time_stop, double deltat) {
    const std::string name(trim_right(wkin.dll_name));
    wkin.library_handle = platform::LOADDLL(name);
    if (!wkin.library_handle) {
        core::msg("*** ERROR *** Water kinematics DLL ", name, " could not be loaded - error!");
        const std::string why = platform::dll_error();
        if (!why.empty()) core::message(why);
        throw StopRun{1, ""};
    }
    const platform::dll_handle lib = wkin.library_handle;

    if (auto version = lookup<wkin_version_fn>(lib, "version", "*** INFO *** ")) {
        // The library may end its text with a NUL or fill the field with blanks.
        std::array<char, 257> text;
        text.fill(' ');
        // The NUL in the last element bounds a text that fills all 256 places without ending
        // itself.
        text[256] = '\0';
        version(text.data());
        const std::string_view v(text.data(), ::strnlen(text.data(), 256));
        core::msg("Water kinematics is loaded, version: ", trim_right(v));
    }
    // All four lookups run before the test below, so one failed start lists each missing procedure
    // and not just the first.
    const auto init = lookup<wkin_init_fn>(lib, "init", "*** ERROR *** ");
    const auto set_new_time = lookup<wkin_set_new_time_fn>(lib, "set_new_time", "*** ERROR *** ");
    const auto get_sea_elevation = lookup<wkin_get_sea_elevation_fn>(lib, "get_sea_elevation", "*** ERROR ***");
    const auto get_kinematics = lookup<wkin_get_kinematics_fn>(lib, "get_kinematics", "*** ERROR *** ");
    // Every later query would call these: a library without them cannot serve the run.
    if (!init || !set_new_time || !get_sea_elevation || !get_kinematics)
        throw StopRun{1, core::cat("*** ERROR *** Water kinematics DLL ", name, " misses procedures - error!")};

    static const double zero = 0.0;
    // The pointer still gives the untrimmed text, so the library must go by the length: "abc  "
    // arrives with length 3.
    const auto length = static_cast<std::int32_t>(trim_right(wkin.init_text).size());
    init(wkin.init_text.c_str(), length, &zero, &time_stop, &deltat);
    // The pointers are stored after init has returned, and get_kinematics_proc, which
    // WKIN_DLL_BOUND tests, comes last: an earlier exit leaves a fresh binding unbound.
    wkin.init_proc = init;
    wkin.set_new_time_proc = set_new_time;
    wkin.get_sea_elevation_proc = get_sea_elevation;
    wkin.get_kinematics_proc = get_kinematics;
}

void WKIN_DLL_NOT_FINITE(const wkin_dll_type& wkin, const char* procedure, const char* quantity,
                         const double* values, int count, const double* position) {
    std::string list;
    for (int k = 0; k < count; ++k) list += core::cat(k == 0 ? "" : ", ", values[k]);
    throw StopRun{1, core::cat("*** ERROR *** Water kinematics DLL ", trim_right(wkin.dll_name), ": ", procedure,
                               " returned a non-finite value in the ", quantity, " (", list, ") at time ", wkin.time,
                               ", wave-frame point (", position[0], ", ", position[1], ", ", position[2],
                               ") - error!")};
}

}  // namespace ardvane::hydro
