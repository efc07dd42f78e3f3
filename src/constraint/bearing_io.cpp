#include "constraint/bearing_io.hpp"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "constraint/constraint.hpp"
#include "constraint/constraint_input.hpp"
#include "constraint/pitchsensor.hpp"
#include "core/handles.hpp"
#include "core/messages.hpp"

namespace ardvane::constraint {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double RAD2DEG = 180.0 / PI;
constexpr double DEG2RAD_ACTION = 0.017453292519943295;  // the program's degrees-to-radians factor

// Sensor slot KIND of a line that could not be read: its slots give empty channels.
constexpr int BAD_LINE = -1;

// Bearing kind 1 .. 5 of a sensor or action kind word, with the offset flag; 0 otherwise.
int bearing_kind(std::string_view word, bool& with_offset) {
    with_offset = false;
    if (word.size() < 8 || word.substr(0, 7) != "bearing" || word[7] < '1' || word[7] > '5') return 0;
    if (word.size() == 8) return word[7] - '0';
    if (word.substr(8) == "_offset") {
        with_offset = true;
        return word[7] - '0';
    }
    return 0;
}

// x moved by whole periods hi - lo into [lo, hi).
double modulus(double x, double lo, double hi) {
    return ((x - lo) + lo) - (hi - lo) * std::floor((x - lo) / (hi - lo));
}

std::string_view trimmed(const std::string& s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string_view{} : std::string_view(s).substr(0, end + 1);
}

// The pitch sensor of a line, looked up by name until found and then kept (as its position
// + 1 in PARAMS[10] of the line's first slot): sensors never move once created. A name not
// found is looked up (and reported) again at every evaluation.
pitchsensor_type* line_sensor(core::sensor_type& s1) {
    auto& sensors = constraint_module_state().PITCHSENSORS;
    const double k = s1.PARAMS[10];
    if (k >= 1.0 && k <= static_cast<double>(sensors.size())) return &sensors[static_cast<std::size_t>(k) - 1];
    pitchsensor_type* ps = PITCHSENSOR_GET_FROM_NAME(s1.WORDS[3]);
    for (std::size_t m = 0; ps && m < sensors.size(); ++m) {
        if (&sensors[m] == ps) s1.PARAMS[10] = static_cast<double>(m + 1);
    }
    return ps;
}

// Channel description: the sensor name, `what`, the label (texts without trailing blanks),
// built in the reused channel text.
void describe(core::channel_type& ch, const core::sensor_type& s, std::string_view what) {
    ch.DESCRIPTION.assign(trimmed(s.WORDS[3]));
    ch.DESCRIPTION.append(what);
    ch.DESCRIPTION.append(trimmed(s.LABEL));
}

// The channel record reused for every value.
core::channel_type& work_channel() {
    static core::channel_type channel;
    return channel;
}

void put_unless_excluded(int i, const core::channel_type& ch, core::output_mode mode, core::output_type& out) {
    if (!out.SENSOR[static_cast<std::size_t>(i - 1)].ONLY_EXCL) core::PUT_OUTPUT(i, ch, mode, out);
}

// A registry entry of a bearing handle, looked up once per action entry: PARAMS[1] of the
// entry keeps 0 (not looked up yet), -1 (no such handle) or the entry's position.
double* action_target(core::action_type& a) {
    auto& handles = core::handle_state().HANDLES;
    if (a.PARAMS[1] == 0.0) {
        a.PARAMS[1] = -1.0;
        const core::handle_type* h = core::HANDLE_GET_BY_NAME(a.WORDS[4]);
        for (std::size_t k = 0; h && k < handles.size(); ++k) {
            if (&handles[k] == h) a.PARAMS[1] = static_cast<double>(k + 1);
        }
    }
    if (a.PARAMS[1] < 1.0) return nullptr;
    return handles[static_cast<std::size_t>(a.PARAMS[1]) - 1].var;
}

// Variables of the bearing actions, kept as a code in PARAMS[2] of the entry (so that
// applying an action compares no text).
enum action_variable { ANGLE = 1, ANGLE_DEG = 2, OMEGAS = 3 };

// Appends the action entry of a bearing action line; an unknown variable word keeps an
// inert entry (blank owner word).
void bearing_action_def(const core::words_type& words, core::masterfile_type& mf, core::action_list_type& actions,
                        std::string_view var1, action_variable code1, std::string_view var2,
                        action_variable code2) {
    core::INC_ACTION_SENSOR(actions, 1);
    core::action_type& a = actions.SENSOR.back();
    for (int k = 1; k <= 3; ++k) a.WORDS[static_cast<std::size_t>(k)] = core::sensor_word(words, k);
    const std::string& var = words.word[3];
    if (var == var1 || (!var2.empty() && var == var2)) {
        a.WORDS[4] = core::sensor_word(words, 4);
        a.PARAMS[2] = static_cast<double>(var == var1 ? code1 : code2);
        return;
    }
    command_line_error(mf);
    core::message("Action sensor neglected");
    a.WORDS[1].clear();
}

}  // namespace

// ---- Output sensors --------------------------------------------------------------------
void CONSTRAINT_OUTPUT_DEF(const core::words_type& words, core::masterfile_type& mf, core::output_type& output) {
    bool with_offset = false;
    const int kind = bearing_kind(words.word[2], with_offset);
    if (kind == 0) {
        command_line_error(mf);
        return;
    }
    BEARING_OUTPUT_DEF(kind, words, mf, output, with_offset);
}

void BEARING_OUTPUT_DEF(int kind, const core::words_type& words, core::masterfile_type& mf,
                        core::output_type& output, bool with_offset) {
    core::INC_OUTPUT_SENSOR(output, 2);
    const std::size_t n = output.SENSOR.size();
    core::sensor_type& s1 = output.SENSOR[n - 2];
    core::sensor_type& s2 = output.SENSOR[n - 1];
    for (core::sensor_type* s : {&s1, &s2}) {
        for (int k = 1; k <= 3; ++k) s->WORDS[static_cast<std::size_t>(k)] = core::sensor_word(words, k);
        s->KIND = kind;
    }
    int status = 0;
    core::GET_PARAMETERS(words, 4, with_offset ? 2 : 1, &s1.PARAMS[1], status);
    if (with_offset) {
        s1.PARAMS[2] *= PI / 180.0;
    } else {
        s1.PARAMS[2] = 0.0;
    }
    std::vector<int> flags{0, 0};
    core::GET_ONLY_EXCLUDE(words, flags, status);
    s1.ONLY_EXCL = flags[0] == -1;
    s2.ONLY_EXCL = flags[1] == -1;
    s1.LABEL = core::GET_LABEL(words);
    s2.LABEL = s1.LABEL;
    const long mode = std::lround(s1.PARAMS[1]);
    if (status == 0 && (mode < 1 || mode > 5)) {
        core::msg("*** ERROR *** Bearing output mode must be 1 to 5, not ", s1.PARAMS[1]);
        status = -1;
    }
    if (status != 0) {
        command_line_error(mf);
        core::message("Output sensor neglected");
        // The line keeps its two channels (empty), so that later channels keep their place.
        for (core::sensor_type* s : {&s1, &s2}) {
            s->KIND = BAD_LINE;
            s->ONLY_EXCL = false;
        }
    }
}

void CONSTRAINT_OUTPUT_CALC(core::output_mode mode, core::output_type& output, bool /*first_iteration*/) {
    int i = 1;
    while (i <= output.NSENSOR()) {
        const core::sensor_type& s = output.SENSOR[static_cast<std::size_t>(i - 1)];
        // KIND: the bearing kind 1 .. 5 given when the line was read, BAD_LINE for a line that
        // could not be read; 0 for slots that no bearing line made.
        const int kind = s.WORDS[1] == "constraint" ? s.KIND : 0;
        if (kind == 0 || i + 1 > output.NSENSOR()) {
            ++i;
            continue;
        }
        BEARING_OUTPUT_CALC(kind, i, mode, output);
    }
}

void BEARING_OUTPUT_CALC(int kind, int& i, core::output_mode mode, core::output_type& output) {
    core::channel_type& ch = work_channel();
    core::sensor_type& s1 = output.SENSOR[static_cast<std::size_t>(i - 1)];
    const core::sensor_type& s2 = output.SENSOR[static_cast<std::size_t>(i)];
    pitchsensor_type* ps = nullptr;
    if (s1.KIND != BAD_LINE) ps = line_sensor(s1);
    if (!ps) {
        ch.DESCRIPTION = s1.KIND == BAD_LINE ? "Output sensor neglected" : "Bearing not found";
        ch.NAME = "empty";
        ch.UNIT = "empty";
        ch.VALUE = 0.0;
        put_unless_excluded(i, ch, mode, output);
        put_unless_excluded(i + 1, ch, mode, output);
        i += 2;
        return;
    }
    const int m = static_cast<int>(std::lround(s1.PARAMS[1]));
    const double phi = s1.PARAMS[2] + ps->ANGLE;
    const double omega = ps->SPEED;
    double angle = phi * RAD2DEG, lo = 0.0, hi = 360.0, speed = omega;
    const char* angle_unit = "deg";
    const char* speed_unit = "rad/s";
    switch (m) {
        case 1: angle = phi; lo = -PI; hi = PI; angle_unit = "rad"; break;
        case 2: speed = 30.0 * omega / PI; speed_unit = "rpm"; break;
        case 3: break;
        case 4: lo = -180.0; hi = 180.0; break;
        case 5: lo = -180.0; hi = 180.0; speed = omega * RAD2DEG; speed_unit = "deg/s"; break;
        default: i += 2; return;  // refused when the line was read
    }
    angle = std::abs(angle) < 1e-7 ? 0.0 : modulus(angle, lo, hi);
    static const char* const angle_names[5] = {"bea1 angle", "bea2 angle", "bea3 angle", "bea4 angle",
                                               "bea5 angle"};
    static const char* const speed_names[5] = {"bea1 angle_speed", "bea2 angle_speed", "bea3 angle_speed",
                                               "bea4 angle_speed", "bea5 angle_speed"};

    ch.VALUE = angle;
    ch.UNIT = angle_unit;
    ch.NAME = angle_names[kind - 1];
    describe(ch, s1, " angle");
    put_unless_excluded(i, ch, mode, output);
    ++i;
    ch.VALUE = speed;
    ch.UNIT = speed_unit;
    ch.NAME = speed_names[kind - 1];
    describe(ch, s2, " angle speed");
    put_unless_excluded(i, ch, mode, output);
    ++i;
}

// ---- Controller actions ----------------------------------------------------------------
void CONSTRAINT_ACTION_DEF(const core::words_type& words, core::masterfile_type& mf, core::action_list_type& actions) {
    const std::string& kind = words.word[2];
    if (kind == "bearing2") {
        BEARING2_ACTION_DEF(words, mf, actions);
    } else if (kind == "bearing3") {
        BEARING3_ACTION_DEF(words, mf, actions);
    } else {
        // The line keeps an inert entry, so that later actions keep their outputs.
        command_line_error(mf);
        core::message("Action sensor neglected");
        core::INC_ACTION_SENSOR(actions, 1);
    }
}

void CONSTRAINT_ACTION_CALC(int k, core::action_list_type& actions, double value) {
    const int code = static_cast<int>(actions.SENSOR[static_cast<std::size_t>(k - 1)].PARAMS[2]);
    if (code == ANGLE || code == ANGLE_DEG) {
        BEARING2_ACTION_CALC(k, actions, value);
    } else if (code == OMEGAS) {
        BEARING3_ACTION_CALC(k, actions, value);
    }
}

void BEARING2_ACTION_DEF(const core::words_type& words, core::masterfile_type& mf, core::action_list_type& actions) {
    bearing_action_def(words, mf, actions, "angle", ANGLE, "angle_deg", ANGLE_DEG);
}

void BEARING3_ACTION_DEF(const core::words_type& words, core::masterfile_type& mf, core::action_list_type& actions) {
    bearing_action_def(words, mf, actions, "omegas", OMEGAS, "", OMEGAS);
}

void BEARING2_ACTION_CALC(int k, core::action_list_type& actions, double value) {
    core::action_type& a = actions.SENSOR[static_cast<std::size_t>(k - 1)];
    const int code = static_cast<int>(a.PARAMS[2]);
    if (code != ANGLE && code != ANGLE_DEG) return;
    if (double* var = action_target(a)) *var = code == ANGLE_DEG ? value * DEG2RAD_ACTION : value;
}

void BEARING3_ACTION_CALC(int k, core::action_list_type& actions, double value) {
    core::action_type& a = actions.SENSOR[static_cast<std::size_t>(k - 1)];
    if (static_cast<int>(a.PARAMS[2]) != OMEGAS) return;
    if (double* var = action_target(a)) *var = value;
}

}  // namespace ardvane::constraint
