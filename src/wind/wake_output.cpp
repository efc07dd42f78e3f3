/*
 * Reports wake centre positions as output channels. WIND_WAKE_OUTPUT runs once per sensor line,
 * stores the source number and three prepared channels in a shared list, and leaves the entry's
 * number in the sensor. WIND_WAKE_CALC_OUTPUT later walks the sensors, finds each entry by that
 * number and fills in the current position. Sensor lines must therefore be read before values are
 * asked for.
 */
#include "wind/wake_output.hpp"

#include <algorithm>
#include <string>

#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "platform/fortran_format.hpp"
#include "wind/wake.hpp"
#include "wind/wind_output.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::wind {

namespace {

constexpr int kWakePos = 1;

// The channels of a source that does not act.
const core::channel_type kEmpty[3] = {{" Empty", " Empty", "", 0.0}, {" Empty", " Empty", "", 0.0}, {" Empty", " Empty", "", 0.0}};

}  // namespace

WakeOutputState& wake_output_state() {
    static WakeOutputState s;
    return s;
}

// Sensors set up before a reset hold entry numbers beyond the emptied list, so the calculation
// steps over them until new lines are added.
void reset_wake_output_state() { wake_output_state() = WakeOutputState{}; }

void WIND_WAKE_OUTPUT(const core::words_type& words, core::masterfile_type& mf, core::output_type& output) {
    const int b = read_sensor_line(words, mf, output, words.word[2] == "wake_pos", 1, 3);
    if (b == 0) return;
    core::sensor_type& first = output.SENSOR[static_cast<std::size_t>(b - 1)];
    first.KIND = kWakePos;

    WakeOutputState& st = wake_output_state();
    wake_sensor_type& line = st.lines.emplace_back();
    // The source number is 1-based and not checked here; one out of range gives empty channels at
    // calculation.
    line.source = core::trunc_int(first.PARAMS[1]);
    const std::string s = platform::format_I(line.source, 2);
    static constexpr const char* coordinate[3] = {"pos_x", "pos_y", "pos_z"};
    for (int k = 0; k < 3; ++k) {
        line.ch[k] = {core::cat("Wake ", coordinate[k], " of source ", s, ", Met. coo. ", first.LABEL),
                      core::cat("wake ", s, " gl. pos ", coordinate[k]), std::string(1, 'm'), 0.0};
    }
    // The size after the append is the entry's 1-based number: the first line gets 1, so an ISTATE
    // below 1 means no entry.
    first.ISTATE = static_cast<int>(st.lines.size());
}

void WIND_WAKE_CALC_OUTPUT(core::output_mode mode, core::output_type& output, bool /*first_iteration*/) {
    const wake_type* wake = wind_state().wind.WA.get();
    const double t = core::global_vars().GLOBAL_TIME;
    WakeOutputState& st = wake_output_state();
    const int count = output.NSENSOR();
    // No increment here: a foreign sensor advances by one, a wake group by what put_sensor_group
    // returns.
    for (int i = 1; i <= count;) {
        const core::sensor_type& s = output.SENSOR[static_cast<std::size_t>(i - 1)];
        if (s.WORDS[1] != "wind_wake" || s.KIND != kWakePos || s.ISTATE < 1 ||
            s.ISTATE > static_cast<int>(st.lines.size())) {
            ++i;
            continue;
        }
        wake_sensor_type& line = st.lines[static_cast<std::size_t>(s.ISTATE - 1)];
        const int src = line.source;
        // The order matters: the null and range tests guard the access to the source list. A
        // source with no positive travel time has no filtered track to report.
        const bool acts = wake && src >= 1 && src <= wake->nsource() &&
                          wake->WS[static_cast<std::size_t>(src - 1)].travel_time > 0.0;
        const core::channel_type* ch = kEmpty;
        if (acts) {
            // The along-wind coordinate of the centre is not reported.
            const Vec3 c = WINDTURB_WAKE_GETPOS(t, *wake, src);
            line.ch[0].VALUE = 0.0;
            line.ch[1].VALUE = c[1];
            line.ch[2].VALUE = c[2];
            ch = line.ch;
        }
        i += core::put_sensor_group(i, std::span(ch, 3), mode, output);
    }
}

}  // namespace ardvane::wind
