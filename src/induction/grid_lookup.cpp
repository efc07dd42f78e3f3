/*
 * Stateless index arithmetic: azimuths are wrapped and divided by a uniform sector width, while
 * radii are searched linearly in RADIUS_ND, which must ascend.
 */
#include "induction/grid_lookup.hpp"

#include <algorithm>
#include <cmath>

namespace ardvane::induction {

namespace {

// Angles of the sensor lines are turned in single precision: pi and the degree factor as held.
constexpr double kPiS = 3.1415927410125732;
constexpr double kDegToRad = 0.01745329238474369;
constexpr double kRadToDeg = 57.295780181884766;

}  // namespace

int grid_sector(int nazi, double degrees) {
    double psi = degrees * kDegToRad;
    psi -= 2.0 * kPiS * std::floor(psi / (2.0 * kPiS));
    if (psi > kPiS) psi -= 2.0 * kPiS;
    const double wrapped = psi - 2.0 * kPiS * std::floor(psi / (2.0 * kPiS));
    const int i = static_cast<int>(wrapped / (2.0 * kPiS / nazi)) + 1;
    // Keeps a quotient rounded up to nazi from giving nazi + 1; nazi must be at least 1.
    return std::clamp(i, 1, nazi);
}

double grid_sector_start_degrees(int nazi, int sector) { return (sector - 1) * (2.0 * kPiS / nazi) * kRadToDeg; }

int grid_radial_point(const bem_induction_type& bem, double r_nd, int limit) {
    const int n = bem.NRAD;
    // The negated comparison also sends a NaN radius to 0.
    if (n < 1 || !(r_nd < bem.RADIUS_ND[n - 1])) return 0;
    int j1 = 1;
    while (j1 < n && !(bem.RADIUS_ND[j1 - 1] >= r_nd)) ++j1;
    // With points 0.2, 0.5, 0.8 and r_nd 0.6, j1 stops at 3, giving 2.
    return std::min(std::max(j1 - 1, 1), limit);
}

grid_cell grid_channel_cell(int j, int nrad) {
    grid_cell c;
    // For nrad = 3, j = 7 gives radial 1, then sector (7 - 1) / 3 + 1 = 3; nrad must not be zero.
    c.radial = (j - 1) % nrad + 1;
    c.sector = (j - c.radial) / nrad + 1;
    return c;
}

}  // namespace ardvane::induction
