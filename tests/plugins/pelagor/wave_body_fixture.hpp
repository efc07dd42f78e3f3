#pragma once
// A wave body as the tests build it: the data text of its ext_sys block, a small set of WAMIT
// files, and a program whose time step and water surface the test sets.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugins/common/callbacks.hpp"
#include "plugins/pelagor/pelagor_body.hpp"
#include "wamit_fixture.hpp"

namespace pelagor_test {

// The data text of an ext_sys block: each line padded to 256 characters.
inline std::string data_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + std::string(256 - l.size(), ' ');
    return text;
}

// The program as the body's callbacks reach it.
struct FakeHost {
    double dt = 0.0;                                               // get_timestep
    std::function<double(double t, const double* pos)> surface;   // get_water_surface (z down)
};
inline FakeHost& fake_host() {
    static FakeHost h;
    return h;
}
// The callbacks answer from fake_host() from now on (state of the callbacks reset).
inline void use_fake_host(double dt = 0.0) {
    fake_host() = FakeHost{dt, nullptr};
    ardvane::plugins::reset_callback_state();
    ardvane::plugins::callback_state().find = [](const char* name) -> ardvane::platform::proc_address {
        static ardvane::plugins::get_timestep_fn timestep = [](double* dt) { *dt = fake_host().dt; };
        static ardvane::plugins::get_water_surface_fn surface = [](double* t, double* pos, double* z) {
            *z = fake_host().surface ? fake_host().surface(*t, pos) : 0.0;
        };
        const std::string n = name;
        if (n == "get_timestep") return reinterpret_cast<ardvane::platform::proc_address>(timestep);
        if (n == "get_water_surface") return reinterpret_cast<ardvane::platform::proc_address>(surface);
        return nullptr;
    };
}

// WAMIT files `base`.hst, .1 and .3 with the rows given.
inline void write_wamit(const std::string& base, const std::string& hst, const std::vector<RadRow>& rad,
                        const std::vector<ExcRow>& exc) {
    std::ofstream(base + ".hst") << hst;
    write_radiation(base + ".1", rad);
    write_excitation(base + ".3", exc);
}

struct Sizes {
    std::int32_t nr = -9, nq = -9, nout = -9, nvis = -9, nvis_header = -9;
};

inline ardvane::pelagor::pelagor_body_type& init_body(const std::vector<std::string>& lines, Sizes& s) {
    const std::string text = data_text(lines);
    return ardvane::pelagor::PELAGOR_INIT(text.data(), static_cast<std::int32_t>(text.size()), s.nr, s.nq, s.nout,
                                          s.nvis, s.nvis_header);
}
inline ardvane::pelagor::pelagor_body_type& init_body(const std::vector<std::string>& lines) {
    Sizes s;
    return init_body(lines, s);
}

}  // namespace pelagor_test
