#include "aero_output/aero_mr_sensors.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "platform/fortran_format.hpp"
#include "aero/aero_tools.hpp"

namespace ardvane::aero_output {

namespace {

// The family's keywords, in the order they are tested.
constexpr std::array<std::string_view, 39> mr_keywords = {
    "time",           "azimuth",         "omega",           "vrel",           "alfa",
    "alfadot",        "actuatordiskload", "cl",             "cd",             "cm",
    "lift",           "drag",            "moment",          "secforce",       "secmoment",
    "int_force",      "int_moment",      "torque",          "power",          "thrust",
    "position",       "rotation",        "velocity",        "acceleration",   "windspeed",
    "windspeed_boom", "induc",           "induc_sector_ct", "induc_sector_cq", "induc_sector_a",
    "induc_sector_am", "induc_a_norm",   "induc_am_norm",   "inflow_angle",   "dcldalfa",
    "dcddalfa",       "beta",            "gamma",           "lambda",
};

// Keywords whose evaluation reads the rotor's aerodynamic input, which is then looked up by
// the rotor name as well (with its own message when missing).
bool needs_input(int kind) {
    switch (kind) {
    case KW_TORQUE:
    case KW_POWER:
    case KW_INT_MOMENT:
    case KW_INDUC_SECTOR_CT:
    case KW_INDUC_SECTOR_CQ:
    case KW_INDUC_SECTOR_A:
    case KW_INDUC_SECTOR_AM:
    case KW_INDUC_A_NORM:
    case KW_INDUC_AM_NORM:
    case KW_BETA: return true;
    default: return false;
    }
}

// Where a keyword reads its blade number and its component, and the unit of its refusal.
struct blade_rule {
    int blade = 0;      // PARAMS index of the blade number; 0: the keyword settles it itself
    int component = 0;  // PARAMS index of the component; 0: none
    std::string_view unit;
};
blade_rule rule_of(int kind) {
    switch (kind) {
    case KW_AZIMUTH: return {1, 0, "deg"};
    case KW_VREL: return {1, 0, "m/s"};
    case KW_ALFA: return {1, 0, "deg"};
    case KW_ALFADOT: return {1, 0, "rad/s"};
    case KW_CL:
    case KW_CD:
    case KW_CM: return {1, 0, "deg"};
    case KW_LIFT:
    case KW_DRAG: return {1, 0, "kN/m"};
    case KW_MOMENT: return {1, 0, "kNm/m"};
    case KW_SECFORCE: return {1, 2, "kN/m"};
    case KW_SECMOMENT: return {1, 2, "kNm/m"};
    case KW_INT_FORCE: return {2, 3, "kN"};
    case KW_INT_MOMENT: return {2, 3, "kNm"};
    case KW_POSITION: return {2, 3, "m"};
    case KW_ROTATION: return {1, 2, "deg"};
    case KW_VELOCITY: return {2, 3, "m/s"};
    case KW_ACCELERATION: return {2, 3, "m/s^2"};
    default: return {};
    }
}

// The "requested outside structure!" text of a vector keyword on a blade the rotor lacks.
std::string_view outside_text(int kind) {
    switch (kind) {
    case KW_POSITION: return "Aero pos requested outside structure!";
    case KW_VELOCITY: return "Aero vel requested outside structure!";
    case KW_ACCELERATION: return "Aero acc requested outside structure!";
    default: return {};
    }
}

// The texts of this family where they differ from the `aero` family's evaluation: a blade
// number below 1, a missing blade, a component outside 1..3, and the disc load. Made once, at
// the sensor's first evaluation, after the shared evaluation has written its texts.
void adjust_texts(aero_sensor_line& line, const eval_context& ctx) {
    core::channel_type& ch = first_channel(line);
    const core::sensor_type& s = ctx.sensor;
    if (line.kind == KW_ACTUATORDISKLOAD) {
        if (line.empty) {
            empty_channel(ch, "[]");
        } else {
            // The description's blade field carries one more than the blade count, as stored
            // result files of this family show it.
            const std::string_view codes[] = {"Ft", "Fa", "Fr"};
            ch.DESCRIPTION.assign(label_blade_radius(concat("Ae ActuatorDiskLoad  ", codes[line.component - 1], " of blade "),
                                                     ctx.rotor.NBLADES + 1, s.PARAMS[2], " "));
        }
        return;
    }
    const blade_rule rule = rule_of(line.kind);
    if (rule.blade == 0) return;
    const int b = core::trunc_int(s.PARAMS[static_cast<std::size_t>(rule.blade)]);
    if (b < 1) return empty_channel(ch, rule.unit);
    if (b > ctx.rotor.NBLADES) {
        if (line.kind == KW_ROTATION) return set_channel(ch, "empty", "empty", "-");
        const std::string_view out = outside_text(line.kind);
        if (!out.empty()) return set_channel(ch, out, out, "-");
        return empty_channel(ch);
    }
    const int component = rule.component != 0 ? component_number(s.PARAMS[static_cast<std::size_t>(rule.component)]) : 0;
    if (rule.component != 0 && component == 0) return empty_channel(ch, rule.unit);
    if (line.empty) return;
    switch (line.kind) {
    case KW_VREL:
    case KW_ALFA:
    case KW_ALFADOT: {
        if (line.sel.outside) return empty_channel(ch);  // a blade without sections
        // The name shows the requested radius.
        const std::string_view text = line.kind == KW_VREL ? "Vrel, R=" : line.kind == KW_ALFA ? "Alfa, R=" : "AlfaDot, R=";
        ch.NAME.assign(label_radius(text, s.PARAMS[2]).substr(0, core::CHANNEL_NAME_LEN));
        break;
    }
    case KW_POSITION: {
        // Two-character component labels: the letter and a blank.
        const std::string_view labels[] = {"x ", "y ", "z "};
        const int code = core::trunc_int(s.PARAMS[1]);
        if (!valid_coordinate_code(code) || line.sel.outside) break;
        const double R = section(ctx.rotor, line.sel.blade, line.sel.sec).S;
        set_channel(ch, label_blade_radius(concat("Aero position ", labels[component - 1], " of blade "), b, R,
                                           frame_description(code)),
                    label_radius(concat("Ae pos ", labels[component - 1], frame_name(code)), R), "m", ch.VALUE);
        break;
    }
    default: break;
    }
}

// Angles of the shared evaluations are in degrees of the single-precision constant; this
// family's are of 180/pi in double precision.
void rescale_degrees(aero_sensor_line& line) {
    constexpr double to_mr = MR_DEG_PER_RAD / DEG_PER_RAD;
    switch (line.kind) {
    case KW_AZIMUTH:
    case KW_ALFA:
    case KW_ROTATION:
    case KW_INFLOW_ANGLE: first_channel(line).VALUE *= to_mr; break;
    case KW_DCLDALFA:
    case KW_DCDDALFA: first_channel(line).VALUE /= to_mr; break;
    default: break;
    }
}

bool is_sector(int kind) {
    return kind == KW_INDUC_SECTOR_CT || kind == KW_INDUC_SECTOR_CQ || kind == KW_INDUC_SECTOR_A ||
           kind == KW_INDUC_SECTOR_AM;
}

// The sector of a grid cell keyword, with the azimuth in double precision: reduced to
// (-pi, pi], then to [0, 2 pi); an azimuth on a sector boundary belongs to the sector that
// begins there. The shared evaluation reads the cell it keeps in `line.code`.
void choose_sector(aero_sensor_line& line, const eval_context& ctx) {
    if (line.empty || !ctx.rotor.DYN_INDUC || !ctx.rotor.DYN_INDUC->BEM) return;
    const induction::bem_induction_type& bem = *ctx.rotor.DYN_INDUC->BEM;
    if (bem.NAZI < 1 || line.component < 1 || line.component > static_cast<int>(bem.RADIUS_ND.size())) return;
    constexpr double pi = 3.141592653589793, deg_to_rad = 0.017453292519943295, rad_to_deg = 57.29577951308232;
    double phi = aero::MOD_PI(ctx.sensor.PARAMS[2] * deg_to_rad);
    phi -= 2.0 * pi * std::floor(phi / (2.0 * pi));
    const double delta = 2.0 * pi / bem.NAZI;
    const int k = std::clamp(static_cast<int>(phi / delta) + 1, 1, bem.NAZI);
    line.code = k;
    const double azi = (k - 1) * delta * rad_to_deg;
    const double r = bem.RADIUS_ND[static_cast<std::size_t>(line.component - 1)] * ctx.rotor.RADIUS;
    struct texts {
        const char *description, *name;
    };
    constexpr texts t[] = {{"CT in induction grid at azi", "CT, azi "},
                           {"CQ in induction grid at azi", "CQ, azi "},
                           {"a in induction grid at azi", "a_grid, azi "},
                           {"am in induction grid at azi", "am_grid, azi "}};
    const texts& x = t[line.kind - KW_INDUC_SECTOR_CT];
    set_channel(first_channel(line), platform::fortran_write("(A,F7.2,A,F6.2)", x.description, azi, " at radius ", r),
                platform::fortran_write("(A,F7.2,A,F6.2)", x.name, azi, " r ", r), "-");
}

// The momentum part of the induced velocity (the shared evaluation adds the near wake).
void induced_velocity(aero_sensor_line& line, const eval_context& ctx) {
    if (line.empty) return;
    const int b = line.sel.blade, s = line.sel.sec;
    first_channel(line).VALUE =
        to_frame(line.code, ctx.rotor, b, s, section(ctx.rotor, b, s).V_IND)(line.component - 1);
}

// Aerodynamic power from the torque about the rotor axis and the rotor speed's magnitude.
void power(aero_sensor_line& line, const eval_context& ctx) {
    if (ctx.rotor.NBLADES < 1 || ctx.rotor.BLADE.empty()) {
        if (!line.ready) empty_channel(first_channel(line));
        return;
    }
    if (!line.ready) set_channel(first_channel(line), "Aero rotor power", "Ae rot. power", "kW");
    const Vec3 T = rotor_matrix(ctx.rotor) * rotor_moment_at_hub(ctx.rotor, ctx.input);
    first_channel(line).VALUE = T(1) * std::abs(rotor_speed(ctx.rotor)) / KILO;
}

// The aerodynamic input of a rotor name, without message.
aero::aero_input_type* input_of(const std::string& name) {
    aero::AeroState& as = aero::aero_state();
    if (!as.AEINPS_GL) return nullptr;
    for (aero::aero_input_type& a : as.AEINPS_GL->AEINP)
        if (a.NAME == name) return &a;
    return nullptr;
}

// Looks the rotor (and, where needed, its input) up by name; the lookups report a name that
// nothing bears.
void resolve(aero_mr_line& mr) {
    mr.resolved = true;
    mr.rotor = aero::GET_ROTOR(mr.rotor_name);
    if (mr.rotor && needs_input(mr.line.kind)) {
        mr.input = aero::GET_AEINP(mr.rotor_name);
    } else if (mr.rotor) {
        mr.input = input_of(mr.rotor_name);
    }
    if (!mr.rotor || (needs_input(mr.line.kind) && !mr.input))
        mr.missing = "*** ERROR *** Aero rotor " + mr.rotor_name + " not found";
}

void evaluate(aero_mr_line& mr, const core::sensor_type& s) {
    aero_sensor_line& line = mr.line;
    if (line.kind == KW_TIME) {
        if (!line.ready) set_channel(first_channel(line), "Time", "Time", "s");
        first_channel(line).VALUE = core::global_vars().GLOBAL_TIME;
        line.ready = true;
        return;
    }
    if (!mr.resolved) {
        resolve(mr);  // reports a missing rotor itself
    } else if (!mr.missing.empty()) {
        core::message(mr.missing);
    }
    if (!mr.missing.empty()) {
        if (!line.ready)
            for (core::channel_type& ch : line.ch) empty_channel(ch);
        line.ready = true;
        return;
    }
    static const aero::aero_input_type no_input{};
    const eval_context ctx{*mr.rotor, mr.input ? *mr.input : no_input, s, false};
    const bool first = !line.ready;
    if (line.kind == KW_POWER) {
        power(line, ctx);
    } else {
        keyword_evaluator(line.kind)(line, ctx);
    }
    if (first) adjust_texts(line, ctx);
    if (first && is_sector(line.kind)) {
        choose_sector(line, ctx);
        line.ready = true;
        keyword_evaluator(line.kind)(line, ctx);  // the chosen cell
    }
    if (line.kind == KW_INDUC) induced_velocity(line, ctx);
    rescale_degrees(line);
    // A flap angle exists only under the trailing-edge flap model.
    if (line.kind == KW_BETA && ctx.input.DYNSTALL_METHOD != 3) first_channel(line).VALUE = 0.0;
    line.ready = true;
}

}  // namespace

AeroMrState& aero_mr_state() {
    static AeroMrState s;
    return s;
}

void reset_aero_mr_state() { aero_mr_state() = AeroMrState{}; }

int aero_mr_keyword_code(std::string_view word) {
    for (std::string_view k : mr_keywords)
        if (k == word) return keyword_code(word);
    return 0;
}

void AERO_OUTPUT_MR(const core::words_type& words, core::masterfile_type& mf, core::output_type& output) {
    core::INC_OUTPUT_SENSOR(output, 1);
    const int index = output.NSENSOR();
    core::sensor_type& s = output.SENSOR[static_cast<std::size_t>(index - 1)];
    s.WORDS[1] = core::sensor_word(words, 1);
    auto neglect = [&] {
        core::error_in_command_line(mf);
        core::message("Output sensor neglected");
        core::DECR_OUTPUT_SENSOR(output, 1);
    };
    const int kind = aero_mr_keyword_code(words.word[2]);
    if (kind == 0) return neglect();
    const int n = keyword(kind).numbers;
    // The rotor name is needed even by a keyword without numbers.
    if (words.word_count < 3 + n) {
        core::message("*** ERROR *** Not correct number of parameters in command line");
        return neglect();
    }
    int status = 0;
    core::GET_PARAMETERS(words, 4, n, &s.PARAMS[1], status);
    if (status == -1) return neglect();

    s.WORDS[2] = core::sensor_word(words, 2);
    s.WORDS[3] = core::sensor_word(words, 3);
    s.KIND = kind;
    AeroMrState& st = aero_mr_state();
    aero_mr_line& mr = st.lines.emplace_back();
    mr.rotor_name = s.WORDS[3];
    mr.line.kind = kind;
    if (kind == KW_ACCELERATION) aero_output_state().section_accelerations = true;
    mr.line.n = kind == KW_WINDSPEED_BOOM ? 3 : 1;
    mr.line.ch.resize(static_cast<std::size_t>(mr.line.n));
    s.ISTATE = static_cast<int>(st.lines.size());
    // The boom's further channels take the two places after the sensor (`s` refers into the list).
    if (mr.line.n > 1) core::INC_OUTPUT_SENSOR(output, mr.line.n - 1);
}

void AERO_CALC_OUTPUT_MR(core::output_mode mode, core::output_type& output, bool /*first_iteration*/) {
    AeroMrState& st = aero_mr_state();
    const int count = output.NSENSOR();
    for (int i = 1; i <= count;) {
        const core::sensor_type& s = output.SENSOR[static_cast<std::size_t>(i - 1)];
        if (s.ISTATE < 1 || s.ISTATE > static_cast<int>(st.lines.size()) || s.WORDS[1] != "aero_mr") {
            ++i;
            continue;
        }
        aero_mr_line& mr = st.lines[static_cast<std::size_t>(s.ISTATE - 1)];
        evaluate(mr, s);
        // Never past the positions of the line, whatever the list holds behind it.
        const int n = std::min(mr.line.n, count - i + 1);
        for (int k = 0; k < n; ++k) {
            if (!output.SENSOR[static_cast<std::size_t>(i - 1 + k)].ONLY_EXCL)
                core::PUT_OUTPUT(i + k, mr.line.ch[static_cast<std::size_t>(k)], mode, output);
        }
        i += std::max(n, 1);
    }
}

}  // namespace ardvane::aero_output
