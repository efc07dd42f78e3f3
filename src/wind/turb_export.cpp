/*
 * Samples the wind on a regular grid during a run and writes it as raw float records to three
 * binary files, one per component. The input reader fills a single shared state and switches the
 * export on only when its settings are complete. The export routine is then meant to be called as
 * the simulation advances: it opens the files at step 1, samples at the chosen interval and closes
 * them at the end of the window. Missing step 1 leaves the buffers empty, and then nothing is
 * sampled.
 */
#include "wind/turb_export.hpp"

#include <cmath>

#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "platform/files.hpp"
#include "wind/wind_reader.hpp"
#include "wind/wind.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::wind {

namespace {

// Each pointer is nulled after closing, so a second call, from a reset or at shutdown, does
// nothing.
void close_files(turb_export_type& e) {
    for (std::FILE*& f : e.file) {
        if (f && !platform::close_file(f)) core::file_write_failed("turbulence export file");
        f = nullptr;
    }
}

// Opens the files at the first time step: created empty, their folders made first.
void open_files(turb_export_type& e) {
    core::message("Initializing export wind output");
    const std::size_t n = static_cast<std::size_t>(e.nv) * e.nw;
    for (auto& d : e.DATAVEC) d.assign(n, 0.0f);
    e.records = 0;
    for (int c = 0; c < 3; ++c) {
        if (!e.given[static_cast<std::size_t>(c)]) continue;
        const std::string& name = e.filename[static_cast<std::size_t>(c)];
        platform::CREATE_DIRS(name);
        e.file[static_cast<std::size_t>(c)] = platform::open_file(name, "wb");
        if (!e.file[static_cast<std::size_t>(c)]) {
            core::message("*** ERROR *** Error opening turbulence export file");
            throw StopRun{1, ""};
        }
    }
    // Registered once per process, even if files are opened again after a reset. The closer looks
    // up the shared state when it runs, so it closes whatever is open then.
    static bool closer_registered = false;
    if (!closer_registered) {
        closer_registered = true;
        core::at_shutdown([] { close_files(turb_export_state()); });
    }
}

// One sample of the grid, written as the next record of each open file.
void sample(turb_export_type& e) {
    const WindState& st = wind_state();
    const Vec3& cw = st.wind.center_wind;
    for (int i = 1; i <= e.nv; ++i) {
        for (int j = 1; j <= e.nw; ++j) {
            // The grid is centred on center_wind, running from plus to minus along the second axis
            // and from minus to plus along the third. With nv = 5 and dv = 2 the lateral offsets
            // are 4, 2, 0, -2, -4.
            const Vec3 q(cw[0], cw[1] + double(float((e.nv - 1) * 0.5f * e.dv)) - double(float((i - 1) * e.dv)),
                         cw[2] - double(float((e.nw - 1) * 0.5f * e.dw)) + double(float((j - 1) * e.dw)));
            const Vec3 g = st.wind_to_global * q;
            Vec3 V;
            GETWINDSPEED(g, V, false);
            // The w index runs fastest: with nw = 3, point i = 2, j = 1 is stored at index 3.
            const auto k = static_cast<std::size_t>((i - 1) * e.nw + (j - 1));
            // The first two components change places: the u file receives V[1] and the v file
            // V[0].
            e.DATAVEC[0][k] = static_cast<float>(V[1]);
            e.DATAVEC[1][k] = static_cast<float>(V[0]);
            e.DATAVEC[2][k] = static_cast<float>(V[2]);
        }
    }
    ++e.records;
    for (int c = 0; c < 3; ++c) {
        std::FILE* f = e.file[static_cast<std::size_t>(c)];
        if (!f) continue;
        const auto& d = e.DATAVEC[static_cast<std::size_t>(c)];
        // Each record reaches the file at once: a run that stops early leaves whole records.
        if (std::fwrite(d.data(), sizeof(float), d.size(), f) != d.size() || std::fflush(f) != 0) {
            core::file_write_failed(e.filename[static_cast<std::size_t>(c)]);
        }
    }
}

}  // namespace

turb_export_type& turb_export_state() {
    static turb_export_type s;
    return s;
}

void reset_turb_export_state() {
    // Must come before the assignment, which would overwrite the open file pointers.
    close_files(turb_export_state());
    turb_export_state() = turb_export_type{};
}

void TTURB_EXPORT_INPUT(core::masterfile_type*& mf) {
    turb_export_type& e = turb_export_state();
    // Stays false on every early return, so unreadable numbers leave the export off.
    e.on = false;
    std::string line;
    core::words_type w;
    int reset = 0;
    bool samplefrq = false, nsteps = false, dim_v = false, dim_w = false;
    double v[2] = {};
    for (;;) {
        core::read_command(mf, line, w, reset, "turb_export");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") break;
        int status = 0;
        // On failure the rest of the block has already been skipped, so the caller only has to
        // return.
        auto numbers = [&](int count) {
            core::GET_PARAMETERS(w, 2, count, v, status);
            if (status == 0) return true;
            core::skip_block(mf, "turb_export");
            return false;
        };
        if (key == "filename_u" || key == "filename_v" || key == "filename_w") {
            // The last letter selects the slot: u gives 0, v gives 1 and w gives 2.
            const auto c = static_cast<std::size_t>(key.back() - 'u');
            e.filename[c] = w.word[2];
            e.given[c] = true;
        } else if (key == "samplefrq") {
            if (!numbers(1)) return;
            e.samplefrq = core::round_int(v[0]);
            // Values below 1 don't count as given, which keeps a zero divisor out of the step test
            // in EXPORT_WINDFIELD.
            samplefrq = e.samplefrq >= 1;
            if (!samplefrq) core::msg("*** ERROR *** Turbulence export samplefrq must be 1 or more, not ", e.samplefrq);
        } else if (key == "time_start") {
            if (!numbers(1)) return;
            e.time_start = core::round_int(v[0]);
        } else if (key == "nsteps") {
            if (!numbers(1)) return;
            e.nsteps = core::round_int(v[0]);
            nsteps = true;
        } else if (key == "box_dim_v" || key == "box_dim_w") {
            if (!numbers(2)) return;
            const bool lateral = key == "box_dim_v";
            (lateral ? e.nv : e.nw) = core::round_int(v[0]);
            (lateral ? e.dv : e.dw) = static_cast<float>(v[1]);
            (lateral ? dim_v : dim_w) = true;
        } else {
            unknown_command(mf, w);
        }
    }
    for (int c = 0; c < 3; ++c) {
        if (e.given[static_cast<std::size_t>(c)]) platform::GETFREEUNIT(e.unit[static_cast<std::size_t>(c)]);
    }
    // time_start is not required here; without it the stored value applies.
    e.on = e.given[0] && e.given[1] && e.given[2] && samplefrq && nsteps && dim_v && dim_w && e.nv >= 1 && e.nw >= 1;
    core::message(e.on ? "Turbulence Export commands read with succes"
                       : "*** ERROR *** Not all needed Turbulence Export commands present - error");
}

void EXPORT_WINDFIELD(bool first_iteration) {
    turb_export_type& e = turb_export_state();
    // Later iterations of the same step are ignored, so a step adds at most one record.
    if (!e.on || !first_iteration) return;
    const double dt = core::global_vars().GLOBAL_DELTAT;
    if (!(dt > 0.0)) return;
    // Times become whole step numbers by rounding, since a quotient such as 0.3 / 0.1 can fall
    // just below 3. With dt = 0.1, time_start = 10, nsteps = 50 and samplefrq = 2, b is 100 and c
    // is 200; steps 101, 103, up to 199 give 50 records.
    const long long a = std::llround(core::global_vars().GLOBAL_TIME / dt);
    const long long b = std::llround(e.time_start / dt);
    const long long c = b + static_cast<long long>(e.nsteps) * e.samplefrq;
    // Done before the sampling test, so with time_start = 0 the first step can open the files and
    // write a record.
    if (a == 1) open_files(e);
    if (a > c) return;
    if (a == c) {
        // Swapping with an empty vector releases the memory, which clear() need not do.
        for (auto& d : e.DATAVEC) std::vector<float>().swap(d);
        close_files(e);
        return;
    }
    if (a > b && (a - 1) % e.samplefrq == 0 && !e.DATAVEC[0].empty()) sample(e);
}

}  // namespace ardvane::wind
