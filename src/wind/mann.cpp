/*
 * Reads the settings of a Mann turbulence box, makes sure its component files exist, scales them
 * and interpolates the turbulence at a point and time. MANNINPUT comes first and decides which
 * components are in use; TURB_MANN_INIT then generates missing files, checks them, sets the scale
 * factors and sizes the buffer of planes; GET_TURB_MANN works from that state. The factors,
 * subtracted means and buffer live in mann_box_type, the grid and file names in mann_input_type.
 * The buffer holds the whole box, loaded once, or a window along the wind that GET_TURB_MANN
 * refills as the box moves past.
 */
#include "wind/mann.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>

#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "platform/clock.hpp"
#include "platform/dynlib.hpp"
#include "platform/files.hpp"
#include "topology/input_util.hpp"
#include "wind/wind_reader.hpp"
#include "wind/wind_tools.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::wind {

// The generator's procedure: eleven values and the address of its output array.
extern "C" {
using DoTheSimulationP_fn = void (*)(float lx, float ly, float lz, int nx, int ny, int nz, int hfc,
                                     float alfaeps, float L, float gamma, int seed, float* out);
}

namespace {

constexpr const char* kLetters[3] = {"u", "v", "w"};

// Ends the run by throwing, so vectors are released while the stack unwinds, but a plain FILE* is
// not: code that holds an open file closes it before calling this.
[[noreturn]] void stop() { throw StopRun{1, ""}; }

// File plane i (1-based) of a box into `plane` (ny nz values); false when it cannot be read.
bool read_plane(std::FILE* f, int i, int ny, int nz, float* plane) {
    // Widened before multiplying, so that a large ny x nz does not overflow int.
    const std::int64_t count = std::int64_t{ny} * nz;
    if (std::fseek(f, static_cast<long>((i - 1) * 4 * count), SEEK_SET) != 0) return false;
    return std::fread(plane, sizeof(float), static_cast<std::size_t>(count), f) == static_cast<std::size_t>(count);
}

// Opens a box file for reading, retrying once a second; the run stops when it stays closed.
std::FILE* open_box(mann_input_type& tmid, int c, bool create_dirs) {
    // The returned handle is never null and belongs to the caller, who must close it. The attempt
    // count is tested after the pause, so with open_attempts = 3 there are three tries and three
    // pauses before the run stops.
    const MannSettings& s = mann_settings();
    const std::string& name = tmid.filename[static_cast<std::size_t>(c)];
    for (int attempt = 1;; ++attempt) {
        platform::GETFREEUNIT(tmid.unit[static_cast<std::size_t>(c)]);
        if (create_dirs) platform::CREATE_DIRS(name);
        if (std::FILE* f = platform::open_file(name, "rb")) return f;
        core::msg("No access to file ", name, " ... waiting 1 sec");
        platform::sleep_seconds(s.open_pause);
        if (attempt >= s.open_attempts) {
            core::message("Error opening file Mann turbulence file");
            stop();
        }
    }
}

// Brings any plane or line number, zero and negative ones included, into 1 .. n: with n = 200, 201
// becomes 1 and -50 becomes 150.
int wrap(int m, int n) { return MODULUS_R_INT(m, 1, n); }

// The box file of component c holds its nx planes of ny x nz values, each value finite: a file
// of another length was cut short or belongs to another grid (whole planes beyond the box are
// a longer box of the grid, of which the first nx are used), and a value that is not finite
// would make the wind near it NaN. A file that fails stops the run naming
// the file, and the byte and grid point of the first value that is not finite.
void check_box_file(mann_input_type& tmid, int c) {
    // Needs ny and nz of at least 1, since the size is divided by the bytes of one plane;
    // TURB_MANN_INIT tests the grid before it calls this. With a 4 x 2 x 2 box a plane takes 16
    // bytes and the box 64: a file of 64 bytes passes, 80 bytes (five whole planes) only warns,
    // and 72 or 48 bytes stop the run.
    const std::string& name = tmid.filename[static_cast<std::size_t>(c)];
    const int nx = tmid.n[0], ny = tmid.n[1], nz = tmid.n[2];
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(platform::resolve_path(name), error);
    const std::uint64_t plane_bytes = sizeof(float) * std::uint64_t(ny) * std::uint64_t(nz);  // below 2^64
    if (error) {
        core::msg("*** ERROR *** Mann turbulence file ", name, " cannot be read: ", error.message());
        stop();
    }
    if (size % plane_bytes == 0 && size / plane_bytes > std::uint64_t(nx)) {
        // Whole planes beyond the box: a longer box of the same grid, of which the run uses the
        // first nx planes (a shorter box_dim_u than the generator's).
        core::msg("*** WARNING *** Mann turbulence file ", name, " holds ", size / plane_bytes, " planes of ", ny, " x ",
                  nz, " points; the box (box_dim_u ", nx, ") uses its first ", nx);
    } else if (size % plane_bytes != 0 || size / plane_bytes != std::uint64_t(nx)) {
        core::msg("*** ERROR *** Mann turbulence file ", name, " holds ", size, " bytes, but its box of ", nx, " x ", ny,
                  " x ", nz, " points (box_dim_u, box_dim_v, box_dim_w) takes ", nx, " planes of ", plane_bytes,
                  " bytes: the file is ", size / plane_bytes < std::uint64_t(nx) ? "shorter" : "longer",
                  " than its box");
        stop();
    }
    // The values are scanned one plane at a time, so the check needs memory for a single plane
    // however long the box is. Planes beyond nx are not looked at.
    std::FILE* f = open_box(tmid, c, false);
    std::vector<float> plane(static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz));
    for (int i = 1; i <= nx; ++i) {
        if (!read_plane(f, i, ny, nz, plane.data())) {
            std::fclose(f);
            core::msg("*** ERROR *** Mann turbulence file ", name, ": plane ", i, " of ", nx, " cannot be read");
            stop();
        }
        for (std::size_t p = 0; p < plane.size(); ++p) {
            if (std::isfinite(plane[p])) continue;
            std::fclose(f);
            // Undoes the file order p = (j - 1) nz + (k - 1): with nz = 4, p = 6 is lateral point
            // 2 and vertical point 3.
            const int j = static_cast<int>(p) / nz + 1, k = static_cast<int>(p) % nz + 1;
            core::msg("*** ERROR *** Mann turbulence file ", name, ": the value of plane ", i, ", lateral point ", j,
                      ", vertical point ", k, " at byte ", plane_bytes * std::uint64_t(i - 1) + sizeof(float) * p,
                      " is not finite (", plane[p], ")");
            stop();
        }
    }
    std::fclose(f);
}

// Accepts 2, 4, 8 up to 524288; 1 is not accepted. The upper limit also ends the doubling long
// before p could overflow.
bool power_of_two(int n) {
    for (int p = 2; p <= 524288; p *= 2)
        if (n == p) return true;
    return false;
}

// Generates the three boxes with the turbulence-generator library and writes them.
void generate(mann_input_type& tmid) {
    // CTP must be set, which TURB_MANN_VERIFY_FILE tests before calling. All three files are
    // written, including ones that already exist and components that are not in use, so each of
    // the three box dimensions has to be given.
    const mann_create_type& g = *tmid.CTP;
    const int nx = tmid.n[0], ny = tmid.n[1], nz = tmid.n[2];
    if (!power_of_two(nx) || !power_of_two(ny) || !power_of_two(nz)) {
        core::message("*** ERROR *** in turbulence box dimensions. Value must be a power of 2.");
    }
    const std::int64_t cells = std::int64_t{nx} * ny * nz;
    // The caller reads component c, plane i, lateral j, vertical k (0-based) at offset
    // (4 c nx + 4 i) ny nz + 2 j ny + k of the 12 nx ny nz values: check that the last one is
    // inside before asking for the array.
    const std::int64_t last = (4 * 2 * std::int64_t{nx} + 4 * (std::int64_t{nx} - 1)) * ny * nz +
                              2 * (std::int64_t{ny} - 1) * ny + (nz - 1);
    // nx cancels out of this comparison, which comes down to 2 (ny - 1) ny + nz - 1 < 4 ny nz. A
    // lateral section of 32 x 16 passes with 1999 < 2048, while 64 x 16 gives 8079 against 4096
    // and is refused, because the copy loop below would read past the end of the array.
    if (nx < 1 || ny < 1 || nz < 1 || last >= 12 * cells) {
        core::msg("*** ERROR *** Mann turbulence generation: box dimensions ", nx, " x ", ny, " x ", nz,
                  " do not fit the generator's output layout (lateral points must be fewer than about twice"
                  " the vertical points)");
        stop();
    }
    std::vector<float> data, aa;
    // The generator's array is twelve times the size of one component, so a large box can exhaust
    // memory here; that is turned into a message naming the box instead of an unhandled exception.
    try {
        data.assign(static_cast<std::size_t>(12 * cells), 0.0f);
        aa.assign(static_cast<std::size_t>(cells), 0.0f);
    } catch (const std::bad_alloc&) {
        core::msg("*** ERROR *** Mann turbulence generation: no memory for a box of ", nx, " x ", ny, " x ", nz);
        stop();
    }
    // The padded name is used in messages only; the library is loaded by the name as given.
    std::string padded = g.library;
    padded.resize(18, ' ');
    platform::dll_handle lib = platform::LOADDLL(g.library);
    if (!lib) {
        core::msg("*** ERROR *** ", padded, " could not be loaded - error!");
        stop();
    }
    platform::CREATE_DIRS(tmid.filename[0]);
    const auto proc = platform::load_procedure<DoTheSimulationP_fn>(lib, "DoTheSimulationP");
    if (!proc) {
        core::msg("*** ERROR *** In turbulence generator dll ", padded, " subroutine could not open!");
        platform::CLOSEDLL(lib);
        stop();
    }
    core::message("Turbulence generation starts ...");
    // The first three arguments are the side lengths of the box, point count times spacing, not
    // the spacings themselves. The results go into `data`, which this function owns, so they
    // outlast the closing of the library on the next line.
    proc(static_cast<float>(nx * tmid.d[0]), static_cast<float>(ny * tmid.d[1]), static_cast<float>(nz * tmid.d[2]), nx,
         ny, nz, g.hfc, g.alfaeps, g.L, g.gamma, g.seed, data.data());
    platform::CLOSEDLL(lib);
    core::message("Turbulence generation finished, output starts ...");
    int unit = 0;
    platform::GETFREEUNIT(unit);
    for (int c = 0; c < 3; ++c) {
        // Picks component c out of the generator's layout and packs it in file order, vertical
        // index fastest, then lateral, then plane. read_plane and the index formulas of the
        // readers rely on this same order.
        for (std::int64_t i = 0; i < nx; ++i)
            for (std::int64_t j = 0; j < ny; ++j)
                for (std::int64_t k = 0; k < nz; ++k)
                    aa[static_cast<std::size_t>((i * ny + j) * nz + k)] =
                        data[static_cast<std::size_t>((4 * c * nx + 4 * i) * ny * nz + 2 * j * ny + k)];
        const std::string& name = tmid.filename[static_cast<std::size_t>(c)];
        std::FILE* f = platform::open_file(name, "wb");
        if (!f) {
            core::msg("Error opening file Mann turbulence file for writing: ", name);
            stop();
        }
        const bool written = std::fwrite(aa.data(), sizeof(float), aa.size(), f) == aa.size();
        // Closing is part of the test because buffered data may reach the disk only then, and a
        // full disk would show up there. close_file stands first in the condition so that the file
        // is closed even after a short write.
        if (!platform::close_file(f) || !written) {
            core::msg("*** ERROR *** Mann turbulence file could not be written whole: ", name);
            stop();
        }
    }
}

// Statistical scale factors: the centre-line series over the run gets the target variances.
void statistical_scaling(mann_input_type& tmid, mann_box_type& tmod, double tint, double time_stop, double start) {
    // Works in three steps: build the centre-line series the run will see at each time step,
    // derive factors from its variances, and, for horizontal input, correct the factors by
    // iteration. It fills tmod.var_target, tmod.mean and tmod.f, which GET_TURB_MANN applies
    // later.
    const wind_type& wind = wind_state().wind;
    const double U = wind.wsp;
    const int nx = tmid.n[0], ny = tmid.n[1], nz = tmid.n[2];
    const float dx = tmid.d[0];
    const double su = tmid.STD_SCALE ? (*tmid.STD_SCALE)[0] : 1.0;
    auto& V = tmod.var_target;
    // The target is the square of the standard deviation su x intensity x mean speed: with su = 1,
    // tint = 0.1 and U = 10 it is 1.0. The v and w targets are taken relative to this value, so sv
    // = 0.8 gives 0.64.
    V[0] = (su * tint * U) * (su * tint * U);
    if (tmid.STD_SCALE) {
        V[1] = (*tmid.STD_SCALE)[1] * (*tmid.STD_SCALE)[1] * V[0];
        V[2] = (*tmid.STD_SCALE)[2] * (*tmid.STD_SCALE)[2] * V[0];
    } else {
        core::msg("In mann, var_target(1)=", V[0]);
    }
    const double dt = core::global_vars().GLOBAL_DELTAT;
    // One sample per time step: 20 s in steps of 0.5 s gives 40. The range tests come before the
    // cast because converting a double outside the int range is undefined; a zero step or a NaN
    // ends up as 0 samples and stops below, and very long runs are capped at 2000000000.
    const double span = dt > 0.0 ? (time_stop - start) / dt : 0.0;
    const int n = span >= 2.0 && span < 2.0e9 ? static_cast<int>(span) : (span >= 2.0e9 ? 2000000000 : 0);
    if (n < 2) {
        core::msg("*** ERROR *** In mann module: the run from ", start, " s to ", time_stop, " s in steps of ", dt,
                  " s gives fewer than two samples for the turbulence scaling");
        stop();
    }
    std::array<std::vector<double>, 3> samples;
    std::vector<float> plane(static_cast<std::size_t>(ny) * nz), centre(static_cast<std::size_t>(nx));
    const int j1 = ny / 2, k1 = nz / 2;  // 1-based lines around the centre: j1, j1 + 1; k1, k1 + 1
    auto at = [&](int j, int k) { return plane[static_cast<std::size_t>((j - 1) * nz + (k - 1))]; };
    for (int c = 0; c < 3; ++c) {
        if (!tmid.in_use[static_cast<std::size_t>(c)]) continue;
        std::FILE* f = open_box(tmid, c, true);
        for (int i = 1; i <= nx; ++i) {
            if (!read_plane(f, i, ny, nz, plane.data())) {
                core::message("*** ERROR *** error reading mann turbulence");
                continue;
            }
            // The clamps matter for narrow grids. With ny = 4 the lines are 2 and 3; with ny = 1,
            // j1 is 0, and both lines become 1, so the average still reads inside the plane.
            const int j2 = std::min(j1 + 1, ny), k2 = std::min(k1 + 1, nz);
            const int ja = std::max(j1, 1), ka = std::max(k1, 1);
            centre[static_cast<std::size_t>(i - 1)] = (at(ja, ka) + at(j2, ka) + at(ja, k2) + at(j2, k2)) / 4.0f;
        }
        std::fclose(f);
        auto& s = samples[static_cast<std::size_t>(c)];
        s.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float x = static_cast<float>((i * dt + start) * U);
            // p is the unwrapped plane just below x. Only the indices into the centre line are
            // wrapped, while x1 stays unwrapped, so the interpolation runs smoothly over the seam
            // where the box repeats. With nx = 4 and dx = 2, x = 7 gives p = 4: planes 4 and 1,
            // placed at 6 and 8, and the point lies halfway.
            const int p = static_cast<int>(x / dx) + 1;
            const int pa = p >= 1 && p <= nx - 1 ? p : wrap(p, nx);
            const int pb = p >= 1 && p <= nx - 1 ? p + 1 : wrap(p + 1, nx);
            const float x1 = static_cast<float>(p - 1) * dx;
            s[static_cast<std::size_t>(i)] =
                INTPOL4(x, x1, x1 + dx, centre[static_cast<std::size_t>(pa - 1)], centre[static_cast<std::size_t>(pb - 1)]);
        }
        double mean = 0.0, var = 0.0, sd = 0.0;
        MEANVARSTDEV(s, mean, var, sd);
        tmod.mean[static_cast<std::size_t>(c)] = mean;
        // The series is kept as pure fluctuations because the horizontal-speed iteration below
        // adds the mean wind itself.
        for (double& v : s) v -= mean;
        // Without std_scaling only the u factor comes from its own variance.
        if (c > 0 && !tmid.STD_SCALE) continue;
        // Written as a negation so that a NaN variance stops here too, as well as a zero one that
        // the next division could not take.
        if (!(var > 0.0)) {
            core::msg("*** ERROR *** In mann module: the ", kLetters[c], " box ", tmid.filename[static_cast<std::size_t>(c)],
                      " has no variance along its centre line; it cannot be scaled");
            stop();
        }
        // A variance scales with the square of the factor, hence the root: a target of 1.0 and a
        // box variance of 4.0 give a factor of 0.5.
        tmod.f[static_cast<std::size_t>(c)] = std::sqrt(V[static_cast<std::size_t>(c)] / var);
    }
    // With one common factor, v and w keep the proportions to u that the box files have. Without a
    // u box there is no factor to pass on, and the run stops.
    if (!tmid.STD_SCALE) {
        for (int c = 1; c < 3; ++c) {
            if (!tmid.in_use[static_cast<std::size_t>(c)]) continue;
            tmod.f[static_cast<std::size_t>(c)] = tmid.in_use[0] ? tmod.f[0] : 0.0;
            if (tmod.f[static_cast<std::size_t>(c)] == 0.0) {
                core::msg("*** ERROR *** In mann module: Turbulence factor for komp=", c + 1,
                          " not defined and u-box does not exist");
                stop();
            }
        }
    }
    // Horizontal input: the variance of the horizontal speed, not of u, meets the target.
    if (wind.horizontal_input == -1 && V[0] != 0.0) {
        // The horizontal speed is the length of the first two global components, so it depends on
        // the factors in a nonlinear way and one correction is not enough. Each pass rebuilds the
        // series with the current factors, compares its variance with the target and multiplies
        // the factors in use by the same g, which preserves the ratios between components.
        const Mat3& W2G = wind_state().wind_to_global;
        std::vector<double> h(static_cast<std::size_t>(n));
        auto comp = [&](int c, int i) {
            return tmid.in_use[static_cast<std::size_t>(c)] ? samples[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] : 0.0;
        };
        for (int iteration = 0;; ++iteration) {
            for (int i = 0; i < n; ++i) {
                const Vec3 q(U + tmod.f[0] * comp(0, i), tmod.f[1] * comp(1, i), tmod.f[2] * comp(2, i));
                const Vec3 g = W2G * q;
                h[static_cast<std::size_t>(i)] = std::hypot(g[0], g[1]);
            }
            double mean = 0.0, var = 0.0, sd = 0.0;
            MEANVARSTDEV(h, mean, var, sd);
            const double g = std::sqrt(V[0] / var);
            for (int c = 0; c < 3; ++c)
                if (tmid.in_use[static_cast<std::size_t>(c)]) tmod.f[static_cast<std::size_t>(c)] *= g;
            // Ends when the last correction was within 0.0001 of 1. The negated form also leaves
            // the loop when g is NaN, instead of repeating until the limit.
            if (!(std::abs(1.0 - g) > double(1e-4f))) break;
            if (iteration == 1000) {
                core::message("*** WARNING *** In mann module: the horizontal-input scaling did not settle");
                break;
            }
        }
    }
}

// Index of a lateral or vertical line continued mirror-periodically beyond the edges.
int mirror(int q, int n) {
    const int m = wrap(q, 2 * n);
    return m > n ? 2 * n - m + 1 : m;
}

}  // namespace

MannSettings& mann_settings() {
    // One instance serves the whole program and is handed out by reference, so a change made by a
    // caller applies to the next box file opened.
    static MannSettings s;
    return s;
}

// Commands may come in any order, and a repeated one replaces the earlier values. If the numbers
// of a command cannot be read, the function returns before in_use is worked out, so in a new
// record no component is in use.
void MANNINPUT(core::masterfile_type*& mf, mann_input_type& tmid) {
    std::string line;
    core::words_type w;
    int reset = 0;
    std::array<bool, 3> name_given{}, dim_given{};
    // Room for the longest command, create_turb_parameters with five numbers; a command with more
    // would need a larger array.
    double v[5] = {};
    for (;;) {
        core::read_command(mf, line, w, reset, "mann");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") break;
        int status = 0;
        // Numbers of a command that cannot be read: the rest of the sub-block is passed over.
        auto numbers = [&](int count) {
            core::GET_PARAMETERS(w, 2, count, v, status);
            if (status == 0) return true;
            topology::command_line_error(*mf);
            core::skip_block(mf, "mann");
            return false;
        };
        if (key == "create_turb_parameters") {
            if (!numbers(5)) return;
            // An existing record is kept, so a field this command does not carry, such as the
            // library name, survives.
            if (!tmid.CTP) tmid.CTP.emplace();
            mann_create_type& g = *tmid.CTP;
            g.L = static_cast<float>(v[0]);
            g.alfaeps = static_cast<float>(v[1]);
            g.gamma = static_cast<float>(v[2]);
            g.seed = core::trunc_int(v[3]);
            g.hfc = core::trunc_int(v[4]);
            if (g.L <= 0.0f) core::message("*** ERROR *** Mann turbulence length scale must be larger than zero!");
            if (g.alfaeps <= 0.0f) core::message("*** ERROR *** Mann turbulence alpha eps value must be larger than zero!");
            if (g.gamma <= 0.0f) core::message("*** ERROR *** Mann turbulence gamma value must be larger than zero!");
        } else if (key == "filename_u" || key == "filename_v" || key == "filename_w") {
            // The last letter gives the component index, as u, v and w follow each other in the
            // character set: 'w' - 'u' is 2.
            const int c = key.back() - 'u';
            tmid.filename[static_cast<std::size_t>(c)] = w.word[2];
            name_given[static_cast<std::size_t>(c)] = true;
        } else if (key == "box_dim_u" || key == "box_dim_v" || key == "box_dim_w") {
            if (!numbers(2)) return;
            const int c = key.back() - 'u';
            tmid.n[static_cast<std::size_t>(c)] = core::trunc_int(v[0]);
            tmid.d[static_cast<std::size_t>(c)] = static_cast<float>(v[1]);
            dim_given[static_cast<std::size_t>(c)] = true;
        } else if (key == "std_scaling") {
            if (!numbers(3)) return;
            tmid.STD_SCALE = std::array<double, 3>{v[0], v[1], v[2]};
            // std_scaling and factor_scaling clear each other, so the one read last decides.
            tmid.FACTOR_SCALE_U.reset();
            core::message("In mann module: Std scaling applied - other scalings bypassed");
        } else if (key == "factor_scaling") {
            if (!numbers(1)) return;
            tmid.FACTOR_SCALE_U = v[0];
            tmid.STD_SCALE.reset();
            core::message("In mann module: Factor scaling applied - other scalings bypassed");
        } else if (key == "dont_scale") {
            if (!numbers(1)) return;
            tmid.dont_scale = core::round_int(v[0]);
            core::message("In mann module: Dont scale applied - turbulence scalings are bypassed");
        } else {
            unknown_command(mf, w);
        }
    }
    static constexpr const char* unused[3] = {"In mann turb: U-component not used", "In mann turb: V-component not used",
                                              "In mann turb: W-component not used"};
    for (int c = 0; c < 3; ++c) {
        // Both the name and the dimension must have been read. The default file names do not count
        // as given, so a component left out of the input is not looked for on disk.
        tmid.in_use[static_cast<std::size_t>(c)] = name_given[static_cast<std::size_t>(c)] && dim_given[static_cast<std::size_t>(c)];
        if (!tmid.in_use[static_cast<std::size_t>(c)]) core::message(unused[c]);
    }
    static constexpr int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    // Two components sharing one file would be the same turbulence, and generating them would
    // overwrite the first with the second. Only names that were given are compared, and they are
    // compared as text.
    for (const auto& p : pairs) {
        const auto a = static_cast<std::size_t>(p[0]), b = static_cast<std::size_t>(p[1]);
        if (!name_given[a] || !name_given[b] || tmid.filename[a] != tmid.filename[b]) continue;
        core::msg("*** ERROR *** Turbulence filename ", kLetters[a], " equals filename ", kLetters[b]);
        core::msg("*** ERROR *** Filename ", kLetters[a], ": ", tmid.filename[a]);
        core::msg("*** ERROR *** Filename ", kLetters[b], ": ", tmid.filename[b]);
        stop();
    }
    core::message(dim_given[0] && dim_given[1] && dim_given[2] ? "Mann commands read with succes"
                                                               : "*** ERROR *** Not all needed Mann commands present - error");
}

void TURB_MANN_VERIFY_FILE(mann_input_type& tmid) {
    for (int c = 0; c < 3; ++c) {
        if (!tmid.in_use[static_cast<std::size_t>(c)]) continue;
        const std::string& name = tmid.filename[static_cast<std::size_t>(c)];
        core::msg("Opening turbulence file ", name);
        if (platform::FILE_EXISTS(name)) continue;
        core::msg("Turbulence file ", name, " does not exist");
        // The first missing file decides: without generator parameters the run stops, otherwise
        // one call to generate writes the three files afresh, which is why the loop ends there.
        if (!tmid.CTP) stop();
        generate(tmid);
        return;
    }
}

void TURB_MANN_INIT(mann_input_type& tmid, mann_box_type& tmod, double tint, double time_stop, double start) {
    core::message("Initialization of Mann turbulence");
    TURB_MANN_VERIFY_FILE(tmid);
    const bool any = tmid.in_use[0] || tmid.in_use[1] || tmid.in_use[2];
    // Once any component is in use, the grid is tested along all three axes, because each
    // component's files and lookups use nx, ny, nz and all three spacings. This has to come before
    // check_box_file, which divides by the plane size.
    for (int c = 0; c < 3 && any; ++c) {
        if (tmid.n[static_cast<std::size_t>(c)] < 1 || !(tmid.d[static_cast<std::size_t>(c)] > 0.0f)) {
            core::msg("*** ERROR *** Mann turbulence box: the grid needs a point count and a spacing above zero along ",
                      "xyz"[c], " (box_dim_", kLetters[c], ")");
            stop();
        }
    }
    for (int c = 0; c < 3; ++c)
        if (tmid.in_use[static_cast<std::size_t>(c)]) check_box_file(tmid, c);
    const double U = wind_state().wind.wsp;
    const float length = static_cast<float>(tmid.n[0] * tmid.d[0]);
    // Time for the box to pass once, after which the turbulence repeats: 1000 planes at 1 m
    // spacing and 10 m/s last 100 s.
    const double T = length / U;
    if (time_stop > T) {
        core::msg(" Mann turb. box shorter than required - turbulence is reused after every", T, " seconds");
    }
    // The order sets the priority: a factor_scaling value wins over dont_scale, and dont_scale
    // equal to 1 wins over std_scaling. The first two leave the box mean in the result, while the
    // statistical branch subtracts it.
    if (tmid.FACTOR_SCALE_U) {
        tmod.f = {*tmid.FACTOR_SCALE_U, *tmid.FACTOR_SCALE_U, *tmid.FACTOR_SCALE_U};
        tmod.mean = {0.0, 0.0, 0.0};
    } else if (tmid.dont_scale == 1) {
        tmod.f = {1.0, 1.0, 1.0};
        tmod.mean = {0.0, 0.0, 0.0};
    } else if (any) {
        statistical_scaling(tmid, tmod, tint, time_stop, start);
    }
    core::message("In Mann module:");
    core::msg("Scale factor u=", tmod.f[0]);
    core::msg("Scale factor v=", tmod.f[1]);
    core::msg("Scale factor w=", tmod.f[2]);

    // Buffer of planes: a window of some reference lengths, or the whole box.
    const int nx = tmid.n[0], ny = tmid.n[1], nz = tmid.n[2];
    const float dx = tmid.d[0], dy = tmid.d[1], dz = tmid.d[2];
    tmod.ny = ny;
    tmod.nz = nz;
    // Planes needed for the window. With five reference lengths of 100 m and dx = 2 this is 250: a
    // box of 200 planes is then held whole, and one of 8192 planes gets a window of 250.
    const double nb = tmod.buffer_lengths * core::global_vars().TURB_BUFFER_LENGTH / dx;
    tmod.whole_box = nb > nx;
    tmod.nbuf = tmod.whole_box ? nx : std::max(static_cast<int>(nb), 3);
    tmod.i0 = 1 - tmod.nbuf;
    // Tested before the buffers are allocated; the product is formed in double so that a large
    // grid cannot overflow it.
    core::check_input_count(static_cast<double>(tmod.nbuf) * ny * nz, sizeof(float),
                            "Mann turbulence box: points of its buffer of planes (box_dim_v x box_dim_w x planes)");
    for (int c = 0; c < 3; ++c) {
        if (tmid.in_use[static_cast<std::size_t>(c)])
            tmod.BUFFER[static_cast<std::size_t>(c)].assign(static_cast<std::size_t>(tmod.nbuf) * ny * nz, 0.0f);
    }
    tmod.XDATA.assign(static_cast<std::size_t>(tmod.nbuf), 0.0f);
    tmod.YDATA.resize(static_cast<std::size_t>(ny));
    tmod.ZDATA.resize(static_cast<std::size_t>(nz));
    // Lateral positions fall with j and vertical ones rise with k, both centred on zero. For four
    // points 2 m apart, y runs 3, 1, -1, -3 and z runs -3, -1, 1, 3.
    for (int j = 1; j <= ny; ++j) tmod.YDATA[static_cast<std::size_t>(j - 1)] = ((ny - 1) / 2.0f - (j - 1)) * dy;
    for (int k = 1; k <= nz; ++k) tmod.ZDATA[static_cast<std::size_t>(k - 1)] = ((k - 1) - (nz - 1) / 2.0f) * dz;
    tmod.first_use = true;
    // A whole box is loaded here once and not read again. A window waits for the first lookup,
    // since its place depends on the time and position asked for.
    if (tmod.whole_box && any) {
        TURB_MANN_NEW_BUFFER(tmid, tmod, 1);
        tmod.first_use = false;
    }
}

void TURB_MANN_NEW_BUFFER(mann_input_type& tmid, mann_box_type& tmod, int M) {
    const int nx = tmid.n[0];
    const float dx = tmid.d[0];
    // Starts the buffer about one reference length behind plane M, so points with a smaller box
    // coordinate are still covered, and leaves the rest ahead, where the box moves with time. With
    // a length of 100, dx = 2 and 250 slots, it covers planes M - 51 to M + 198.
    tmod.i0 = M - static_cast<int>(core::global_vars().TURB_BUFFER_LENGTH / dx + 1.0);
    const std::size_t plane = static_cast<std::size_t>(tmod.ny) * tmod.nz;
    for (int c = 0; c < 3; ++c) {
        if (!tmid.in_use[static_cast<std::size_t>(c)]) continue;
        std::FILE* f = open_box(tmid, c, false);
        float* buf = tmod.BUFFER[static_cast<std::size_t>(c)].data();
        for (int s = 1; s <= tmod.nbuf; ++s) {
            // Slots follow unwrapped plane numbers and only the file position is wrapped, so a
            // window may run over the end of the box and continue with its first planes.
            const int p = wrap(tmod.i0 + s - 1, nx);
            if (!read_plane(f, p, tmod.ny, tmod.nz, buf + static_cast<std::size_t>(s - 1) * plane)) {
                std::fclose(f);
                core::msg("*** ERROR *** Mann turbulence file ", tmid.filename[static_cast<std::size_t>(c)],
                          ": plane ", p, " of ", nx, " cannot be read (the file is shorter than its box)");
                stop();
            }
        }
        std::fclose(f);
    }
    // Slot s holds plane i0 + s - 1, which lies one spacing less than its number: i0 = -50 and dx
    // = 2 put slot 1 at -102.
    for (int s = 1; s <= tmod.nbuf; ++s) tmod.XDATA[static_cast<std::size_t>(s - 1)] = static_cast<float>(tmod.i0 + s - 2) * dx;
}

void GET_TURB_MANN(const std::array<float, 3>& pos, mann_input_type& tmid, mann_box_type& tmod,
                   std::array<float, 3>& turb) {
    // With no component in use, or before the buffer has been set up, `turb` is returned
    // untouched.
    if (!(tmid.in_use[0] || tmid.in_use[1] || tmid.in_use[2]) || tmod.nbuf < 1) return;
    const double U = wind_state().wind.wsp;
    const double t = core::global_vars().GLOBAL_TIME;
    const int nx = tmid.n[0], ny = tmod.ny, nz = tmod.nz;
    const float dx = tmid.d[0], dy = tmid.d[1], dz = tmid.d[2];
    const float x = pos[0], y = pos[1], z = pos[2];
    const float xb = static_cast<float>(U * t - double(x));
    // A point that is not finite, or so far off that its cell numbers pass the int range (a
    // structure whose solution has diverged), has no turbulence: NaN, on which the solver's
    // finiteness test stops the run.
    if (!(std::fabs(xb / dx) < 1e9f && std::fabs(y / dy) < 1e9f && std::fabs(z / dz) < 1e9f)) {
        turb.fill(std::numeric_limits<float>::quiet_NaN());
        return;
    }

    // Planes along the wind.
    int a = 0, b = 0;
    float x1 = 0.0f;
    if (tmod.whole_box) {
        // Offset from slot 1. As the buffer is exactly one box long, wrapping the slot number is
        // the same as repeating the box, and floor keeps this right for negative offsets. With i0
        // = -50, dx = 2 and xb = 7, r is 109 and p is 54: slot 55 holds plane 4, which lies at x1
        // = 6.
        const float r = xb - static_cast<float>(tmod.i0 - 1) * dx;
        const int p = static_cast<int>(std::floor(r / dx));
        a = wrap(p + 1, tmod.nbuf);
        b = wrap(a + 1, tmod.nbuf);
        x1 = static_cast<float>(tmod.i0 + p - 1) * dx;
    } else {
        const int M = static_cast<int>(xb / dx) + 1;
        // Plane M and the one after it must both be in the window, with a slot to spare at the far
        // end; otherwise the window is moved to M. Points that jump back and forth over more than
        // the window's length would each cause a new read of the files.
        if (M > tmod.i0 + tmod.nbuf - 3 || M < tmod.i0 || tmod.first_use) {
            core::msg("In mann turb - reading new buffer, posM(1)=", x);
            TURB_MANN_NEW_BUFFER(tmid, tmod, M);
        }
        tmod.first_use = false;
        const int p = static_cast<int>((xb - static_cast<float>(tmod.i0 - 1) * dx) / dx);
        a = p + 1;
        b = p + 2;
        if (a < 1 || a > tmod.nbuf) {
            core::msg("*** ERROR *** Out of x bounds: ", x, " reading Mann turbulence, limit values used");
            // Both planes become the same edge plane, so the turbulence stays constant along the
            // wind instead of reading outside the buffer.
            a = b = a < 1 ? 1 : tmod.nbuf;
        }
        b = std::min(b, tmod.nbuf);
        x1 = tmod.XDATA[static_cast<std::size_t>(a - 1)];
    }
    (void)nx;

    // Lateral and vertical cells, continued mirror-periodically beyond the edges.
    auto cell = [](float d) { return static_cast<int>(d) + (d >= 0.0f ? 1 : 0); };
    int jl = 0, jh = 0, kl = 0, kh = 0;
    float y1 = 0, y2 = 0, z1 = 0, z2 = 0;
    const int e = cell((0.5f * dy * (ny - 1) - y) / dy);
    if (e > 0 && e < ny) {
        jl = e;
        jh = e + 1;
        y1 = tmod.YDATA[static_cast<std::size_t>(e - 1)];
        y2 = tmod.YDATA[static_cast<std::size_t>(e)];
    } else {
        jl = mirror(e, ny);
        jh = mirror(e + 1, ny);
        y1 = ((ny - 1) / 2.0f - (e - 1)) * dy;
        y2 = ((ny - 1) / 2.0f - e) * dy;
    }
    // The same search upwards: z is added where y was subtracted, because k grows with z.
    const int g = cell((0.5f * dz * (nz - 1) + z) / dz);
    if (g > 0 && g < nz) {
        kl = g;
        kh = g + 1;
        z1 = tmod.ZDATA[static_cast<std::size_t>(g - 1)];
        z2 = tmod.ZDATA[static_cast<std::size_t>(g)];
    } else {
        kl = mirror(g, nz);
        kh = mirror(g + 1, nz);
        z1 = ((g - 1) - (nz - 1) / 2.0f) * dz;
        z2 = (g - (nz - 1) / 2.0f) * dz;
    }
    if (ny == 1) jl = jh = 1;
    if (nz == 1) kl = kh = 1;

    const std::size_t plane = static_cast<std::size_t>(ny) * nz;
    auto idx = [&](int s, int j, int k) {
        return static_cast<std::size_t>(s - 1) * plane + static_cast<std::size_t>((j - 1) * nz + (k - 1));
    };
    for (int c = 0; c < 3; ++c) {
        if (!tmid.in_use[static_cast<std::size_t>(c)]) continue;
        const float* B = tmod.BUFFER[static_cast<std::size_t>(c)].data();
        // The corners go round each plane, (low, low), (low, high), (high, high), (high, low),
        // first for plane a and then for plane b. This order is part of the call to
        // INTPOL_VOL_CART and must not be changed on one side alone. The lateral size y2 - y1
        // passed with it is negative, since y falls as j grows.
        const float f[8] = {B[idx(a, jl, kl)], B[idx(a, jl, kh)], B[idx(a, jh, kh)], B[idx(a, jh, kl)],
                            B[idx(b, jl, kl)], B[idx(b, jl, kh)], B[idx(b, jh, kh)], B[idx(b, jh, kl)]};
        const float v = INTPOL_VOL_CART(xb, y, z, x1, y1, z1, dx, y2 - y1, z2 - z1, f);
        // The mean is in the units of the box file, so it is taken off before the factor is
        // applied.
        turb[static_cast<std::size_t>(c)] =
            static_cast<float>((double(v) - tmod.mean[static_cast<std::size_t>(c)]) * tmod.f[static_cast<std::size_t>(c)]);
    }
}

void CLOSE_TURB_MANN(mann_input_type& /*tmid*/) {
    // Every read closes its file.
}

}  // namespace ardvane::wind
