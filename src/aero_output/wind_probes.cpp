// Wind probes moving with the rotor: a boom fixed to a blade section, and a lidar in the
// spinner whose beam scans the inflow. Both sample the free wind field (with tower shadow) at
// the time of the output step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "aero_output/aero_output.hpp"
#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "platform/fortran_format.hpp"
#include "wind/wind.hpp"

namespace ardvane::aero_output {

namespace {

// Degrees to radians as the lidar's input is converted (single precision widened).
constexpr double DEG_TO_RAD_S = 0.01745329238474369;
constexpr double FULL_TURN = 360.0 * DEG_TO_RAD_S;

double frac(double x) { return x - std::trunc(x); }

// ---- Boom ----

void boom(aero_sensor_line& line, const eval_context& ctx) {
    const core::sensor_type& s = ctx.sensor;
    if (!line.ready) {
        line.sel = select_section(ctx.rotor, s.PARAMS[1], s.PARAMS[2]);
        if (line.sel.outside) {
            for (core::channel_type& ch : line.ch) empty_channel(ch, "m/s");
        } else {
            constexpr std::string_view labels[] = {"Vx", "Vy", "Vz"};
            const double R = section(ctx.rotor, line.sel.blade, line.sel.sec).S;
            for (int k = 0; k < 3; ++k) {
                set_channel(line.ch[static_cast<std::size_t>(k)],
                            platform::fortran_write("(A,I2,A,F6.2)", concat("WSP at boom ", labels[k], " radius "),
                                                    core::trunc_int(s.PARAMS[2]), " ", R),
                            concat("WSP boom,", labels[k]), "m/s");
            }
        }
    }
    if (line.sel.outside) return;
    const int b = line.sel.blade;
    const Mat3& Bg = blade_matrix(ctx.rotor, b);
    const Vec3 offset(std::trunc(s.PARAMS[3]), std::trunc(s.PARAMS[4]), 0.0);
    const Vec3 g = Bg.transpose() * (Bg * section_link(ctx.rotor, b, line.sel.sec).POS + offset);
    Vec3 w;
    wind::GETWINDSPEED(g, w, true);
    for (int k = 0; k < 3; ++k) line.ch[static_cast<std::size_t>(k)].VALUE = w(k);
}

// ---- Spinner lidar ----

// Beam azimuth psi and beam angle theta' of a scan pattern at time t; theta is the cone angle
// and F the focus distance. A pattern without a defined beam (unknown pattern, a triangular
// sweep without rate, two rotating components without focus distance) keeps psi = 0 and
// theta' = theta.
void scan(int pattern, double theta, double F, double f, double ratio, double t, double& psi, double& beam) {
    psi = 0.0;
    beam = theta;
    switch (pattern) {
    case 1:
        psi = FULL_TURN * frac(f * t);
        break;
    case 2:
        psi = PI_S / 2;
        beam = theta * std::cos(2 * PI_S * f * t);
        break;
    case 3: {
        psi = PI_S / 2;
        if (f == 0.0) break;
        const double T = 1.0 / f;
        const double n = std::floor(2 * t / T);
        const double sign = std::fmod(n, 2.0) == 0.0 ? 1.0 : -1.0;
        beam = sign * theta - sign * (4 * theta / T) * (t - n * T / 2);
        break;
    }
    case 4:
        psi = f * DEG_TO_RAD_S;
        break;
    case 5: {
        if (F == 0.0) break;
        const double a = FULL_TURN * frac(f * t), b = FULL_TURN * frac(f * ratio * t);
        const double x = -F * std::sin(theta) * (std::sin(a) + std::sin(b));
        const double y = -F * std::sin(theta) * (std::cos(a) + std::cos(b));
        const double rho = std::sqrt(x * x + y * y);
        // Beyond a cone of 30 degrees the two components can reach farther out than the focus
        // distance: the beam then stands at right angles to the rotor axis.
        beam = std::asin(std::min(rho / std::abs(F), 1.0));
        if (rho == 0.0) {
            psi = 0.0;
        } else if (x >= 0.0) {
            psi = std::acos(std::clamp(y / rho, -1.0, 1.0));
        } else {
            psi = PI_S - std::acos(std::clamp(y / rho, -1.0, 1.0)) + PI_S;
        }
        break;
    }
    default:
        break;
    }
}

void spinner_lidar(aero_sensor_line& line, const eval_context& ctx) {
    const core::sensor_type& s = ctx.sensor;
    const double* p = &s.PARAMS[1];
    const int mode = core::trunc_int(p[0]), pattern = core::trunc_int(p[1]);
    const double F = p[2], theta = p[3] * DEG_TO_RAD_S, f = p[4], ratio = p[5], a = p[6], lambda = p[8];
    const int Np = core::trunc_int(p[7]);
    const double t = core::global_vars().GLOBAL_TIME;
    // The description carries the beam angle of the step in F6.2 behind a fixed lead (the blade
    // field of the lead stays blank: the lidar belongs to no blade).
    static constexpr std::string_view lead = "Measured wind + rot, blade:    Meas ang: ";
    if (!line.ready) {
        set_channel(line.ch[0], lead, "WSP spinder LIDAR,", "m/s");
        set_channel(line.ch[1], "Spinner LIDAR", "AziAng", "deg");
        set_channel(line.ch[2], "Spinner LIDAR", "MeasAng", "deg");
        line.ch[0].DESCRIPTION.reserve(64);
    }
    double psi = 0.0, beam = theta;
    scan(pattern, theta, F, f, ratio, t, psi, beam);

    const Mat3& R = rotor_matrix(ctx.rotor);
    const Vec3 d(std::sin(beam) * std::sin(psi), std::cos(beam), std::sin(beam) * std::cos(psi));
    const Vec3 h = R * hub_point(ctx.rotor);
    // Line-of-sight speed at distance D along the beam (rotor components; rows of R are the axes).
    const auto los = [&](double D) {
        Vec3 w;
        wind::GETWINDSPEED(R.transpose() * (h - D * d), w, true);
        return (R * w).dot(d) / d.norm();
    };

    AeroOutputState& st = aero_output_state();
    if (mode == 1) {
        st.lidar_v = los(F);
    } else if (mode == 2) {
        double V = 0.0, S = 0.0;
        // Spacing and Rayleigh length need two points, a beam radius, a wavelength and a focus.
        if (Np >= 2 && a > 0.0 && lambda > 0.0 && F != 0.0) {
            const double zR = F * F * lambda / (PI_S * a * a);
            const double q = 2.0 / PI_S * std::atan(3.0 * a * a * zR * PI_S / (F * F * lambda));
            const double L = 6.0 * zR;
            const double c = (1.0 - q) / L;
            const double dz = L / (Np - 1);
            double w_prev = 0.0;
            for (int j = 1; j <= Np; ++j) {
                const double z = (j - 1) * dz - 3.0 * zR;
                const double wj = (zR / PI_S) / (z * z + zR * zR) + c;
                const double vj = los(F - z);
                if (j > 1) {
                    V += 0.5 * dz * (w_prev + wj) * vj;
                    S += 0.5 * dz * (w_prev + wj);
                }
                w_prev = wj;
            }
        }
        if (std::abs(1.0 - S) > 0.05000000074505806) core::stdout_msg(" !!!!!WARNING INCREASE Np!!!!! ", std::abs(1.0 - S));
        st.lidar_v = V;
    }
    // Written into the kept text without allocating.
    char field[32];
    const int n = std::snprintf(field, sizeof field, "%6.2f", beam * DEG_PER_RAD);
    std::string& description = line.ch[0].DESCRIPTION;
    description.resize(lead.size());
    if (n == 6) {
        description.append(field, 6);
    } else {
        description.append(6, '*');  // wider than its field
    }
    line.ch[0].VALUE = st.lidar_v;
    line.ch[1].VALUE = psi * DEG_PER_RAD;
    line.ch[2].VALUE = beam * DEG_PER_RAD;
}

}  // namespace

void register_wind_probes() {
    keyword_evaluator(KW_WINDSPEED_BOOM) = boom;
    keyword_evaluator(KW_SPINNER_LIDAR) = spinner_lidar;
}

}  // namespace ardvane::aero_output
