#include "hydro/water.hpp"

#include <cmath>
#include <numbers>

#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"
#include "core/rotations.hpp"

namespace ardvane::hydro {

namespace {

constexpr double kDeg2Rad = std::numbers::pi / 180.0;

// The library, once bound (before WATER_INIT a plug-in may already ask: the water is then
// still).
const wkin_dll_type* bound_library(const water_type& water) {
    return water.WKIN_DLL && WKIN_DLL_BOUND(*water.WKIN_DLL) ? water.WKIN_DLL.get() : nullptr;
}

// Current speed at the wave-frame height zw (upward from the mean water level).
double current_speed_at(const water_type& water, double zw) {
    switch (water.current_profile) {
        case 1:
            return water.current_speed;
        case 2: {
            // Power law over the depth: r = 0 at the sea bed, 1 at the mean water level.
            const double depth = water.mudlevel - water.mwl;
            if (depth <= 0.0) return 0.0;
            return water.current_speed * std::pow((zw + depth) / depth, water.current_exponent);
        }
        default:  // 0 and any unknown code: no current
            return 0.0;
    }
}

}  // namespace

void WATERPROPS_INPUT(core::masterfile_type*& mf, water_type& water) {
    std::string line;
    core::words_type w;
    int reset = 0;
    bool has_rho = false, has_mwl = false;
    for (;;) {
        core::read_command(mf, line, w, reset, "water_properties");
        const std::string& key = w.word[1];
        if (key == "end") break;
        if (key.empty()) continue;
        if (key == "water_kinematics_dll") {
            water.WKIN_DLL = std::make_unique<wkin_dll_type>();
            water.WKIN_DLL->dll_name = w.word[2];
            water.WKIN_DLL->init_text = w.word[3];
            continue;
        }
        int count = 0;
        if (key == "rho" || key == "gravity" || key == "mwl" || key == "wave_direction" || key == "mudlevel")
            count = 1;
        else if (key == "current")
            count = 4;
        if (count == 0) {
            core::error_in_command_line(*mf);
            continue;
        }
        double v[4] = {};
        int status = 0;
        core::GET_PARAMETERS(w, 2, count, v, status);
        if (status != 0) {
            // The rest of the sub-block is not read; its end still closes it.
            core::skip_block(mf, "water_properties");
            return;
        }
        if (key == "rho") {
            water.rho = v[0];
            has_rho = true;
        } else if (key == "gravity") {
            water.gravity = v[0];
        } else if (key == "mwl") {
            water.mwl = v[0];
            has_mwl = true;
            if (water.mwl > 0.0) core::message("In hydroload: MWL is greater than zero!, please check input");
        } else if (key == "current") {
            water.current_profile = core::round_int(v[0]);
            water.current_speed = v[1];
            water.current_exponent = v[2];
            water.current_direction = v[3] * kDeg2Rad;
        } else if (key == "wave_direction") {
            water.wave_direction = v[0] * kDeg2Rad;
        } else {
            water.mudlevel = v[0];
        }
    }
    if (has_rho && has_mwl)
        core::message("Hydroload water properties commands read with succes");
    else
        core::message("*** ERROR *** Not all needed hydroload water properties commands present - error");
}

void WATER_INIT(water_type& water, double time_stop) {
    // Wave axes at direction 0: x along global y, y along global x, z up.
    Mat3 fixed;
    fixed << 0.0, 1.0, 0.0,
             1.0, 0.0, 0.0,
             0.0, 0.0, -1.0;
    water.wave_to_global = core::ROTATE_MAT(fixed, Vec3(0.0, 0.0, 1.0), water.wave_direction);
    water.global_to_wave = water.wave_to_global.transpose();
    if (water.mudlevel <= water.mwl)
        core::msg("*** WARNING *** In hydroload: the sea bed (mudlevel ", water.mudlevel,
                  ") is not below the mean water level (mwl ", water.mwl, "): no point is in the water");
    if (water.WKIN_DLL) WKIN_DLL_INIT(*water.WKIN_DLL, time_stop, core::global_vars().GLOBAL_DELTAT);
}

void WATER_SETNEWTIME(const water_type& water, double time) {
    if (const wkin_dll_type* lib = bound_library(water)) WKIN_DLL_SETNEWTIME(*lib, time);
}

double GET_WATER_SURFACE(const Vec3& position, const water_type& water) {
    const wkin_dll_type* lib = bound_library(water);
    if (!lib) return water.mwl;
    const Vec3 p = water.global_to_wave * position;
    double eta = 0.0;
    WKIN_DLL_GETSEAELEVATION(*lib, p.data(), eta);
    return water.mwl - eta;
}

void GET_WATER_VEL_ACC(const Vec3& position, const water_type& water, Vec3& velocity, Vec3& acceleration,
                       double& pressure) {
    const Vec3 p = water.global_to_wave * position;
    // Wave-frame point with its height measured upward from the mean water level.
    const Vec3 q(p.x(), p.y(), p.z() + water.mwl);
    const double zw = q.z();
    Vec3 v = Vec3::Zero(), a = Vec3::Zero();
    double eta = 0.0;
    if (const wkin_dll_type* lib = bound_library(water)) {
        WKIN_DLL_GETKINEMATICS(*lib, q.data(), v.data(), a.data(), pressure);
        WKIN_DLL_GETSEAELEVATION(*lib, p.data(), eta);
    }
    // The current flows between the sea bed and the free surface, both included.
    if (zw <= eta && zw >= water.mwl - water.mudlevel) {
        const double U = current_speed_at(water, zw);
        const double phi = water.current_direction;
        if (U != 0.0) v += U * Vec3(std::cos(phi), -std::sin(phi), 0.0);
    }
    velocity = water.wave_to_global * v;
    acceleration = water.wave_to_global * a;
}

}  // namespace ardvane::hydro
