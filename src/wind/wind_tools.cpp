/*
 * Interpolates by turning a point's place in an interval or cell into weights and summing the
 * corner values with them; the statistics, index and vector helpers stand apart. No function tests
 * its divisors, so intervals, cell sizes and index ranges must not be empty. INTPOL_VOL_POL also
 * changes two of its caller's arguments besides returning a value.
 */
#include "wind/wind_tools.hpp"

#include <cmath>

namespace ardvane::wind {

int MODULUS_R_INT(int i, int lo, int hi) {
    // The wider type keeps the differences from overflowing int. In C++ the remainder takes the
    // sign of the dividend: i = -1 in [0, 31] gives r = -1, then 31 after adding n.
    const long long n = static_cast<long long>(hi) - lo + 1;
    long long r = (static_cast<long long>(i) - lo) % n;
    if (r < 0) r += n;
    return static_cast<int>(lo + r);
}

void MEANVARSTDEV(std::span<const double> x, double& mean, double& var, double& stdev) {
    const double n = static_cast<double>(x.size());
    double sum = 0.0;
    for (double v : x) sum += v;
    mean = sum / n;
    double sq = 0.0;
    for (double v : x) sq += (v - mean) * (v - mean);
    // Needs at least two values, as one gives 0/0. The sample 2, 4, 6 has mean 4, variance 4 and
    // deviation 2.
    var = sq / (n - 1.0);
    stdev = std::sqrt(var);
}

void MEANVARSTDEV4(std::span<const float> x, float& mean, float& var, float& stdev) {
    const double n = static_cast<double>(x.size());
    double sum = 0.0;
    for (float v : x) sum += v;
    mean = static_cast<float>(sum / n);
    double sq = 0.0;
    for (float v : x) {
        // The deviation is taken from the mean already rounded to single.
        const float d = v - mean;
        sq += d * d;
    }
    var = static_cast<float>(sq / (n - 1.0));
    stdev = std::sqrt(var);
}

double INTPOL(double x, double x1, double x2, double y1, double y2) {
    // For x = 2.5 between 2 and 4 the weights are 0.75 and 0.25, so the values 10 and 20 give
    // 12.5.
    return (x - x2) / (x1 - x2) * y1 + (x - x1) / (x2 - x1) * y2;
}

float INTPOL4(float x, float x1, float x2, float y1, float y2) {
    return (x - x2) / (x1 - x2) * y1 + (x - x1) / (x2 - x1) * y2;
}

float INTPOL4_AREA(float y, float z, float y_lo, float z_lo, float dy, float dz, float f_ll, float f_hl,
                   float f_hh, float f_lh) {
    const float u = (y - y_lo) / dy;
    const float w = (z - z_lo) / dz;
    // For u = 0.25 and w = 0.5 the weights are 0.375, 0.125, 0.125 and 0.375; they add up to one.
    const float w_ll = (1.0f - u) * (1.0f - w);
    const float w_hl = u * (1.0f - w);
    const float w_hh = u * w;
    const float w_lh = (1.0f - u) * w;
    return static_cast<float>(double(w_ll) * f_ll + double(w_hl) * f_hl + double(w_hh) * f_hh +
                              double(w_lh) * f_lh);
}

float INTPOL84_AREA(double y, double z, double y_lo, double z_lo, double dy, double dz, float f_ll,
                    float f_hl, float f_hh, float f_lh) {
    const double u = (y - y_lo) / dy;
    const double w = (z - z_lo) / dz;
    return static_cast<float>((1.0 - u) * (1.0 - w) * f_ll + u * (1.0 - w) * f_hl + u * w * f_hh +
                              (1.0 - u) * w * f_lh);
}

float INTPOL_VOL_CART(float x, float y, float z, float x_lo, float y_lo, float z_lo, float dx, float dy,
                      float dz, const float f[8]) {
    // Distance to the low and to the high face in each direction; a corner is weighted by
    // its distances to the three faces that do not hold it.
    const float ax = std::abs(x - x_lo), bx = std::abs(x_lo + dx - x);
    const float ay = std::abs(y - y_lo), by = std::abs(y_lo + dy - y);
    const float az = std::abs(z - z_lo), bz = std::abs(z_lo + dz - z);
    const float sum = bx * by * bz * f[0] + bx * by * az * f[1] + bx * ay * az * f[2] + bx * ay * bz * f[3] +
                      ax * by * bz * f[4] + ax * by * az * f[5] + ax * ay * az * f[6] + ax * ay * bz * f[7];
    return sum / std::abs(dx * dy * dz);
}

float INTPOL_VOL_POL(float x, float& th, float r, float x_lo, float& th_lo, float r_lo, float dx, float dth,
                     float dr, const float f[8]) {
    constexpr float two_pi = 6.2831854820251465f;
    constexpr float pi = 3.1415927f;
    // A point past the seam may carry a small angle. With th_lo = 6.2, dth = 0.2 and th = 0.05,
    // the turn gives th_lo = 3.058 and th = 3.192, so ft is about 0.67.
    if (th_lo + dth > two_pi) {
        th_lo -= pi;
        th -= pi;
        if (th < 0.0f) th += two_pi;
    }
    const float fx = (x - x_lo) / dx;
    const float ft = (th - th_lo) / dth;
    const float r_hi = r_lo + dr;
    // Between radii 1 and 3 the radius 2 gets (4 - 1) / (9 - 1) = 0.375, not 0.5.
    const float fr = (r * r - r_lo * r_lo) / (r_hi * r_hi - r_lo * r_lo);
    const float gx = 1.0f - fx, gt = 1.0f - ft, gr = 1.0f - fr;
    return f[0] * gx * gt * gr + f[1] * gx * gt * fr + f[2] * gx * ft * fr + f[3] * gx * ft * gr +
           f[4] * fx * gt * gr + f[5] * fx * gt * fr + f[6] * fx * ft * fr + f[7] * fx * ft * gr;
}

Vec3 CROSS(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace ardvane::wind
