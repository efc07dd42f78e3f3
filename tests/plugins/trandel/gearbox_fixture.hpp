#pragma once
// A gearbox of the drivetrain library as the program holds it (its data lines, state arrays
// and matrices), and the program's time step as a test host reports it.
#include <string>
#include <vector>

#include "plugin_test_support.hpp"
#include "plugins/common/callbacks.hpp"
#include "plugins/trandel/gearbox.hpp"

namespace trandel_test {

using namespace ardvane;
using namespace ardvane::trandel;
using Sizes = plugin_test::EsysSizes;

// The program's time step as the test host reports it through get_timestep.
inline double host_dt = 0.0;
inline void host_get_timestep(double* dt) { *dt = host_dt; }
inline platform::proc_address host_find(const char* name) {
    return std::string(name) == "get_timestep" ? reinterpret_cast<platform::proc_address>(&host_get_timestep)
                                               : nullptr;
}

struct Params {
    std::string k = "1e6", G = "4", c = "0.01", Jx = "0.5", kr = "2e5", mass = "100", R = "0.5",
                position = "1.5, -2 3", angle = "30", omega = "2", dt = "0.01";
    std::vector<std::string> lines() const { return {k, G, c, Jx, kr, mass, R, position, angle, omega, dt}; }
};

inline trandel_drivetrain_type& init(const std::vector<std::string>& lines, Sizes& s) {
    const std::string text = plugin_test::data_text(lines);
    return TRANDEL_INIT(text.data(), static_cast<std::int32_t>(text.size()), s.nr, s.nq, s.nout, s.nvis,
                        s.nvis_header);
}

// A gearbox with its three state arrays, as the program keeps them, and its matrices.
struct Gearbox {
    Sizes sizes;
    trandel_drivetrain_type& g;
    double q[NTOT] = {}, qd[NTOT] = {}, qdd[NTOT] = {};
    Mat9 M = Mat9::Constant(-7.0), C = Mat9::Constant(-7.0), K = Mat9::Constant(-7.0);
    explicit Gearbox(const Params& p = {}) : g(init(p.lines(), sizes)) { TRANDEL_INITCOND(g, q, qd, qdd); }
    void update(double t) { TRANDEL_UPDATE(g, t, M.data(), C.data(), K.data()); }
    Vec9 residual() {
        Vec9 r = Vec9::Constant(99.0);
        TRANDEL_RESIDUAL(g, r.data());
        return r;
    }
};

// The test host: get_timestep answers host_dt.
inline void use_test_host() {
    plugins::reset_callback_state();
    plugins::callback_state().find = host_find;
    host_dt = 0.0;
}

}  // namespace trandel_test
