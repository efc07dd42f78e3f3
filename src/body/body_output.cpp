/*
 * Reads `body` output lines into sensor records and turns those records into channels at each
 * output step. BODY_OUTPUT_DEF checks a line, reserves one record per channel and keeps the
 * keyword number and parameters in the first of them. BODY_OUTPUT_CALC walks the records with a
 * cursor and hands each first record to a writer, which must put exactly as many channels as were
 * reserved. The writers share one channel object in the module state, so each sets description,
 * name, unit and value before every put.
 */
#include "body/body_output.hpp"

#include <cmath>
#include <iterator>
#include <string>

#include "body/body.hpp"
#include "body/body_text.hpp"
#include "core/handles.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "platform/fortran_format.hpp"

namespace ardvane::body {

namespace {

using core::channel_type;
using core::output_type;
using core::sensor_type;

// The first four must stay consecutive and in this order: vector_sensor uses their distance from
// forcevec as an index into its text tables.
enum Kind { forcevec, momentvec, node_defl, node_rot, pitchangle, pitchspeed, tmp_gen_speed,
            tower_reaction, node_state };

// For forcevec, words 3 to 6 go to PARAMS[1] to PARAMS[4] and three records are taken. The
// channels number must equal the puts made by the writer in every branch, or the cursor lands
// inside another sensor.
struct KeywordInfo {
    std::string_view word;
    Kind kind;
    int first;     // first line word read as a number
    int count;     // numbers read
    int channels;  // records taken
};
constexpr KeywordInfo keywords[] = {
    {"forcevec", forcevec, 3, 4, 3},       {"momentvec", momentvec, 3, 4, 3},
    {"node_defl", node_defl, 3, 4, 3},     {"node_rot", node_rot, 3, 4, 3},
    {"pitchangle", pitchangle, 3, 2, 1},   {"pitchspeed", pitchspeed, 3, 2, 1},
    {"tmp_gen_speed", tmp_gen_speed, 0, 0, 1}, {"tower_reaction", tower_reaction, 0, 0, 6},
    {"node_state", node_state, 5, 3, 3},
};

const KeywordInfo* find_keyword(std::string_view word) { return body::find_keyword(keywords, word); }

// Truncation toward zero and rounding half away from zero of a number read from a line.
using core::round_int;
using core::trunc_int;


// Just the first three letters count, so "position" passes as "pos"; state_sensor shortens the
// stored word in the same way.
bool quantity_known(std::string_view word) {
    const std::string q(word.substr(0, 3));
    return q == "pos" || q == "vel" || q == "acc";
}

// Removes a single record, so it may be called only before the additional channel records are
// reserved.
void neglect(const core::masterfile_type& mf, output_type& output) {
    core::msg("*** ERROR ***  in command line ", mf.line_number, " Masterfile name: ",
              trimmed(mf.filename));
    core::message("*** ERROR *** Output sensor neglected");
    core::DECR_OUTPUT_SENSOR(output, 1);
}

}  // namespace

// One object serves the whole module. A reset assigns into it, so references handed out earlier
// stay valid.
BodyOutputState& body_output_state() {
    static BodyOutputState s;
    return s;
}
void reset_body_output_state() { body_output_state() = BodyOutputState{}; }

// The record is reserved before the line is checked, because the numbers are read straight into
// it; each refusal gives it back through neglect.
void BODY_OUTPUT_DEF(const core::words_type& words, core::masterfile_type& mf,
                     output_type& output) {
    core::INC_OUTPUT_SENSOR(output, 1);
    const int i = output.NSENSOR();  // 1-based position of the sensor's first record
    output.SENSOR[i - 1].WORDS[1] = core::sensor_word(words, 1);
    const KeywordInfo* k = find_keyword(words.word[2]);
    if (!k) return neglect(mf, output);
    int status = 0;
    core::GET_PARAMETERS(words, k->first, k->count, &output.SENSOR[i - 1].PARAMS[1], status);
    if (status != 0) return neglect(mf, output);
    const sensor_type& s = output.SENSOR[i - 1];
    // Quantities that can never be evaluated are refused here, not written as a blank or
    // stale channel at every step.
    if (k->kind == pitchangle || k->kind == pitchspeed) {
        // Rounded in the same way as in pitch_sensor, so the value tested here is the one used
        // later.
        const int unit = round_int(s.PARAMS[1]);
        if (unit != 1 && unit != 2) {
            core::msg("*** ERROR *** Unit selector ", unit, " of body ", k->word,
                      " must be 1 (rad) or 2 (deg)");
            return neglect(mf, output);
        }
    }
    if (k->kind == node_state) {
        if (!quantity_known(words.word[3])) {
            core::msg("*** ERROR *** Unknown quantity ", words.word[3],
                      " of body node_state: pos, vel or acc");
            return neglect(mf, output);
        }
        // Known bodies (when they exist already) are checked by name.
        if (!body_state().BODIES.empty() && !BODY_GET_FROM_NAME(words.word[4]))
            return neglect(mf, output);
    }
    // With three channels and i = 4, records 4, 5 and 6 belong to this line. Only record 4 carries
    // the keyword and numbers; the others are passed over as the writer puts its channels.
    core::INC_OUTPUT_SENSOR(output, k->channels - 1);
    // Bound afresh after the list has grown, so nothing here relies on s still referring to the
    // same storage.
    sensor_type& first = output.SENSOR[i - 1];
    first.WORDS[2] = core::sensor_word(words, 2);
    // Counting from 1 leaves 0 outside the range that BODY_OUTPUT_CALC accepts.
    first.KIND = static_cast<int>(k - keywords) + 1;  // position in the keyword table
    if (k->kind == node_state) {
        first.WORDS[3] = core::sensor_word(words, 3);
        first.WORDS[4] = core::sensor_word(words, 4);
    }
}

namespace {

// Texts of the channels are built in place in the reused channel of the module state, so
// that an output step does not allocate (the fixed-width fields are short texts).
std::string iw(int v, int w) { return platform::format_I(v, w); }
// Returns a view into the argument, valid only as long as that text lives; an all-blank text gives
// an empty view.
std::string_view trimmed_view(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

// Carries what a writer needs for one output step. The cursor j is shared by all writers of a step
// and is moved on by put, so a writer never touches it directly.
struct Calc {
    core::output_mode mode;
    output_type& out;
    channel_type& ch;
    int j = 1;  // position of the record of the next channel

    void put() {
        core::PUT_OUTPUT(j, ch, mode, out);
        ++j;
    }
    // Writes a zero channel that still uses up its record, so the channels after it keep their
    // places when a quantity cannot be evaluated.
    void empty(std::string_view unit) {
        ch.DESCRIPTION = " Empty";
        ch.NAME = " Empty";
        ch.UNIT.clear();
        ch.UNIT.append(unit);
        ch.VALUE = 0.0;
        put();
    }
};

// Labels are padded to seven characters to align the descriptions; vector_sensor trims the padding
// for the channel name. Any number other than 2 or 3 gets the body label.
const char* frame_label(int c) {
    switch (c) {
        case 2: return "Global ";
        case 3: return "Element";
        default: return "Body   ";
    }
}

void vector_sensor(Calc& cx, Kind kind, const sensor_type& s) {
    // These are truncated, not rounded as in pitch_sensor: 2.9 selects 2.
    const int b = trunc_int(s.PARAMS[1]), e = trunc_int(s.PARAMS[2]);
    const int n = trunc_int(s.PARAMS[3]), c = trunc_int(s.PARAMS[4]);
    const auto& bodies = body_state().BODIES;
    // The body number is tested before it indexes the list, and the element number only once the
    // body is known to exist. Three empty channels match the three reserved records.
    if (b < 1 || b > static_cast<int>(bodies.size()) || e < 1 || e > bodies[b - 1]->NELEM) {
        for (int k = 0; k < 3; ++k) cx.empty("-");
        return;
    }
    const body_type& body = *bodies[b - 1];
    const auto& elem = body.ELEM[e - 1];
    Vec3 v;
    static constexpr const char* codes[4][3] = {
        {"Fx", "Fy", "Fz"}, {"Mx", "My", "Mz"}, {"ux", "uy", "uz"}, {"tx", "ty", "tz"}};
    static constexpr const char* leads[4] = {"Section Force ", "Section Moment",
                                             "Node deflection", "Node rotation"};
    static constexpr const char* units[4] = {"kN", "kNm", "m", "rad"};
    double scale = 1.0;
    // Forces and moments are scaled to thousands, so 12500 becomes 12.5 under kN or kNm;
    // deflections and rotations keep scale 1.
    switch (kind) {
        case forcevec: BODY_GET_NODE_FORCES(body, elem, n, c, v); scale = 1e-3; break;
        case momentvec: BODY_GET_NODE_MOMENTS(body, elem, n, c, v); scale = 1e-3; break;
        case node_defl: BODY_GET_NODE_DOFS_DEFL(body, elem, n, c, v); break;
        default: BODY_GET_NODE_DOFS_ROT(body, elem, n, c, v); break;
    }
    // For momentvec this is 1, which selects "Mx", "Section Moment" and "kNm".
    const int ki = kind - forcevec;
    const std::string_view label = frame_label(c);
    std::string& d = cx.ch.DESCRIPTION;
    std::string& name = cx.ch.NAME;
    for (int k = 0; k < 3; ++k) {
        if (c < 1 || c > 3)
            core::message("*** ERROR ***  in coordinates system, output body forcevec");
        cx.ch.VALUE = v(k) * scale;
        d.assign(leads[ki]).append(codes[ki][k]).append(" ").append(label).append(" B ");
        d.append(iw(b, 4));
        d.append(" E ");
        d.append(iw(e, 4));
        d.append(" N ");
        d.append(iw(n, 4));
        // Force and moment names carry body, element and frame: body 2, element 5 in the global
        // frame gives "B 2E 5FxCoo:Global". Deflections and rotations are named by component
        // alone, such as "ux".
        if (kind == forcevec || kind == momentvec) {
            name.clear();
            name.push_back('B');
            name.append(iw(b, 2));
            name.append("E");
            name.append(iw(e, 2));
            name.append(codes[ki][k]).append("Coo:").append(trimmed_view(label));
        } else {
            name.assign(codes[ki][k]);
        }
        cx.ch.UNIT = units[ki];
        cx.put();
    }
}

// Gets its value from the lookup function held in the module state, and puts one channel whether
// or not the sensor is found.
void pitch_sensor(Calc& cx, Kind kind, const sensor_type& s) {
    const int u = round_int(s.PARAMS[1]), m = round_int(s.PARAMS[2]);
    // Builds "spitch3" for m = 3; a number that is not a single digit gives '*' in the last place.
    // The array has no terminating null, so the view needs its explicit length.
    const char name[] = {'s', 'p', 'i', 't', 'c', 'h', m >= 0 && m <= 9 ? char('0' + m) : '*'};
    const std::string_view sensor(name, sizeof name);
    double angle = 0.0, speed = 0.0;
    const auto lookup = body_output_state().pitch_sensor;
    const bool found = lookup ? lookup(sensor, angle, speed) : false;
    if (!lookup) core::msg("*** ERROR *** Bearing sensor ", sensor, " not found");
    const bool is_angle = kind == pitchangle;
    std::string& d = cx.ch.DESCRIPTION;
    if (found) {
        const double v = is_angle ? angle : speed;
        const double to_deg = 180.0 / 3.14159265358979323846;
        // With unit 2, a value of 0.5 becomes about 28.65.
        cx.ch.VALUE = u == 2 ? v * to_deg : v;
        cx.ch.UNIT = u == 2 ? "deg" : "rad";
        d.assign(is_angle ? "Pitch angle" : "Pitch speed");
        d.append(iw(m, 2));
        cx.ch.NAME = is_angle ? "pitch angle" : "pitch speed";
    } else {
        cx.ch.VALUE = 0.0;
        d.assign(is_angle ? "Pitch angle sensor " : "Pitch speed sensor ");
        d.append(iw(m, 2));
        d.append(" not found");
        cx.ch.NAME = "empty";
        cx.ch.UNIT = "empty";
    }
    cx.put();
}

// Uses the same lookup as the pitch sensors under a fixed name. The lookup also fills an angle,
// which is not used here; the speed is written without conversion.
void generator_speed(Calc& cx) {
    double angle = 0.0, speed = 0.0;
    const auto lookup = body_output_state().pitch_sensor;
    const bool found = lookup ? lookup("tmp_gen_speed", angle, speed) : false;
    if (!lookup) core::message("*** ERROR *** Bearing sensor tmp_gen_speed not found");
    if (found) {
        cx.ch.VALUE = speed;
        cx.ch.DESCRIPTION = "Tmp_gen_speed";
        cx.ch.NAME = "tmp_gen_speed";
        cx.ch.UNIT = "rad/s";
    } else {
        cx.ch.VALUE = 0.0;
        cx.ch.DESCRIPTION = "tmp_gen_speed sensor not found";
        cx.ch.NAME = "empty";
        cx.ch.UNIT = "empty";
    }
    cx.put();
}

// Puts three force channels, then three moment channels, matching the six records reserved for
// tower_reaction.
void reaction(Calc& cx) {
    struct Part {
        const char* handle;
        const char* lead;
        const char* unit;
    } parts[] = {{"Tower base reaction force", "Reaction force", "kN"},
                 {"Tower base reaction moment", "Reaction moment", "kNm"}};
    for (const auto& p : parts) {
        const core::handle_type* h = core::HANDLE_GET_BY_NAME(p.handle);
        for (int i = 1; i <= 3; ++i) {
            // Tested per component: an array with two entries gives two values and one empty
            // channel.
            if (h && h->arr.data && h->arr.count >= i) {
                // The sign is reversed and the value divided by 1000, so 25000 is written as -25.
                // Adding the lower bound makes the access independent of where the array's indices
                // start.
                cx.ch.VALUE = -h->arr(h->arr.lower + i - 1) / 1000.0;
                cx.ch.DESCRIPTION.assign(p.lead);
                cx.ch.DESCRIPTION.append(iw(i, 2));
                cx.ch.NAME.clear();  // blank
                cx.ch.UNIT = p.unit;
                cx.put();
            } else {
                cx.empty(p.unit);
            }
        }
    }
}

// The body of a node_state line: looked up by name until found, then kept by its number in
// PARAMS[10] (bodies never move once created).
const body_type* state_body(sensor_type& s) {
    const auto& bodies = body_state().BODIES;
    const double k = s.PARAMS[10];
    // A value below 1 means the body has not been resolved yet. The lines read at most four
    // numbers, so input never reaches slot 10.
    if (k >= 1.0 && k <= static_cast<double>(bodies.size())) return bodies[static_cast<std::size_t>(k) - 1];
    const body_type* body = BODY_GET_FROM_NAME(s.WORDS[4]);
    // Stores the position counted from 1: a match at m = 2 stores 3, and the next call returns
    // bodies[2] without a name search.
    for (std::size_t m = 0; body && m < bodies.size(); ++m)
        if (bodies[m] == body) s.PARAMS[10] = static_cast<double>(m + 1);
    return body;
}

// Takes the record by non-const reference because state_body stores the resolved body number in
// it.
void state_sensor(Calc& cx, sensor_type& s) {
    const std::string_view q = std::string_view(s.WORDS[3]).substr(0, 3);
    const std::string_view name = trimmed_view(s.WORDS[4]);
    const int e = trunc_int(s.PARAMS[1]);
    const double r = s.PARAMS[2];
    const body_type* body = state_body(s);
    // r is a fraction of the element length, both ends included. A body that does not exist yet
    // gives empty channels, and the name is tried again at the next step.
    if (!body || e < 1 || e > body->NELEM || r < 0.0 || r > 1.0) {
        for (int k = 0; k < 3; ++k) cx.empty(" -");
        return;
    }
    const auto& elem = body->ELEM[e - 1];
    const double xy[2] = {0.0, 0.0};
    Vec3 pos, vel, acc;
    const bool want_pos = q == "pos", want_vel = q == "vel", want_acc = q == "acc";
    // With r = 0.25 and an element of length 8, the state is taken at 2. Only the wanted quantity
    // is requested, and only that vector is read afterwards.
    BODY_GET_STATE(*body, elem, r * elem.LENGTH, xy, want_pos, want_vel, want_acc, pos, vel, acc);
    const Vec3& v = want_pos ? pos : want_vel ? vel : acc;
    const char* unit = want_pos ? "m" : want_vel ? "m/s" : "m/s^2";
    const std::string_view name15 = name.substr(0, 15);
    static constexpr char letters[] = {'x', 'y', 'z'};
    std::string& d = cx.ch.DESCRIPTION;
    for (int k = 0; k < 3; ++k) {
        cx.ch.VALUE = v(k);
        cx.ch.NAME.assign(q).append(1, '-').append(1, letters[k]);
        d.assign("Node state ").append(q).append(1, '-').append(1, letters[k]).append("  ");
        // The name is cut to 15 characters first, so the unsigned padding count cannot wrap below
        // zero; a name of 5 characters gets 10 blanks.
        d.append(name15).append(15 - name15.size(), ' ').append(" E:");
        d.append(iw(e, 4));
        d.append(" Zr:");
        d.append(platform::format_F(r, 7, 2));
        cx.ch.UNIT = unit;
        cx.put();
    }
}

}  // namespace

// Steps by one over records it does not handle. For its own sensors the cursor moves only through
// the puts of the writer, so a writer that put nothing would keep this loop on the same record
// forever.
void BODY_OUTPUT_CALC(core::output_mode mode, output_type& output, bool /*first_iteration*/) {
    Calc cx{mode, output, body_output_state().channel};
    while (cx.j <= output.NSENSOR()) {
        sensor_type& s = output.SENSOR[cx.j - 1];
        if (trimmed_view(s.WORDS[1]) != "body") {
            ++cx.j;
            continue;
        }
        // The range test guards the table access, so a record with no valid keyword number is
        // skipped.
        const KeywordInfo* k = s.KIND >= 1 && s.KIND <= static_cast<int>(std::size(keywords))
                                   ? &keywords[s.KIND - 1]
                                   : nullptr;
        if (!k) {
            ++cx.j;
            continue;
        }
        switch (k->kind) {
            case forcevec:
            case momentvec:
            case node_defl:
            case node_rot: vector_sensor(cx, k->kind, s); break;
            case pitchangle:
            case pitchspeed: pitch_sensor(cx, k->kind, s); break;
            case tmp_gen_speed: generator_speed(cx); break;
            case tower_reaction: reaction(cx); break;
            case node_state: state_sensor(cx, s); break;
        }
    }
}

}  // namespace ardvane::body
