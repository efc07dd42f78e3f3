// The wakes of the upstream sources in the wind at a point: deficit tables around the
// meandering centres, and the micro turbulence.
#include <algorithm>
#include <cmath>

#include "core/integers.hpp"
#include "wind/wake.hpp"
#include "wind/wind_tools.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::wind {

namespace {

// The centre of a source's wake at time t: linear in time between the track entries at
// j dt and (j + 1) dt, j = int(t / dt), single precision.
std::array<float, 3> centre(const wake_type& wake, const wake_source_type& s, double t) {
    const double dt = wake.meander_dt;
    const int j = std::clamp(core::trunc_int(t / dt), 0, std::max(s.n_meander - 2, 0));
    const auto& a = s.POS_ALL_M[static_cast<std::size_t>(j)];
    const auto& b = s.POS_ALL_M[static_cast<std::size_t>(std::min(j + 1, s.n_meander - 1))];
    const double t1 = j * dt, t2 = (j + 1) * dt;
    std::array<float, 3> c{};
    for (std::size_t k = 0; k < 3; ++k) c[k] = static_cast<float>(INTPOL(t, t1, t2, a[k], b[k]));
    return c;
}

// The table interval [RAD(a), RAD(a + 1)] (0-based a) that holds rho < RAD(last).
int interval(const wake_source_type& s, float rho) {
    const int n = s.nrad();
    int a = 0;
    if (s.DR) {
        // A table of the wake-deficit library is equally spaced from 0.
        a = core::trunc_int(rho / *s.DR);
    } else {
        // The last point below rho.
        a = static_cast<int>(std::lower_bound(s.RAD.begin(), s.RAD.end(), double(rho)) - s.RAD.begin()) - 1;
    }
    return std::clamp(a, 0, n - 2);
}

}  // namespace

void WINDTURB_WAKE_GETWSP(double t, const wake_type& wake, double F, const std::array<float, 3>& p,
                          std::array<float, 3>& w) {
    const int method = wake.multiple_deficit_method;
    if (wake.nsource() < 1 || (method != 1 && method != 2)) return;
    const double U = wind_state().wind.wsp;
    const microturb_type* micro = wake.MICROTURB && wake.MICROTURB->TMOD ? &*wake.MICROTURB : nullptr;
    double D = 0.0;
    std::array<float, 3> M{};
    for (const wake_source_type& s : wake.WS) {
        if (!(s.travel_time > 0.0) || s.nrad() < 2) continue;
        const std::array<float, 3> c = centre(wake, s, t);
        const float dy = p[1] - c[1], dz = p[2] - c[2];
        const float rho = std::sqrt(dy * dy + dz * dz);
        if (!(double(rho) < s.RAD.back())) continue;
        const auto a = static_cast<std::size_t>(interval(s, rho));
        const double d = INTPOL(rho, s.RAD[a], s.RAD[a + 1], s.IVU[a], s.IVU[a + 1]);
        std::array<float, 3> v{};
        if (micro) {
            GET_TURB_MANN({p[0], dy, dz}, *micro->TMID, *micro->TMOD, v);
            const double g = INTPOL(rho, s.RAD[a], s.RAD[a + 1], s.IVDUDR[a], s.IVDUDR[a + 1]);
            const auto k = static_cast<float>(std::abs(d / U) * micro->factor_deficit + std::abs(g) * micro->factor_shear);
            for (float& x : v) x *= k;
        }
        if (method == 1) {
            // The strongest deficit, with its own micro turbulence.
            if (d < D) {
                D = d;
                M = v;
            }
        } else {
            D += d;
            for (std::size_t k = 0; k < 3; ++k) M[k] += v[k];
        }
    }
    w[0] = static_cast<float>((double(w[0]) + D * F) + double(M[0]) * F);
    w[1] = static_cast<float>(double(w[1]) + double(M[1]) * F);
    w[2] = static_cast<float>(double(w[2]) + double(M[2]) * F);
}

Vec3 WINDTURB_WAKE_GETPOS(double t, const wake_type& wake, int s) {
    const std::array<float, 3> c = centre(wake, wake.WS[static_cast<std::size_t>(s - 1)], t);
    return Vec3(c[0], c[1], c[2]);
}

}  // namespace ardvane::wind
