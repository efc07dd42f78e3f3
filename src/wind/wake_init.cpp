// Wake meandering set-up: from the input to the tables the wind at a point looks up.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "numlib/fft.hpp"
#include "platform/files.hpp"
#include "platform/fortran_format.hpp"
#include "wind/wake.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::wind {

namespace {

[[noreturn]] void refuse(const std::string& why) {
    core::message("*** ERROR *** Wake meandering: " + why);
    throw StopRun{1, ""};
}

// Reals each after one blank, in the 12 characters of 1PE12.5: (1X, E12.5) repeated.
std::string E_fields(std::initializer_list<double> values) {
    std::string line;
    for (double v : values) {
        line += ' ';
        line += platform::format_E(v, 12, 5, 0, 1);
    }
    return line;
}

const std::string kUnderscores(120, '_');

std::string version_text() {
    std::string v = core::global_vars().VERSION_ID;
    v.erase(v.find_last_not_of(' ') + 1);
    return v;
}

// Opens a report in its folder: null after a message naming it when it cannot be opened (the
// set-up goes on without it).
std::FILE* open_report(const std::string& name, const char* what) {
    platform::CREATE_DIRS(name);
    std::FILE* f = platform::open_file(name, "w");
    if (!f) core::msg("*** ERROR *** Error opening ", what, ": ", name);
    return f;
}

void put(std::FILE* f, const std::string& line) {
    std::fputs(line.c_str(), f);
    std::fputc('\n', f);
}

void close_report(std::FILE* f, const std::string& name) {
    if (!platform::close_file(f)) core::file_write_failed(name);
}

void write_ct_cq(const std::string& name, const upstream_rotor_type& up) {
    std::FILE* f = open_report(name, "ct_cq_file");
    if (!f) return;
    put(f, kUnderscores);
    put(f, "  Version ID : " + version_text());
    put(f, "  Ct and Cq distribution of upstream turbine");
    put(f, kUnderscores);
    put(f, "  r/R          Ct           Cq");
    for (std::size_t i = 0; i < up.S_REL.size(); ++i) put(f, E_fields({up.S_REL[i], up.CT[i], up.CQ[i]}));
    close_report(f, name);
}

void write_final_deficits(const std::string& name, const wake_type& wake, double R, double U) {
    std::FILE* f = open_report(name, "final deficit file");
    if (!f) return;
    put(f, kUnderscores);
    put(f, "  Version ID : " + version_text());
    for (int s = 1; s <= wake.nsource(); ++s) {
        const wake_source_type& src = wake.WS[static_cast<std::size_t>(s - 1)];
        if (!(src.travel_time > 0.0)) continue;
        put(f, kUnderscores);
        put(f, "Final deficit of wake source number " + platform::format_I(s, 3));
        static constexpr const char* axes[3] = {" x_pos (global) ", " y_pos (global) ", " z_pos (global) "};
        for (int k = 0; k < 3; ++k) put(f, axes[k] + platform::format_G(src.source_pos[static_cast<std::size_t>(k)], 15, 7));
        put(f, "");
        put(f, "           radius r/R  deficit1..N");
        for (int l = 0; l < src.nrad(); ++l) {
            const double r = src.DR ? l * *src.DR / R : src.RAD[static_cast<std::size_t>(l)] / R;
            // 10X, E12.5, 1X, E12.5.
            put(f, std::string(9, ' ') + E_fields({r, src.IVU[static_cast<std::size_t>(l)] / U}));
        }
    }
    close_report(f, name);
}

// The user's deficit table (radius over R, u over U), the same for every acting source; the
// gradient is the difference quotient, its last value repeated.
void user_deficits(wake_type& wake, const std::string& name, double R, double U) {
    if (!platform::FILE_EXISTS(name)) {
        core::message("*** ERROR *** In wake meandering model. Error retrieving results from the use_specific_deficit_file: " +
                      name);
        throw StopRun{1, ""};
    }
    wake_source_type table;
    if (!read_deficit_table(name, 2, R, U, table)) refuse("the use_specific_deficit_file " + name + " cannot be read");
    const std::size_t n = table.RAD.size();
    if (n < 2) refuse("the use_specific_deficit_file " + name + " has fewer than 2 points");
    for (std::size_t i = 1; i < n; ++i)
        if (!(table.RAD[i] > table.RAD[i - 1]))
            refuse(core::cat("the radii of the use_specific_deficit_file ", name, " do not increase at point ", i + 1));
    for (std::size_t i = 0; i + 1 < n; ++i)
        table.IVDUDR[i] = (table.IVU[i + 1] - table.IVU[i]) / (table.RAD[i + 1] - table.RAD[i]);
    table.IVDUDR[n - 1] = table.IVDUDR[n - 2];
    for (wake_source_type& s : wake.WS) {
        if (!(s.travel_time > 0.0)) continue;
        s.RAD = table.RAD;
        s.IVU = table.IVU;
        s.IVDUDR = table.IVDUDR;
        s.DR.reset();
    }
}

// The deficit just behind the upstream rotor from its momentum grid: each annulus expands to
// the area that carries its flow at the far-wake speed (1 - 2a) U, a held below 0.5, and the
// whole profile widens by the expansion factor.
void initial_deficit(wake_type& wake, const upstream_rotor_type& up, double U) {
    const std::size_t N = up.RADIUS_ND.size();
    wake.RAD.assign(N, 0.0);
    wake.IVU.assign(N, 0.0);
    if (N < 2) return;
    const double f_exp = 1.0 - 0.45 * up.a_mean * up.a_mean;
    for (std::size_t k = 1; k < N; ++k) {
        const double a = std::min(double(0.47f), up.A[k - 1]);
        const double r = up.R * up.RADIUS_ND[k], r_in = up.R * up.RADIUS_ND[k - 1];
        wake.RAD[k] = std::sqrt((r * r - r_in * r_in) * (1.0 - a) / (1.0 - a - a) + wake.RAD[k - 1] * wake.RAD[k - 1]);
        wake.IVU[k] = -a * 2.0 * U;
    }
    wake.IVU[0] = wake.IVU[1];
    wake.IVU[N - 1] = 0.0;
    for (std::size_t k = 1; k < N; ++k) wake.RAD[k] *= f_exp;
}

// Lateral (c = 1) or vertical (c = 2) track coordinates of one source, low-pass filtered.
void filter_track(wake_source_type& s, int c, int m, std::vector<double>& vec, std::vector<double>& coef) {
    const int n = s.n_meander;
    for (int k = 0; k < n; ++k) vec[static_cast<std::size_t>(k)] = s.POS_ALL_M[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
    MEANDER_LOWPASS(n, m, vec, coef);
    for (int k = 0; k < n; ++k)
        s.POS_ALL_M[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] = static_cast<float>(vec[static_cast<std::size_t>(k)]);
}

// The wake centres' tracks: the along-wind coordinate of the box plane passing the wind centre
// at each entry's time, moved laterally and vertically by the meander box over the source's
// travel time, then low-pass filtered (lateral cut-off U/(4R), vertical U/(2R)).
void meander_tracks(wake_type& wake, double R, double U, double time_stop, double scale_time_start) {
    wake.TMOD = std::make_shared<mann_box_type>();
    TURB_MANN_INIT(*wake.TMID, *wake.TMOD, *wake.TINT, time_stop, scale_time_start);
    const double dt = wake.meander_dt;
    const int n = wake.WS.front().n_meander;
    std::vector<double> vec(static_cast<std::size_t>(n)), coef(2 * (static_cast<std::size_t>(n) / 2 + 1));
    numlib::NUMLIB_FFT_INIT(n);
    const int m_lateral = core::round_int(n * (U / (4.0 * R)) * dt);
    const int m_vertical = core::round_int(n * (U / (2.0 * R)) * dt);
    for (wake_source_type& s : wake.WS) {
        if (!(s.travel_time > 0.0)) continue;
        const int steps = core::trunc_int(s.travel_time / dt);
        for (int k = 0; k < n; ++k) {
            std::array<float, 3>& P = s.POS_ALL_M[static_cast<std::size_t>(k)];
            P[0] = static_cast<float>(-U * k * dt);
            for (int i = 0; i < steps; ++i) {
                std::array<float, 3> v{};
                GET_TURB_MANN(P, *wake.TMID, *wake.TMOD, v);
                P[1] = static_cast<float>(double(P[1]) + double(v[1]) * dt);
                P[2] = static_cast<float>(double(P[2]) + double(v[2]) * dt);
            }
        }
        filter_track(s, 1, m_lateral, vec, coef);
        filter_track(s, 2, m_vertical, vec, coef);
    }
    CLOSE_TURB_MANN(*wake.TMID);
    wake.TMOD.reset();  // the meander box is not sampled again
}

}  // namespace

void MEANDER_LOWPASS(int n, int m, std::vector<double>& vec, std::vector<double>& coef) {
    numlib::NUMLIB_FFT_FORWARD(n, vec.data(), coef.data());
    // The mean is always kept, so that a short run keeps the wake at its source.
    for (int j = std::max(m, 1); j <= n / 2; ++j) {
        coef[static_cast<std::size_t>(2 * j)] = 0.0;
        coef[static_cast<std::size_t>(2 * j + 1)] = 0.0;
    }
    std::fill(vec.begin(), vec.end(), 0.0);
    numlib::NUMLIB_FFT_BACKWARD(n, coef.data(), vec.data());
    for (double& v : vec) v /= n;
}

WakeHooks& wake_hooks() {
    static WakeHooks h;
    return h;
}

void WINDTURB_WAKE_INIT(wake_type& wake, double time_stop, double scale_time_start) {
    WindState& st = wind_state();
    const wind_type& wind = st.wind;
    const double U = wind.wsp;

    // 1-2. Meander box, its intensity and the tracks' time step.
    if (!wake.TINT) wake.TINT = wind.tint;
    if (wake.nsource() <= 0) return;
    core::message("Initialization of wake wind");
    if (!wake.TMID) refuse("the wakes block has no meander turbulence box (begin mann_meanderturb)");
    if (!wake.OP_DATA) refuse("the wakes block has no operating point of the upstream rotor (op_data)");
    if (!(U > 0.0)) refuse(core::cat("the mean wind speed ", U, " m/s carries no wake downstream"));
    wake.meander_dt = double(wake.TMID->d[0]) / U;
    if (!(wake.meander_dt > 0.0))
        refuse("the meander box needs a point spacing above zero along the wind (box_dim_u)");

    // 3. Sources: place in the wind frame, travel time to the wind centre, resting track.
    const double steps = time_stop / wake.meander_dt;
    if (!(steps < 1e8)) refuse(core::cat("the meander box spacing ", wake.TMID->d[0], " m gives too many track points"));
    const int n = std::max(core::round_int(steps), 0) + 2;
    for (wake_source_type& s : wake.WS) {
        const Vec3 src(s.source_pos[0], s.source_pos[1], s.source_pos[2]);
        const Vec3 p = st.global_to_wind * (src - wind.center_pos0);
        s.pos_wind = {0.0f, static_cast<float>(p[1]), static_cast<float>(p[2])};
        s.travel_time = (st.global_to_wind * (wind.center_pos0 - src))[0] / U;
        s.n_meander = n;
        s.POS_ALL_M.assign(static_cast<std::size_t>(n), s.pos_wind);
    }

    // 4-5, 8. The upstream rotor, evaluated quasi-steadily with the wind state put back after.
    const auto& first = wake.WS.front().source_pos;
    upstream_rotor_type up;
    const WindState saved = st;
    const upstream_rotor_fn rotor = wake_hooks().upstream_rotor;
    if (!rotor || !rotor(Vec3(first[0], first[1], first[2]), (*wake.OP_DATA)[0], (*wake.OP_DATA)[1], U, up))
        refuse("the upstream rotor is built from the first aero block, and the run has none");
    st = saved;
    const double R = up.R;
    if (!(R > 0.0)) refuse(core::cat("the upstream rotor has radius ", R, " m"));

    // 6. Thrust and torque coefficients of the upstream rotor.
    if (wake.CT_CQ_FILE) write_ct_cq(*wake.CT_CQ_FILE, up);

    // 7. Deficit tables of the acting sources.
    if (wake.USE_SPECIFIC_DEFICIT_FILE) {
        user_deficits(wake, *wake.USE_SPECIFIC_DEFICIT_FILE, R, U);
    } else {
        initial_deficit(wake, up, U);
        GET_DOWNSTREAM_DEFICIT(wake, R);
    }
    for (int s = 1; s <= wake.nsource(); ++s) {
        const wake_source_type& src = wake.WS[static_cast<std::size_t>(s - 1)];
        if (!(src.travel_time > 0.0)) continue;
        if (src.nrad() == 0) refuse(core::cat("wake source ", s, " has no deficit table"));
        if (src.nrad() < 2) refuse(core::cat("the deficit table of wake source ", s, " has fewer than 2 points"));
    }

    // 9. Deficit tables of all acting sources.
    if (wake.FINAL_DEFICITS) write_final_deficits(*wake.FINAL_DEFICITS, wake, R, U);

    // 10. Meander tracks.
    meander_tracks(wake, R, U, time_stop, scale_time_start);

    // 11. Micro turbulence, scaled to `amplitude` over the box's own length.
    if (wake.MICROTURB) {
        microturb_type& micro = *wake.MICROTURB;
        if (!micro.TMID) {
            core::message("*** WARNING *** Wake meandering: microturb_factors without a mann_microturb box - no micro turbulence");
            wake.MICROTURB.reset();
        } else {
            micro.TMOD = std::make_shared<mann_box_type>();
            const double length = (micro.TMID->n[0] - 1) * double(micro.TMID->d[0]);
            TURB_MANN_INIT(*micro.TMID, *micro.TMOD, micro.amplitude / U, length / U, 0.0);
        }
    }
}

}  // namespace ardvane::wind
