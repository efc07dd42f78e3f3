#pragma once
// A clean wind state for one test, with the global constants set and the messages captured.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "wind/tower_shadow.hpp"
#include "wind/turb_export.hpp"
#include "wind/vexa.hpp"
#include "wind/wind.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::testing {

// A Mann box file: value(i, j, k) at plane i, lateral j, vertical k (1-based), vertical fastest;
// `planes` cuts the file short.
inline void write_box(const std::string& name, int nx, int ny, int nz, const std::function<float(int, int, int)>& value,
                      int planes = -1) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 1; i <= (planes < 0 ? nx : planes); ++i)
        for (int j = 1; j <= ny; ++j)
            for (int k = 1; k <= nz; ++k) {
                const float v = value(i, j, k);
                std::fwrite(&v, sizeof v, 1, f);
            }
    std::fclose(f);
}

class WindTest : public ::testing::Test {
protected:
    void SetUp() override {
        wind::reset_wind_state();
        wind::reset_tower_shadow_state();
        wind::reset_vexa_state();
        wind::reset_turb_export_state();
        core::reset_global_vars();
        core::GLOBAL_VARS_INIT();
    }
    void TearDown() override {
        wind::reset_wind_state();
        wind::reset_tower_shadow_state();
        wind::reset_vexa_state();
        wind::reset_turb_export_state();
        core::reset_global_vars();
    }
    wind::wind_type& wind() { return wind::wind_state().wind; }
    // A mean wind U with a shear law; wind centre at `centre` (global).
    void mean_wind(double U, int shear, double param, const Vec3& centre = Vec3::Zero()) {
        wind().wsp = U;
        wind().shear_format = shear;
        wind().shear_param = param;
        wind().center_pos0 = centre;
    }
    void init(double time_stop = 100.0) { wind::GETWINDSPEED_INIT(time_stop); }
    static Vec3 at(const Vec3& pos, bool shadow = false) {
        Vec3 v;
        wind::GETWINDSPEED(pos, v, shadow);
        return v;
    }
    static void declare(wind::user_shear_type& table, const std::string& name) {
        table.declared = true;
        table.filename = name;
    }
    static void set_time(double t) { core::global_vars().GLOBAL_TIME = t; }

    CapturedMessages messages;
};

}  // namespace ardvane::testing
