/*
 * Provides output channels computed from time, the step length or a random sequence instead of
 * from the model. A command line is looked up in one table of kinds, which tells how many
 * parameters to read; the sensor then keeps the kind and its parameters, numbered from 1. At
 * output time the same table supplies the channel texts and a switch on the kind computes the
 * value. Stairs and random sensors carry state from one evaluation to the next, so their values
 * depend on how often they are evaluated.
 */
#include "core/general_sensors.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"

namespace ardvane::core {

namespace {

enum gen_kind : int {
    GEN_CONSTANT = 1,
    GEN_IMPULSE,
    GEN_STEP,
    GEN_STEP2,
    GEN_STEP3,
    GEN_TIME,
    GEN_DELTAT,
    GEN_HARMONIC,
    GEN_HARMONIC2,
    GEN_RANDOM,
    GEN_STAIRS,
    GEN_STATUS,
};

// nparams is the count of numbers read after the kind word; they land in PARAMS[1] onwards.
struct gen_kind_entry {
    std::string_view word;
    gen_kind kind;
    int nparams;
    std::string_view name;
    std::string_view unit;
    std::string_view description;
};

const gen_kind_entry gen_kinds[] = {
    {"constant", GEN_CONSTANT, 1, "Constant", "-", "Constant value"},
    {"impulse", GEN_IMPULSE, 3, "impulse", "-", "Impulse value"},
    {"step", GEN_STEP, 3, "Step", "-", "Step value"},
    {"step2", GEN_STEP2, 4, "Step2", "-", "Step2 value"},
    {"step3", GEN_STEP3, 4, "Step3", "-", "Step3 value"},
    {"time", GEN_TIME, 0, "Time", "s", "Time"},
    {"deltat", GEN_DELTAT, 0, "Deltat", "s", "Deltat"},
    {"harmonic", GEN_HARMONIC, 3, "Harmonic", "-", "Harmonic sinus function"},
    {"harmonic2", GEN_HARMONIC2, 5, "Harmonic", "-", "Harmonic2 sinus function"},
    {"random", GEN_RANDOM, 3, "Random", "-", "Random function"},
    {"stairs", GEN_STAIRS, 5, "Stairs", "-", "Stair value"},
    {"status", GEN_STATUS, 0, "Status", "-", "Status flag"},
};

const gen_kind_entry* find_kind(std::string_view word) {
    for (const gen_kind_entry& k : gen_kinds) {
        if (k.word == word) return &k;
    }
    return nullptr;
}

const gen_kind_entry* kind_of(int kind) {
    for (const gen_kind_entry& k : gen_kinds) {
        if (k.kind == kind) return &k;
    }
    return nullptr;
}

// pi as the signals use it: the single-precision value, widened.
constexpr double PI_SP = static_cast<double>(3.1415927f);

constexpr std::int64_t MODULUS = 2147483647;  // 2^31 - 1

// The channel record reused for every value (no allocation once its texts have grown).
channel_type& work_channel() {
    static channel_type channel;
    return channel;
}

double gen_value(sensor_type& s, double t, bool first_iteration) {
    const OutputDriverState& st = output_driver_state();
    const auto& p = s.PARAMS;
    switch (s.KIND) {
        case GEN_CONSTANT:
            return p[1];
        case GEN_IMPULSE:
            // The start is excluded and the end included: with parameters 10, 2, 5 the value is 5
            // for 10 < t <= 12.
            return (p[1] < t && t <= p[1] + p[2]) ? p[3] : 0.0;
        case GEN_STEP:
            return t > p[1] ? p[3] : p[2];
        case GEN_STEP2:
            // Testing both ends first also keeps the division away from a zero-length ramp, where
            // p[1] equals p[2]. With parameters 10, 20, 0, 4 the value at t = 15 is 2.
            if (t <= p[1]) return p[3];
            if (t <= p[2]) return p[3] + (t - p[1]) * (p[4] - p[3]) / (p[2] - p[1]);
            return p[4];
        case GEN_STEP3: {
            if (t < p[1]) return p[3];
            if (t >= p[2]) return p[4];
            // The squared sine gives a ramp that is level at both ends and reaches half the change
            // midway.
            const double sn = std::sin((PI_SP / 2.0) * (t - p[1]) / (p[2] - p[1]));
            return p[3] + sn * sn * (p[4] - p[3]);
        }
        case GEN_TIME:
            return t;
        case GEN_DELTAT:
            return st.deltat;
        case GEN_HARMONIC:
            return p[1] * std::sin(t * p[2] * (PI_SP + PI_SP)) + p[3];
        case GEN_HARMONIC2:
            // The phase counts from p[4], so the sine starts at zero there; outside the window the
            // offset p[3] is dropped as well.
            if (p[4] <= t && t <= p[5]) return p[3] + p[1] * std::sin(p[2] * (t - p[4]) * (PI_SP + PI_SP));
            return 0.0;
        case GEN_RANDOM:
            return p[1] + (p[2] - p[1]) * static_cast<double>(random_next(s.ISTATE));
        case GEN_STAIRS: {
            // PARAMS[10] holds the number of steps climbed, which grows by at most one per
            // evaluation. With parameters 10, 0, 2, 5, 3 the steps come after t = 10, 15 and 20,
            // and the value stays at 6.
            double k = s.PARAMS[10];
            if (p[4] * k + p[1] < t && k < p[5]) k = k + 1.0;
            s.PARAMS[10] = k;
            return p[2] + p[3] * k;
        }
        case GEN_STATUS:
            // The start test comes first, so it wins if the first step is also the last.
            if (t == st.deltat && first_iteration) return 0.0;
            if (t == st.time_stop) return -1.0;
            return 1.0;
        default:
            return 0.0;
    }
}

}  // namespace

// Multiplies the state by 48271 modulo 2^31 - 1, splitting it by 44488 so that the products stay
// small; a result of zero or less is brought back by adding the modulus once. States 0 and 1 are
// never advanced, so such a seed repeats one number: 1.0 for 0 and about 2.25e-5 for 1. Rounding
// to float lets the result reach 1.0.
float random_next(int& state) {
    std::int64_t x = state;
    if (x < 0) x += MODULUS;
    std::int64_t next = 48271 * (x % 44488) - 3399 * (x / 44488);
    if (next <= 0) next += MODULUS;
    if (state != 0 && state != 1) state = static_cast<int>(next);
    return static_cast<float>(static_cast<double>(next) * 0x1p-31);
}

// The sensor is appended before its parameters are read, because they are written straight into
// it; an unknown kind or a failed read removes it again.
void GEN_OUTPUT(const words_type& words, masterfile_type& mf, output_type& output) {
    INC_OUTPUT_SENSOR(output, 1);
    sensor_type& s = output.SENSOR.back();
    s.WORDS[1] = "general";
    const gen_kind_entry* kind = find_kind(words.word[2]);
    int status = 0;
    if (kind) GET_PARAMETERS(words, 3, kind->nparams, &s.PARAMS[1], status);
    if (!kind || status != 0) {
        error_in_command_line(mf);
        message("Output sensor neglected");
        DECR_OUTPUT_SENSOR(output, 1);
        return;
    }
    s.WORDS[2] = sensor_word(words, 2);
    s.KIND = kind->kind;
    if (kind->kind == GEN_STAIRS) s.PARAMS[10] = 0.0;
    if (kind->kind == GEN_RANDOM) {
        const double seed = std::trunc(s.PARAMS[3]);
        // Limited before the cast, since converting a double beyond the int range is undefined.
        // The lower limit also keeps a negative seed from staying below zero once random_next adds
        // the modulus.
        s.ISTATE = seed >= 2147483647.0 ? 2147483647 : seed <= -2147483647.0 ? -2147483647 : static_cast<int>(seed);
    }
}

void GEN_CALC_OUTPUT(output_mode mode, output_type& output, bool first_iteration) {
    const double t = global_vars().GLOBAL_TIME;
    channel_type& ch = work_channel();
    for (int i = 1; i <= output.NSENSOR(); ++i) {
        sensor_type& s = output.SENSOR[static_cast<std::size_t>(i - 1)];
        // Skipped sensors still count in i, so the number passed on remains the sensor's position
        // in the list.
        if (s.ONLY_EXCL || s.WORDS[1] != "general") continue;
        const gen_kind_entry* kind = kind_of(s.KIND);
        if (!kind) continue;
        ch.VALUE = gen_value(s, t, first_iteration);
        ch.NAME = kind->name;
        ch.UNIT = kind->unit;
        ch.DESCRIPTION = kind->description;
        PUT_OUTPUT(i, ch, mode, output);
    }
}

}  // namespace ardvane::core
