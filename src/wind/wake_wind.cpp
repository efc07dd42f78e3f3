// The wakes of the upstream sources in the wind at a point: deficit tables around the
// meandering centres, and the micro turbulence.
#include <algorithm>
#include <cmath>

#include "core/integers.hpp"
#include "wind/wake.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::wind {

namespace {

// The centre of a source's wake at track time x = t / meander_dt: linear between the entries
// at j and j + 1, j = int(x), in single precision.
std::array<float, 3> centre(const wake_source_type& s, double x) {
    const int j = std::clamp(core::trunc_int(x), 0, std::max(s.n_meander - 2, 0));
    const auto& a = s.POS_ALL_M[static_cast<std::size_t>(j)];
    const auto& b = s.POS_ALL_M[static_cast<std::size_t>(std::min(j + 1, s.n_meander - 1))];
    const double f = x - j;
    std::array<float, 3> c{};
    for (std::size_t k = 0; k < 3; ++k) c[k] = static_cast<float>(a[k] + f * (double(b[k]) - a[k]));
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
    const double x = t / wake.meander_dt;
    double D = 0.0;
    std::array<float, 3> M{};
    for (const wake_source_type& s : wake.WS) {
        if (!(s.travel_time > 0.0) || s.nrad() < 2) continue;
        const std::array<float, 3> c = centre(s, x);
        const float dy = p[1] - c[1], dz = p[2] - c[2];
        const float rho = std::sqrt(dy * dy + dz * dz);
        if (!(double(rho) < s.RAD.back())) continue;
        const auto a = static_cast<std::size_t>(interval(s, rho));
        const double f = (rho - s.RAD[a]) / (s.RAD[a + 1] - s.RAD[a]);
        const double d = s.IVU[a] + f * (s.IVU[a + 1] - s.IVU[a]);
        std::array<float, 3> v{};
        if (micro) {
            GET_TURB_MANN({p[0], dy, dz}, *micro->TMID, *micro->TMOD, v);
            const double g = s.IVDUDR[a] + f * (s.IVDUDR[a + 1] - s.IVDUDR[a]);
            const auto k = static_cast<float>(std::abs(d / U) * micro->factor_deficit + std::abs(g) * micro->factor_shear);
            for (float& vk : v) vk *= k;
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
    const std::array<float, 3> c = centre(wake.WS[static_cast<std::size_t>(s - 1)], t / wake.meander_dt);
    return Vec3(c[0], c[1], c[2]);
}

}  // namespace ardvane::wind
