/*
 * Turns wind sensor lines into channel values in two phases. WIND_OUTPUT takes one line while the
 * command file is read: it checks the kind word, stores the point, frame and channel texts in the
 * shared output state and leaves the stored line's 1-based index in the first sensor entry.
 * WIND_CALC_OUTPUT later walks the entries, finds each line by that index, evaluates the wind
 * there and hands the channels on. Rotor coordinates need a frame procedure registered through
 * set_rotor_frame_source before the evaluation that uses them.
 */
#include "wind/wind_output.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "platform/fortran_format.hpp"
#include "topology/input_util.hpp"
#include "wind/wind.hpp"

namespace ardvane::wind {

namespace {

// Codes start at 1 because WIND_CALC_OUTPUT takes KIND 0 as an entry without a wind line.
enum wind_sensor_kind : int {
    FREE_WIND = 1,
    FREE_WIND_SHADOW,
    FREE_WIND_HOR,
};

struct kind_entry {
    std::string_view word;
    wind_sensor_kind kind;
    int channels;
};
// The counts must fit the array `ch` and agree with evaluate, which fills three channels for the
// two component kinds and two for the horizontal one.
constexpr kind_entry kinds[] = {
    {"free_wind", FREE_WIND, 3},
    {"free_wind_shadow", FREE_WIND_SHADOW, 3},
    {"free_wind_hor", FREE_WIND_HOR, 2},
};

// A static inside a function is initialised at its first use, so a registration made during the
// start-up of another source file finds it ready.
rotor_frame_fn& rotor_frame_slot() {
    static rotor_frame_fn fn = nullptr;
    return fn;
}

// "   0.00,   0.00, -90.00 <label>".
std::string position_text(const Vec3& p, const std::string& label) {
    return platform::format_F(p[0], 7, 2) + "," + platform::format_F(p[1], 7, 2) + "," +
           platform::format_F(p[2], 7, 2) + " " + label;
}

void make_texts(wind_sensor_type& line, const std::string& label) {
    static constexpr std::string_view components[] = {"Vx", "Vy", "Vz"};
    static constexpr std::string_view horizontal[] = {"Abs_vhor", "Vdir_hor"};
    const bool rotor = line.coo == 2;
    const std::string where = position_text(line.point, label);
    for (int k = 0; k < line.n; ++k) {
        const std::string_view comp = line.kind == FREE_WIND_HOR ? horizontal[k] : components[k];
        core::channel_type& ch = line.ch[k];
        ch.DESCRIPTION = core::cat("Free wind speed ", comp, rotor ? ", nonr. rotor coo, of gl. pos " : ", gl. coo, of gl. pos ",
                                   where);
        ch.NAME = core::cat(rotor ? "WSP nonr. rot coo.," : "WSP gl. coo.,", comp);
        ch.UNIT = line.kind == FREE_WIND_HOR && k == 1 ? "deg" : "m/s";
    }
}

// The wind of one line in the line's coordinates into its channels.
void evaluate(wind_sensor_type& line, const Mat3& M, bool have_rotor) {
    Vec3 w;
    GETWINDSPEED(line.point, w, line.kind == FREE_WIND_SHADOW);
    Vec3 v = Vec3::Zero();
    if (line.coo == 1) {
        v = w;
    } else if (line.coo == 2) {
        v = M * w;
        // M is the identity in this case, so the channels still receive the global components. The
        // message goes out once per channel of the line.
        if (!have_rotor) {
            const char* text = line.kind == FREE_WIND_HOR
                                   ? "*** ERROR *** Rotor coordinates requested in free_wind_hor output, but rotor not defined"
                                   : "*** ERROR *** Rotor coordinates requested in free_wind output, but rotor not defined";
            for (int k = 0; k < line.n; ++k) core::message(text);
        }
    } else {
        // No frame of that number: the channels are written as zeros.
        for (int k = 0; k < line.n; ++k) core::message("*** ERROR ***  in coordinates system, output windspeed");
    }
    if (line.kind == FREE_WIND_HOR) {
        // The third component does not enter: v = (3, 4, 12) gives a speed of 5.
        line.ch[0].VALUE = std::sqrt(v[0] * v[0] + v[1] * v[1]);
        // Zero degrees is wind along +y and the angle grows towards -x: v = (-10, 0) gives
        // atan2(10, 0), 90 degrees.
        line.ch[1].VALUE = line.coo == 1 || line.coo == 2
                               ? std::atan2(-v[0], v[1]) * core::global_vars().RAD2DEG
                               : 0.0;
    } else {
        for (int k = 0; k < 3; ++k) line.ch[k].VALUE = v[k];
    }
}

}  // namespace

void set_rotor_frame_source(rotor_frame_fn fn) { rotor_frame_slot() = fn; }
rotor_frame_fn rotor_frame_source() { return rotor_frame_slot(); }

WindOutputState& wind_output_state() {
    static WindOutputState s;
    return s;
}

// Drops the stored lines but keeps the registered rotor frame source.
void reset_wind_output_state() { wind_output_state() = WindOutputState{}; }

int read_sensor_line(const core::words_type& words, core::masterfile_type& mf, core::output_type& output, bool known,
                     int nparams, int channels) {
    return core::read_sensor_group(words, mf, output, known, nparams, channels, topology::command_line_error);
}

void WIND_OUTPUT(const core::words_type& words, core::masterfile_type& mf, core::output_type& output) {
    const kind_entry* kind = nullptr;
    for (const kind_entry& k : kinds) {
        if (k.word == words.word[2]) kind = &k;
    }
    const int b = read_sensor_line(words, mf, output, kind != nullptr, 4, kind ? kind->channels : 1);
    // An unknown kind word also ends here with 0, so `kind` is not null below.
    if (b == 0) return;
    core::sensor_type& first = output.SENSOR[static_cast<std::size_t>(b - 1)];
    first.KIND = kind->kind;

    WindOutputState& st = wind_output_state();
    wind_sensor_type& line = st.lines.emplace_back();
    line.kind = kind->kind;
    // PARAMS is used from index 1: c, x, y and z sit at 1 to 4.
    line.coo = core::trunc_int(first.PARAMS[1]);
    line.point = Vec3(first.PARAMS[2], first.PARAMS[3], first.PARAMS[4]);
    line.n = kind->channels;
    make_texts(line, first.LABEL);
    first.ISTATE = static_cast<int>(st.lines.size());
}

void WIND_CALC_OUTPUT(core::output_mode mode, core::output_type& output, bool /*first_iteration*/) {
    Mat3 M = Mat3::Identity();
    const rotor_frame_fn source = rotor_frame_slot();
    const bool have_rotor = source && source(M);
    // The source may have written to M before it returned false.
    if (!have_rotor) M = Mat3::Identity();
    WindOutputState& st = wind_output_state();
    const int count = output.NSENSOR();
    for (int i = 1; i <= count;) {
        const core::sensor_type& s = output.SENSOR[static_cast<std::size_t>(i - 1)];
        // Entries of other owners, and indexes beyond the stored lines, are passed over one at a
        // time.
        if (s.WORDS[1] != "wind" || s.KIND == 0 || s.ISTATE < 1 ||
            s.ISTATE > static_cast<int>(st.lines.size())) {
            ++i;
            continue;
        }
        wind_sensor_type& line = st.lines[static_cast<std::size_t>(s.ISTATE - 1)];
        evaluate(line, M, have_rotor);
        i += core::put_sensor_group(i, std::span(line.ch, static_cast<std::size_t>(line.n)), mode, output);
    }
}

}  // namespace ardvane::wind
