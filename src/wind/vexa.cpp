/*
 * Supplies turbulence at a point from three files of time series on a polar grid, one per velocity
 * component, through one state object that the functions share. VEXAINPUT stores the file names
 * and deviation ratios. TURB_VEXA_INIT then checks the headers, derives a mean and scale factor
 * per component and fills a sliding buffer of time steps. GET_TURB_VEXA turns a position into an
 * advected time, moves the buffer on when needed and interpolates between eight grid values found
 * through BUF_POS. The files stay open after the set-up because lookups go on reading them.
 */
#include "wind/vexa.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <utility>

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "platform/files.hpp"
#include "wind/wind_reader.hpp"
#include "wind/wind_tools.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::wind {

namespace {

constexpr float TWO_PI_F = 6.2831855f;

// Does not return: the message goes out first, then StopRun ends the run. The checks below rely on
// this and carry on without an else branch.
[[noreturn]] void refuse(const std::string& name, const std::string& what) {
    core::msg("*** ERROR *** vexa turbulence file ", name, ": ", what);
    throw StopRun{1, ""};
}

// Puts the low byte first by shifting, so the result does not depend on the host's byte order. The
// last cast brings the sign back: bytes 0x9C 0xFF give 0xFF9C, which is -100.
std::int16_t get_i16(const unsigned char* b) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
}

// Assembles the bit pattern as an integer and copies it into the float, since reading it through a
// cast pointer would break the aliasing rules. Bytes 00 00 80 3F give 1.0.
float get_f32(const unsigned char* b) {
    const std::uint32_t u = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
                            (std::uint32_t{b[3]} << 24);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Byte at which step 1 begins: 76 bytes of fixed header plus 4 per ring, so 80 for one ring and
// 116 for ten. Valid only once nrad has been read.
long data_offset(const vexa_component_type& c) { return 10 + 40 + 5 * 2 + 4 * 4 + 4L * c.nrad; }

// Reads the header of an open file; radii into `radii`.
void read_header(vexa_turb_type& v, int ci, std::vector<float>& radii) {
    vexa_component_type& c = v.comp[static_cast<std::size_t>(ci)];
    const std::string& name = v.filename[static_cast<std::size_t>(ci)];
    unsigned char head[76];
    // The reads below run on from here without a gap and end at the first time step, where
    // TURB_VEXA_INIT goes on reading without a seek of its own.
    std::rewind(c.file);
    if (std::fread(head, 1, sizeof head, c.file) != sizeof head) refuse(name, "the header is incomplete");
    v.id_text.assign(reinterpret_cast<const char*>(head), 10);
    v.description.assign(reinterpret_cast<const char*>(head + 10), 40);
    c.nrad = get_i16(head + 50);
    c.nazi = get_i16(head + 52);
    c.nser = get_i16(head + 54);
    c.nstep = get_i16(head + 56);
    c.q = get_i16(head + 58);
    c.dt = get_f32(head + 60);
    c.mean_speed = get_f32(head + 64);
    c.tint = get_f32(head + 68);
    c.length_scale = get_f32(head + 72);
    // More series than 1 + nazi * nrad are accepted, because nser is the stride between steps and
    // the surplus is simply not looked up. The time step test is negated so that a NaN fails it
    // too; an infinite one is caught by the loop below.
    if (c.nrad < 1 || c.nazi < 1 || c.nser < 1 + c.nazi * c.nrad || c.nstep < 2 || c.q == 0 || !(c.dt > 0.0f)) {
        refuse(name, core::cat("the header gives ", c.nrad, " rings, ", c.nazi, " azimuths, ", c.nser, " series, ",
                               c.nstep, " steps, divisor ", c.q, " and time step ", c.dt,
                               "; it needs at least one ring and azimuth, 1 + rings x azimuths series, two steps,"
                               " a divisor other than 0 and a positive step"));
    }
    // The header's reals: a value that is not finite is a damaged header.
    const std::pair<float, const char*> reals[] = {
        {c.dt, "time step"}, {c.mean_speed, "mean speed"}, {c.tint, "turbulence intensity"}, {c.length_scale, "length scale"}};
    for (std::size_t k = 0; k < std::size(reals); ++k)
        if (!std::isfinite(reals[k].first))
            refuse(name, core::cat("the ", reals[k].second, " at byte ", 60 + 4 * k, " is not finite (", reals[k].first, ")"));
    // Sized from the nrad checked above; a negative count would turn into a huge size here.
    radii.assign(static_cast<std::size_t>(c.nrad), 0.0f);
    std::vector<unsigned char> r(static_cast<std::size_t>(4 * c.nrad));
    if (std::fread(r.data(), 1, r.size(), c.file) != r.size()) refuse(name, "the ring radii are incomplete");
    // The rings from the inside out, around the centre at radius 0: the interpolation between
    // two rings divides by the difference of their squares.
    for (int i = 0; i < c.nrad; ++i) {
        const float radius = get_f32(r.data() + 4 * i);
        // The first ring is compared with the centre at 0, so a ring of radius 0 is refused as
        // well.
        const float inner = i > 0 ? radii[static_cast<std::size_t>(i - 1)] : 0.0f;
        if (!std::isfinite(radius) || !(radius > inner))
            refuse(name, core::cat("ring radius ", i + 1, " at byte ", 76 + 4 * i, " is ", radius,
                                   "; the radii must be finite and grow outward from above ", inner));
        radii[static_cast<std::size_t>(i)] = radius;
    }
    // The steps that follow, and nothing more.
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(platform::resolve_path(name), error);
    const std::uint64_t step_bytes = 2 * std::uint64_t(c.nser), data = std::uint64_t(data_offset(c));
    const std::uint64_t expected = data + step_bytes * std::uint64_t(c.nstep);
    if (error) refuse(name, "its length cannot be read: " + error.message());
    // The radii have been read, so size is at least data and the unsigned difference does not
    // wrap. With 5 series, one ring and 100 steps, data is 80 and expected 1080; a file of 985
    // bytes ends in step 905 / 10 + 1 = 91.
    if (size < expected)
        refuse(name, core::cat("the file ends in step ", (size - data) / step_bytes + 1, " of ", c.nstep, ": it holds ",
                               size, " bytes, its header announces ", expected, " (", c.nstep, " steps of ", c.nser,
                               " series from byte ", data, ")"));
    if (size > expected)
        refuse(name, core::cat("the file holds ", size - expected, " bytes after its ", c.nstep, " steps of ", c.nser,
                               " series (", size, " bytes, its header announces ", expected, ")"));
}

// Reads `count` file steps from step `first` (1-based) into buffer steps from `to` (1-based).
// False when the file ends before them.
bool read_steps(vexa_turb_type& v, int ci, int first, int count, int to) {
    // The caller keeps count within nbuf, and to + count - 1 as well: neither the raw block nor
    // the buffer is checked here. Asking for no steps succeeds without touching the file, which is
    // what happens once a file is used up.
    vexa_component_type& c = v.comp[static_cast<std::size_t>(ci)];
    if (count <= 0) return true;
    if (first + count - 1 > c.nstep) return false;
    const long n = static_cast<long>(count) * c.nser;
    if (std::fseek(c.file, data_offset(c) + 2L * c.nser * (first - 1), SEEK_SET) != 0) return false;
    // The 16-bit block serves only as byte storage; get_i16 decodes each pair, so the file's byte
    // order holds on any host.
    auto* bytes = reinterpret_cast<unsigned char*>(v.raw.data());
    if (std::fread(bytes, 2, static_cast<std::size_t>(n), c.file) != static_cast<std::size_t>(n)) return false;
    float* out = v.BUFP[static_cast<std::size_t>(ci)].data() + static_cast<std::size_t>(to - 1) * c.nser;
    const float q = static_cast<float>(c.q);
    for (long k = 0; k < n; ++k) out[k] = static_cast<float>(get_i16(bytes + 2 * k)) / q;
    return true;
}

}  // namespace

vexa_turb_type& vexa_state() {
    static vexa_turb_type s;
    return s;
}

// Closing comes first: the fresh state would overwrite the file pointers and leave the files open.
void reset_vexa_state() {
    CLOSE_TURB_VEXA();
    vexa_state() = vexa_turb_type{};
}

int BUF_POS(int s, int a, int i, int c) {
    const vexa_component_type& k = vexa_state().comp[static_cast<std::size_t>(c)];
    // The centre has one series per step, so the azimuth plays no part.
    if (i == 1) return (s - 1) * k.nser + 1;
    // Wraps once only, so a must lie in 1 .. 2 nazi. With 3 rings, 4 azimuths and 13 series, step
    // 2, azimuth 5, index 2 becomes azimuth 1 and gives 13 + 2 + 0 = 15; azimuth 4, index 4 gives
    // 13 + 4 + 9 = 26, the last value of step 2.
    const int ap = a > k.nazi ? a - k.nazi : a;
    return (s - 1) * k.nser + i + (ap - 1) * k.nrad;
}

void VEXAINPUT(core::masterfile_type*& mf) {
    vexa_turb_type& v = vexa_state();
    std::string line;
    core::words_type w;
    int reset = 0;
    std::array<bool, 3> given{};
    for (;;) {
        core::read_command(mf, line, w, reset, "vexa");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") break;
        if (key == "filename_u" || key == "filename_v" || key == "filename_w") {
            // The last letter picks the component: u, v, w become 0, 1, 2.
            const auto c = static_cast<std::size_t>(key.back() - 'u');
            v.filename[c] = w.word[2];
            given[c] = true;
        } else if (key == "std_scaling") {
            double s[3] = {};
            int status = 0;
            core::GET_PARAMETERS(w, 2, 3, s, status);
            // Unreadable numbers leave the ratios as they were, and the rest of the sub-block is
            // passed over without the closing message.
            if (status != 0) {
                core::skip_block(mf, "vexa");
                return;
            }
            v.std_scale = {s[0], s[1], s[2]};
        } else {
            unknown_command(mf, w);
        }
    }
    // Only the three file names are required, since the ratios have defaults. A missing name is
    // reported here but does not stop the reading.
    core::message(given[0] && given[1] && given[2] ? "Vexa commands read with succes"
                                                   : "*** ERROR *** Not all needed Vexa Turbulence commands present - error");
}

void TURB_VEXA_INIT(double time_stop) {
    vexa_turb_type& v = vexa_state();
    const wind_type& wind = wind_state().wind;
    const double U = wind.wsp, I = wind.tint, t0 = wind.scale_time_start;
    const double step = core::global_vars().GLOBAL_DELTAT;
    const double Lb = core::global_vars().TURB_BUFFER_LENGTH;
    core::message("Initialization of vexa turbulence");
    if (!(U > 0.0)) {
        core::msg("*** ERROR *** vexa turbulence needs a mean wind speed above zero; it is ", U);
        throw StopRun{1, ""};
    }
    auto& V = v.var_target;
    // The targets are variances. The first ratio multiplies the intensity and the other two are
    // relative to the resulting u deviation: with U = 10, I = 0.1 and ratios 1, 0.8, 0.5 they are
    // 1, 0.64 and 0.25.
    V[0] = (v.std_scale[0] * I * U) * (v.std_scale[0] * I * U);
    V[1] = v.std_scale[1] * v.std_scale[1] * V[0];
    V[2] = v.std_scale[2] * v.std_scale[2] * V[0];
    const double span = step > 0.0 ? (time_stop - t0) / step : 0.0;
    // The cap keeps the conversion within the range of int, and a span that is NaN or below 2
    // gives 0, which the next test refuses. From 100 s to 700 s in steps of 0.5 s, n is 1200.
    const int n = span >= 2.0 ? static_cast<int>(std::min(span, 2.0e9)) : 0;
    if (n < 2) {
        core::msg("*** ERROR *** vexa turbulence: the run from ", t0, " s to ", time_stop, " s in steps of ", step,
                  " s gives fewer than two samples for the scaling");
        throw StopRun{1, ""};
    }
    std::array<std::vector<float>, 3> samples;
    std::vector<float> radii, u_radii;
    for (int ci = 0; ci < 3; ++ci) {
        vexa_component_type& c = v.comp[static_cast<std::size_t>(ci)];
        const std::string& name = v.filename[static_cast<std::size_t>(ci)];
        platform::GETFREEUNIT(c.unit);
        if (!platform::FILE_EXISTS(name) || !(c.file = platform::open_file(name, "rb"))) {
            core::msg("*** ERROR ***  opening ", name);
            throw StopRun{1, ""};
        }
        read_header(v, ci, radii);
        if (ci == 0) {
            u_radii = radii;
        } else {
            const vexa_component_type& u = v.comp[0];
            // One radius table, one raw block and one buffer size, all taken from the u file,
            // serve the three components, so the grids must agree. The number of steps may differ;
            // it is checked per file.
            if (c.nrad != u.nrad || c.nazi != u.nazi || c.nser != u.nser || c.dt != u.dt || radii != u_radii) {
                refuse(name, "its rings, azimuths, series, time step or radii differ from those of the u file " +
                                 v.filename[0]);
            }
        }
        core::msg("Filename:               ", name);
        core::msg("Txt:                    ", v.description);
        core::msg("Antal tidsserier:       ", c.nser);
        core::msg("Antal step i tidsserier:", c.nstep);
        core::msg("Tidsskridt (sek):       ", c.dt);
        core::msg("Middelvind i fil (m/s): ", c.mean_speed);
        core::msg("Middelvind ønsket (m/s):", U);
        core::msg("Turbulensint:           ", c.tint);
        core::msg("Laengdescala (m):       ", c.length_scale);
        core::msg("Skalering af int. vind: ", c.q);
        core::msg("Antal azimuthpos:       ", c.nazi);
        core::msg("Antal radielle pos:     ", c.nrad);
        core::message("Placeret i radierne (m) ");
        core::msg(0.0f);
        for (float r : radii) core::msg(r);

        // Centre series: the first value of every step.
        std::vector<float> centre(static_cast<std::size_t>(c.nstep));
        // Whole steps are read though only the first value of each is kept, which holds the
        // position in the file in line with the steps.
        std::vector<unsigned char> stepbytes(static_cast<std::size_t>(2 * c.nser));
        for (int s = 0; s < c.nstep; ++s) {
            if (std::fread(stepbytes.data(), 1, stepbytes.size(), c.file) != stepbytes.size()) {
                refuse(name, core::cat("the file ends in step ", s + 1, " of ", c.nstep));
            }
            centre[static_cast<std::size_t>(s)] = static_cast<float>(get_i16(stepbytes.data())) / static_cast<float>(c.q);
        }
        auto& smp = samples[static_cast<std::size_t>(ci)];
        smp.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float tau = static_cast<float>(i * step + t0);
            // Entries k and k + 1 enclose the sample time, so k + 1 must still exist in the
            // series. With dt = 0.5, tau = 1.75 gives k = 3, between 1.5 s and 2.0 s.
            const int k = static_cast<int>(tau / c.dt);
            if (k < 0 || k + 2 > c.nstep) {
                refuse(name, core::cat("its ", c.nstep, " steps of ", c.dt, " s do not cover the run to ", time_stop, " s"));
            }
            smp[static_cast<std::size_t>(i)] = INTPOL4(tau, static_cast<float>(k) * c.dt, static_cast<float>(k + 1) * c.dt,
                                                       centre[static_cast<std::size_t>(k)], centre[static_cast<std::size_t>(k + 1)]);
        }
        float mean = 0, var = 0, sd = 0;
        MEANVARSTDEV4(smp, mean, var, sd);
        // Stored before the second pass overwrites `mean` with that of the centred samples.
        // Lookups subtract this value, which belongs to the run's time span and not to the whole
        // file.
        c.mean = mean;
        for (float& x : smp) x -= mean;
        MEANVARSTDEV4(smp, mean, var, sd);
        if (!(var > 0.0f)) refuse(name, "its centre series has no variance over the run; it cannot be scaled");
        // Variance grows with the square of the factor, hence the root: a target of 1 over a
        // measured 0.25 gives 2.
        c.f = static_cast<float>(std::sqrt(V[static_cast<std::size_t>(ci)] / var));
    }
    // Horizontal input: the variance of the horizontal speed, not of u, meets the target.
    if (wind.horizontal_input == -1 && V[0] != 0.0) {
        const Mat3& W2G = wind_state().wind_to_global;
        std::vector<float> h(static_cast<std::size_t>(n));
        // The horizontal speed is a root of squares that includes the mean wind, so its variance
        // does not follow the factors exactly and one correction is not enough. Each pass measures
        // it with the current factors and corrects them again.
        for (int iteration = 0;; ++iteration) {
            for (int i = 0; i < n; ++i) {
                const auto k = static_cast<std::size_t>(i);
                const Vec3 q(static_cast<float>(v.comp[0].f * samples[0][k] + U), v.comp[1].f * samples[1][k],
                             v.comp[2].f * samples[2][k]);
                const Vec3 g = W2G * q;
                h[k] = static_cast<float>(std::sqrt(g[0] * g[0] + g[1] * g[1]));
            }
            float mean = 0, var = 0, sd = 0;
            MEANVARSTDEV4(h, mean, var, sd);
            const float g = static_cast<float>(std::sqrt(V[0] / var));
            // One common correction for the three components keeps the ratios between their
            // deviations.
            for (auto& c : v.comp) c.f *= g;
            // Written as a negation so that a NaN correction ends the loop at once.
            if (!(std::abs(1.0f - g) > 1e-4f)) break;
            if (iteration == 1000) {
                core::message("*** WARNING *** vexa turbulence: the horizontal-input scaling did not settle");
                break;
            }
        }
    }
    // Buffers: about `buffer_lengths` reference lengths of advected time.
    const vexa_component_type& u = v.comp[0];
    // With a reference length of 200 m, U = 10 and dt = 0.5, two lengths make 2 * 200 / 10 / 0.5 =
    // 80 steps. The floor of 4 leaves room for a pair of steps and the margin in the lookup's
    // read-on test.
    v.nbuf = std::max(static_cast<int>(std::lround(v.buffer_lengths * Lb / U / u.dt)), 4);
    // The centre is put in front as radius 0, so entry i - 1 belongs to the radial index i that
    // BUF_POS takes.
    v.RST.assign(1, 0.0f);
    v.RST.insert(v.RST.end(), u_radii.begin(), u_radii.end());
    v.raw.assign(static_cast<std::size_t>(u.nser) * v.nbuf, 0);
    for (int ci = 0; ci < 3; ++ci) {
        vexa_component_type& c = v.comp[static_cast<std::size_t>(ci)];
        v.BUFP[static_cast<std::size_t>(ci)].assign(static_cast<std::size_t>(u.nser) * v.nbuf, 0.0f);
        c.s0 = 1;
        // A file shorter than the buffer fills only part of it; `filled` keeps lookups out of the
        // zeros behind.
        c.filled = std::min(v.nbuf, c.nstep);
        if (!read_steps(v, ci, 1, c.filled, 1)) refuse(v.filename[static_cast<std::size_t>(ci)], "its time steps cannot be read");
    }
}

// A lookup can shift the shared buffers and move the file position, so calls must not run at the
// same time.
void GET_TURB_VEXA(const std::array<float, 3>& pos, std::array<float, 3>& turb) {
    vexa_turb_type& v = vexa_state();
    // Before the set-up there is no buffer, and the caller's values are left untouched.
    if (v.nbuf == 0) return;
    const double U = wind_state().wind.wsp;
    const double t = core::global_vars().GLOBAL_TIME;
    const double Lb = core::global_vars().TURB_BUFFER_LENGTH;
    const float x = pos[0], y = pos[1], z = pos[2];
    float phi = std::atan2(y, -z);
    if (phi < 0.0f) phi += TWO_PI_F;
    const float r = std::sqrt(y * y + z * z);
    for (int ci = 0; ci < 3; ++ci) {
        vexa_component_type& c = v.comp[static_cast<std::size_t>(ci)];
        // With U = 10 at t = 50 s, a point at x = 20 sees the file at 48 s and one at x = -20 at
        // 52 s.
        const double tau = t - double(x) / U;
        // Read on while the advected time nears the end of the buffer: the last steps are kept.
        while ((v.nbuf - 3 + c.s0) * double(c.dt) < tau) {
            // About one reference length stays in the buffer for points further downwind, which
            // need earlier steps; the buffer does not go back. Keep must be below nbuf or s0 would
            // not advance, which limits how small buffer_lengths may be. With 200 m, U = 10 and dt
            // = 0.5 it is 41 of 80 steps.
            const int keep = static_cast<int>(Lb / (c.dt * U) + 1.0);
            float* B = v.BUFP[static_cast<std::size_t>(ci)].data();
            const std::size_t block = static_cast<std::size_t>(c.nser);
            // The two ranges can overlap, as when 41 of 80 steps move down by 39, so memcpy would
            // not do.
            std::memmove(B, B + static_cast<std::size_t>(v.nbuf - keep) * block, static_cast<std::size_t>(keep) * block * sizeof(float));
            // Must precede the read below, which counts from the new s0. In the example it goes
            // from 1 to 40, and file step 81 lands in buffer step 42.
            c.s0 += v.nbuf - keep;
            // The steps a file does not have are missing from the buffer: a lookup that needs
            // them stops the run below.
            const int want = v.nbuf - keep;
            // With nstep = 100, s0 = 40 and keep = 41, 39 steps are wanted but only 100 - 80 = 20
            // remain. The lower bound covers a file that is already used up.
            const int available = std::max(0, std::min(want, c.nstep - (c.s0 + keep - 1)));
            if (!read_steps(v, ci, c.s0 + keep, available, keep + 1)) {
                refuse(v.filename[static_cast<std::size_t>(ci)], core::cat("steps from ", c.s0 + keep, " cannot be read"));
            }
            c.filled = keep + available;
        }
        const float tb = static_cast<float>(tau) - static_cast<float>(c.s0 - 1) * c.dt;
        int j = static_cast<int>(tb / c.dt) + 1;
        // A time before the buffer only warns and uses the first two steps, while a time past the
        // file's data stops the run below.
        if (j < 1) {
            core::msg("Warning (exceeding turbulence box limits). time=", t);
            j = 1;
        }
        if (j + 1 > c.filled) {
            refuse(v.filename[static_cast<std::size_t>(ci)],
                   core::cat("the file ends at step ", c.nstep, "; the run needs it at ", tau, " s"));
        }
        const float dphi = TWO_PI_F / static_cast<float>(c.nazi);
        // Sector number from 0: with 8 azimuths, phi = 1.0 gives 1, the sector between azimuth
        // positions 2 and 3, which are a + 1 and a + 2 in the lookups.
        const int a = static_cast<int>(static_cast<float>(c.nazi) * phi / TWO_PI_F);
        int i = 0;
        const int outer = c.nrad + 1;
        if (r > v.RST[static_cast<std::size_t>(outer - 1)]) {
            core::msg("Warning (exceeding turbulence box limits). time=", t, "radius=", r, " max radius=",
                      v.RST[static_cast<std::size_t>(outer - 1)]);
            // Beyond the last ring the outermost cell is used, with r passed on unchanged.
            i = outer;
        } else {
            // The index of the cell's outer ring; starting at 2 leaves the centre as the innermost
            // inner edge. With radii 0, 10, 20, r = 12 ends at 3, the cell from 10 to 20.
            i = 2;
            while (i < outer && v.RST[static_cast<std::size_t>(i - 1)] < r) ++i;
        }
        const float* B = v.BUFP[static_cast<std::size_t>(ci)].data();
        auto at = [&](int s, int az, int ri) { return B[static_cast<std::size_t>(BUF_POS(s, az, ri, ci) - 1)]; };
        // Four corners at step j, going inner, outer, then outer, inner at the next azimuth,
        // followed by the same four at step j + 1. INTPOL_VOL_POL takes them by position, so the
        // order must stay. In the innermost cell both inner corners are the centre value.
        const float f[8] = {at(j, a + 1, i - 1),     at(j, a + 1, i),     at(j, a + 2, i),     at(j, a + 2, i - 1),
                            at(j + 1, a + 1, i - 1), at(j + 1, a + 1, i), at(j + 1, a + 2, i), at(j + 1, a + 2, i - 1)};
        float th = phi, th_lo = static_cast<float>(a) * dphi;
        const float r_lo = v.RST[static_cast<std::size_t>(i - 2)];
        const float value = INTPOL_VOL_POL(tb, th, r, static_cast<float>(j - 1) * c.dt, th_lo, r_lo, c.dt, dphi,
                                           v.RST[static_cast<std::size_t>(i - 1)] - r_lo, f);
        // The same mean and factor that were fitted to the centre series are applied over the
        // whole grid.
        turb[static_cast<std::size_t>(ci)] = (value - c.mean) * c.f;
    }
}

void CLOSE_TURB_VEXA() {
    for (auto& c : vexa_state().comp) {
        if (c.file) std::fclose(c.file);
        // Cleared so that a second close, such as the one in reset_vexa_state, finds nothing to
        // close. The buffers stay, so a lookup that needs no further steps still works.
        c.file = nullptr;
    }
}

}  // namespace ardvane::wind
