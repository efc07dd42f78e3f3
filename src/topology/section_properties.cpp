#include "topology/section_properties.hpp"

#include <cmath>

#include "core/messages.hpp"
#include "core/rotations.hpp"

namespace ardvane::topology {

namespace {

constexpr int kSamples = 100;

// Interval (stations i, i+1; 1-based i) that holds curve position s: j is the first
// station with z >= s, i = max(j - 1, 1). Positions below the first station extrapolate
// from the first two stations, beyond the last from the last two.
int interval_of(const timoschenko_input_type& set, double s) {
    int j = set.NSEC;
    for (int k = 1; k <= set.NSEC; ++k)
        if (set.ROW[k - 1][0] >= s) {
            j = k;
            break;
        }
    return std::max(j - 1, 1);
}

// Station column c (1-based) interpolated at s within interval i.
double column_at(const timoschenko_input_type& set, int i, int c, double s) {
    const station_type& a = set.ROW[i - 1];
    const station_type& b = set.ROW[i];
    return core::INTPOL(s, a[0], b[0], a[c - 1], b[c - 1]);
}

// Distances of p from the x, y and z axes.
Vec3 axis_distances(const Vec3& p) {
    return Vec3(std::hypot(p.y(), p.z()), std::hypot(p.x(), p.z()), std::hypot(p.x(), p.y()));
}

// The point of the elastic axis at curve position s.
Vec3 elastic_axis_point(const timoschenko_input_type& set, c2def_input_type& c2def, double s) {
    Vec3 p;
    Mat3 A;
    GET_BODY_POSNORIENTATION(c2def, s, p, A);
    const int i = interval_of(set, s);
    return p + column_at(set, i, 18, s) * A.col(0) + column_at(set, i, 19, s) * A.col(1);
}

}  // namespace

void GET_TIMOSCHENKO_DATA_SECTION(const timoschenko_input_type& set, c2def_input_type& c2def, double s1,
                                  double s2, const Vec3& origin, beam::beam_element_type& elem) {
    namespace sec = beam::sec;
    const double L = GET_MBDY_TOTAL_LENGTH(c2def);
    const double Le = (s2 - s1) * L;
    const double dL = Le / kSamples;

    const Vec3 P1 = elastic_axis_point(set, c2def, s1);
    const Vec3 P2 = elastic_axis_point(set, c2def, s2);

    // Sums over the samples of every station column (column differences relative to the
    // elastic centre where the section block wants them), of the twist and of the first
    // moment of mass about the three axes.
    std::array<double, STATION_COLUMNS + 1> sum{};  // 1-based by station column
    double sum_twist = 0.0, sum_m = 0.0;
    Vec3 S = Vec3::Zero();
    for (int k = 0; k < kSamples; ++k) {
        const double s = (s1 * L + (k + 0.5) * dL) / L;
        const int i = interval_of(set, s);
        std::array<double, STATION_COLUMNS + 1> v{};
        for (int c = 2; c <= 40; ++c) v[c] = column_at(set, i, c, s);
        Vec3 p;
        double twist = 0.0;
        GET_BODY_POS(c2def, s, p);
        GET_BODY_TWIST(c2def, s, twist);
        S += v[2] * dL * axis_distances(p);
        sum_m += v[2];
        sum_twist += twist;
        v[3] -= v[18];
        v[4] -= v[19];
        v[7] -= v[18];
        v[8] -= v[19];
        for (int c = 2; c <= 40; ++c) sum[c] += v[c];
    }
    auto mean = [&](int c) { return sum[c] / kSamples; };

    beam::section_type& x = elem.SECTION;
    // Mass per length by the first moment: M Le |r(P_mid)| = |S|. An element whose midpoint
    // lies on the origin has no moment arm; it takes the mean of its samples.
    const double arm = axis_distances(P1 + (P2 - P1) / 2).norm();
    x[sec::M] = arm > 0.0 && Le > 0.0 ? S.norm() / arm / Le : sum_m / kSamples;
    x[sec::X_CG] = mean(3);
    x[sec::Y_CG] = mean(4);
    x[sec::RI_Y] = mean(6);
    x[sec::RI_X] = mean(5);
    x[sec::XSC] = mean(7);
    x[sec::YSC] = mean(8);
    x[sec::EMOD] = mean(9);
    x[sec::GMOD] = mean(10);
    x[sec::IX] = mean(11);
    x[sec::IY] = mean(12);
    x[sec::IZ] = mean(13);
    x[sec::KX] = mean(14);
    x[sec::KY] = mean(15);
    x[sec::AREA] = mean(16);
    const double theta = mean(17) + sum_twist / kSamples;
    x[sec::STRC_P] = theta;
    x[sec::R_XY] = 0.0;
    for (int t = 0; t < 21; ++t) x[sec::FPM_K + t] = mean(20 + t);
    x[sec::FPM_FLAG] = set.FPM;

    elem.CHORD = P2 - P1;
    elem.LENGTH = elem.CHORD.norm();
    elem.POS1 = P1 - origin;
    GET_ORIENTATION_THETAZ(elem.CHORD, theta, elem.AXES);
}

DampingSamplingState& damping_sampling_state() {
    static DampingSamplingState state;
    return state;
}

void reset_damping_sampling_state() { damping_sampling_state() = DampingSamplingState{}; }

void zero_shear_centre_offsets(beam::section_type& section, bool warning) {
    namespace sec = beam::sec;
    const char axis[2] = {'x', 'y'};
    const int field[2] = {sec::XSC, sec::YSC};
    for (int a = 0; a < 2; ++a) {
        if (std::abs(section[field[a]]) <= 1e-8) continue;
        if (warning) {
            core::msg("*** WARNING *** Shear center ", axis[a], " location not in elastic center, set to zero internally!");
            core::message("                To avoid this limitation use DAMPING_POSDEF instead!");
        } else {
            core::msg("*** INFO *** Shear center ", axis[a], " location not in elastic center, set to zero internally!");
        }
        section[field[a]] = 0.0;
    }
}

void GET_DAMPING_DATA_SECTION(const mainbody_type& mb, int k, beam::section_type& section) {
    double* c = section.data() + beam::sec::DAMP;  // c1..c6 at c[0..5]
    const auto& d = mb.DAMPING;
    if (!mb.DAMPING_INPUT) {
        const double regrouped[6] = {d[0], d[3], d[1], d[4], d[2], d[5]};
        for (int i = 0; i < 6; ++i) c[i] = regrouped[i];
    } else {
        const damping_input_type& table = *mb.DAMPING_INPUT;
        DampingSamplingState& st = damping_sampling_state();
        for (int i = 0; i < 6; ++i) c[i] = 0.0;
        int first = 1;  // 1-based row where the search starts
        if (k == 1) {
            st.z_prev = table.SEC[0][0];
            for (int D = 0; D < 3; ++D) st.G[D] = table.SEC[0][1 + D];
            first = 2;
        }
        if (table.NSEC == 1) {
            for (int D = 0; D < 3; ++D) c[2 * D + 1] = st.G[D];
        } else {
            // Trapezoidal mean, from the previous element's end, of the straight line to the
            // table's value at this element's end.
            const double u = mb.RR[k];
            const double delta = mb.RR[k] - mb.RR[k - 1];
            for (int i = first; i <= table.NSEC; ++i) {
                const auto& row = table.SEC[i - 1];
                if (row[0] < u) continue;
                double g[3];
                for (int D = 0; D < 3; ++D) {
                    g[D] = core::INTPOL(u, st.z_prev, row[0], st.G[D], row[1 + D]);
                    c[2 * D + 1] = (u - st.z_prev) * (st.G[D] + g[D]) / 2 / delta;
                }
                st.z_prev = u;
                for (int D = 0; D < 3; ++D) st.G[D] = g[D];
                break;
            }
        }
    }
    if (mb.DAMPING_CODE == "ray") zero_shear_centre_offsets(section, true);
}

}  // namespace ardvane::topology
