/*
 * Turns `mbdy` output lines into force, moment, motion and rotation channels of main-body
 * elements. MBDY_OUTPUT_DEF parses a line into one record per channel, with the words, parameters
 * and KIND on the first. At output time MBDY_OUTPUT_CALC walks the records, line_of finds or makes
 * the cached entry of a line, and evaluate fills in its values after resolve has found body,
 * element and frame. The cache keeps pointers to records, bodies and elements, so it has to be
 * emptied with reset_mbdy_sensor_state before another structure is used.
 */
#include "topology/mbdy_sensors.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <string_view>
#include <vector>

#include "body/body.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "core/rotations.hpp"
#include "platform/fortran_format.hpp"
#include "topology/c2def.hpp"
#include "topology/input_util.hpp"
#include "topology/mainbody.hpp"

namespace ardvane::topology {

namespace {

using body::body_type;
using core::channel_type;
using core::output_type;
using core::sensor_type;

// Kinds of a line, kept in the KIND of its first record (0: no sensor).
enum mbdy_kind : int { FORCEVEC = 1, MOMENTVEC, STATE, STATE_AT, STATE_AT2, STATE_ROT };
enum state_kind : int { POS = 1, VEL, ACC, ACG };
// The order carries meaning: rot_words is indexed by code - 1, and make_texts gives the kinds up
// to EULERP the unit "-".
enum rot_kind : int { AXISANGLE = 1, EULERP, EULERANG_XYZ, EULERANG_YXZ, PROJ_ANG, OMEGA, OMEGADOT };

struct kind_word {
    std::string_view word;
    int code;
};
constexpr kind_word kinds[] = {{"forcevec", FORCEVEC}, {"momentvec", MOMENTVEC}, {"state", STATE},
                               {"state_rot", STATE_ROT}, {"state_at", STATE_AT}, {"state_at2", STATE_AT2}};
// Compared with the first three characters of the input word, so "position" is read as pos.
constexpr kind_word state_words[] = {{"pos", POS}, {"vel", VEL}, {"acc", ACC}, {"acg", ACG}};
struct rot_word {
    std::string_view word;
    int code;
    int channels;
    int frame_chars;  // characters of the frame word in the channel name
};
// The row at index i must hold code i + 1, because make_texts reads rot_words[c.rot - 1] without a
// search. The channel count here also sets how many records the line takes.
constexpr rot_word rot_words[] = {{"axisangle", AXISANGLE, 4, 11},   {"eulerp", EULERP, 4, 12},
                                  {"eulerang_xyz", EULERANG_XYZ, 3, 9}, {"eulerang_yxz", EULERANG_YXZ, 3, 9},
                                  {"proj_ang", PROJ_ANG, 3, 9},       {"omega", OMEGA, 3, 10},
                                  {"omegadot", OMEGADOT, 3, 10}};

template <class T, std::size_t N>
const T* find_word(const T (&table)[N], std::string_view word) {
    for (const T& t : table)
        if (t.word == word) return &t;
    return nullptr;
}

// Blanks at the end would defeat the whole-word comparisons with the tables and with "global" and
// "local". A word of blanks alone becomes empty.
std::string rtrim(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

// ---- A resolved line ------------------------------------------------------------------------
// Everything about one sensor line that does not change during the run: its words as codes,
// the body and element it reads, its frame and its channel texts.
struct mbdy_sensor_type {
    // Serves as the identity of the line: line_of compares this address, so a record that has
    // moved in memory gets a new entry.
    const sensor_type* record = nullptr;  // the line's first record
    int kind = 0;
    int n = 3;            // channels
    int state = 0;        // state_kind of the point-state kinds
    int rot = 0;          // rot_kind of state_rot
    std::string name;     // main body
    std::string frame;    // frame word
    int element = 0;      // element along the main body
    int node = 0;         // forcevec/momentvec: 1 first node, otherwise the second
    // -1 when the node number was given as negative; it turns the sign of the three components.
    double sign = 1.0;
    double zeta = 0.0;    // relative position along the element

    // Found at the first output time (again at every output time until found).
    bool resolved = false;
    body_type* B = nullptr;                       // body holding the element
    // Points into B->ELEM and is not looked up again once `resolved` is set, so the element
    // storage must stay in place from then on.
    const beam::beam_element_type* elem = nullptr;
    int frame_code = 0;                           // 0 global, 1 element axes, 2 a main body's
    const body_type* COO_B = nullptr;             // body giving the frame (frame_code 2)
    double xy[2] = {0.0, 0.0};                    // offsets from the element axis, element axes

    std::array<channel_type, 4> ch;     // texts made once, values at every output time
    std::array<channel_type, 4> empty;  // the line's channels when it yields no values
};

struct MbdySensorState {
    // Adding at the end of a deque leaves references to its other elements valid, so an entry
    // returned by line_of stays usable while further lines are added.
    std::deque<mbdy_sensor_type> lines;  // sensor records refer to them by ISTATE (1-based)
};
MbdySensorState& sensor_state() {
    static MbdySensorState s;
    return s;
}

std::string I3(long long v) { return platform::format_I(v, 3); }

// Channel texts of a line, from the words of its first record and the labels of its records.
void make_texts(mbdy_sensor_type& c, const sensor_type* records) {
    static constexpr std::string_view force_comp[] = {"Fx", "Fy", "Fz"};
    static constexpr std::string_view moment_comp[] = {"Mx", "My", "Mz"};
    static constexpr std::string_view xyz_comp[] = {"x ", "y ", "z "};
    const std::string& frame = c.frame;
    for (int j = 0; j < c.n; ++j) {
        channel_type& ch = c.ch[static_cast<std::size_t>(j)];
        const std::string& label = records[j].LABEL;
        switch (c.kind) {
            case FORCEVEC:
            case MOMENTVEC: {
                const bool force = c.kind == FORCEVEC;
                const std::string comp(force ? force_comp[j] : moment_comp[j]);
                // The element's first node has the element's own number and its second node the
                // next one: element 5 with node 2 gives 5 + 2 - 1 = 6.
                ch.DESCRIPTION = (force ? "Force  " : "Moment") + comp + " Mbdy:" + c.name + " nodenr: " +
                                 I3(static_cast<long long>(c.element) + c.node - 1) + " coo: " + frame + " " + label;
                ch.NAME = comp + " coo: " + frame.substr(0, 20);
                ch.UNIT = force ? "kN" : "kNm";
                break;
            }
            case STATE:
            case STATE_AT:
            case STATE_AT2: {
                const std::string sw = records[0].WORDS[3].substr(0, 3);
                const std::string comp(xyz_comp[j]);
                ch.DESCRIPTION = "State " + sw + " " + comp + " Mbdy:" + c.name + " E-nr: " + I3(c.element) +
                                 " Z-rel:" + platform::format_F(c.zeta, 4, 2) + " coo: " + frame + " " + label;
                // The frame word is cut in the channel name only; the description above keeps it
                // whole.
                ch.NAME = "State " + sw + " " + comp + " coo: " + frame.substr(0, 12);
                ch.UNIT = c.state == POS ? "m" : c.state == VEL ? "m/s" : "m/s^2";
                break;
            }
            default: {
                const rot_word& rw = rot_words[c.rot - 1];
                static constexpr std::string_view eulerp_comp[] = {"r0", "r1", "r2", "r3"};
                static constexpr std::string_view axis_comp[] = {"an", "r1", "r2", "r3"};
                static constexpr std::string_view angle_comp[] = {"tx", "ty", "tz"};
                const std::string comp(c.rot == EULERP ? eulerp_comp[j] : c.rot == AXISANGLE ? axis_comp[j]
                                                                                             : angle_comp[j]);
                ch.DESCRIPTION = "State_rot " + std::string(rw.word) + " " + comp + " Mbdy:" + c.name + " E-nr: " +
                                 I3(c.element) + " Z-rel:" + platform::format_F(c.zeta, 4, 2) + " coo: " + frame +
                                 " " + label;
                ch.NAME = std::string(rw.word) + " " + comp + " coo: " +
                          frame.substr(0, static_cast<std::size_t>(rw.frame_chars));
                ch.UNIT = c.rot <= EULERP ? "-" : c.rot == OMEGA ? "rad/s" : c.rot == OMEGADOT ? "rad/s^2" : "deg";
                break;
            }
        }
        ch.DESCRIPTION = rtrim(ch.DESCRIPTION);
        // The empty set is made along with the real one, so a line that yields no values still
        // fills its channel positions with zeros and a recognisable text.
        channel_type& e = c.empty[static_cast<std::size_t>(j)];
        e.DESCRIPTION = " Empty";
        e.NAME = " Empty";
        e.UNIT = c.kind == FORCEVEC || c.kind == MOMENTVEC ? "-" : " -";
        e.VALUE = 0.0;
    }
}

mbdy_sensor_type make_line(const sensor_type* records) {
    const sensor_type& s = records[0];
    mbdy_sensor_type c;
    c.record = &s;
    c.kind = s.KIND;
    // The word positions used below must match those MBDY_OUTPUT_DEF stores. Force and moment
    // lines keep main body and frame in WORDS[3] and WORDS[4]; the other kinds have their state
    // word in WORDS[3], which moves both up by one.
    c.element = trunc_int(s.PARAMS[1]);
    if (c.kind == FORCEVEC || c.kind == MOMENTVEC) {
        c.name = rtrim(s.WORDS[3]);
        c.frame = rtrim(s.WORDS[4]);
        c.node = trunc_int(std::abs(s.PARAMS[2]));
        // Node -2 means node 2 with the opposite sign: `node` becomes 2 and `sign` -1.
        c.sign = s.PARAMS[2] < 0.0 ? -1.0 : 1.0;
    } else {
        c.name = rtrim(s.WORDS[4]);
        c.frame = rtrim(s.WORDS[5]);
        c.zeta = s.PARAMS[2];
        if (c.kind == STATE_ROT) {
            const rot_word* rw = find_word(rot_words, rtrim(s.WORDS[3]));
            c.rot = rw ? rw->code : OMEGA;  // checked when the line was read
            c.n = rw ? rw->channels : 3;
        } else {
            const kind_word* sw = find_word(state_words, std::string_view(s.WORDS[3]).substr(0, 3));
            c.state = sw ? sw->code : POS;  // checked when the line was read
            // For state_at2 these are only the values as read; centre_line_offsets replaces them
            // with offsets from the element axis when the line is resolved.
            c.xy[0] = s.PARAMS[3];
            c.xy[1] = s.PARAMS[4];
        }
    }
    make_texts(c, records);
    return c;
}

// The body of element 1 of the main body named `frame` (an unknown name stops the run).
const body_type* frame_body(const std::string& frame, const char* where) {
    int le = 0;
    const body_type* b = GET_BODYNELEM_BY_MBDY_NAMENELEMNR(frame, 1, le);
    if (!b) core::msg("*** ERROR ***  finding mbdy ", frame, " in mainbody ", where, " - error");
    return b;
}

// Offsets across the element, element axes, of a point given in the frame of the centre
// line: the centre-line point c and section frame C at the element's place, the point
// c + C (x, y, 0) relative to the element axis at zeta.
void centre_line_offsets(mbdy_sensor_type& c, const sensor_type& s, int local_element) {
    mainbody_type& mbdi = GET_MAIN_BODY_INPUT_BY_NAME(c.name);
    const std::size_t k = static_cast<std::size_t>(c.element);
    // Both ends of the element, RR[k-1] and RR[k], are needed. Without them or without a centre
    // line the offsets stay as make_line set them.
    if (!mbdi.C2DEF_INPUT || mbdi.RR.size() < k + 1) return;
    // Linear between the element's end nodes: with curve positions 10 and 12 and zeta 0.25, f is
    // 10.5.
    const double f = mbdi.RR[k - 1] + c.zeta * (mbdi.RR[k] - mbdi.RR[k - 1]);
    Vec3 cpos;
    Mat3 C;
    GET_BODY_POSNORIENTATION(*mbdi.C2DEF_INPUT, f, cpos, C);
    // Element points are relative to the body's origin: the end of the previous body's last
    // element, in main-body coordinates (the first body's origin is the main body's).
    Vec3 origin = Vec3::Zero();
    const auto& bodies = body::body_state().BODIES;
    // Adds up the end points of the bodies ahead of c.B. The vectors are summed without rotation,
    // so the bodies' coordinates are taken as parallel to those of the main body.
    for (int nr : mbdi.BODY_NR_VEC) {
        if (nr < 1 || nr > static_cast<int>(bodies.size())) break;
        const body_type* b = bodies[static_cast<std::size_t>(nr - 1)];
        if (b == c.B) break;
        if (b->NELEM > 0) origin += b->ELEM.back().POS1 + b->ELEM.back().CHORD;
    }
    const beam::beam_element_type& e = c.B->ELEM[static_cast<std::size_t>(local_element - 1)];
    // d runs from the centre-line point to the element-axis point. The wanted vector is C xc - d,
    // turned into element axes by AXES transposed; the product below is the same with C taken
    // outside. If all axes coincide, d = (0.1, 0, 0) and xc = (0.5, 0, 0) give an x offset of 0.4.
    // The component along the element is dropped.
    const Vec3 d = origin + e.POS1 + c.zeta * e.CHORD - cpos;
    const Vec3 xc(s.PARAMS[3], s.PARAMS[4], 0.0);
    const Vec3 xe = (e.AXES.transpose() * C) * (xc - C.transpose() * d);
    c.xy[0] = xe(0);
    c.xy[1] = xe(1);
}

// Finds body, element and frame; false (after the lookups' messages) when the line yields
// no values at this output time.
bool resolve(mbdy_sensor_type& c, const sensor_type& s) {
    c.frame_code = 0;
    c.COO_B = nullptr;
    int le = 0;
    c.B = GET_BODYNELEM_BY_MBDY_NAMENELEMNR(c.name, c.element, le);
    const bool point = c.kind != FORCEVEC && c.kind != MOMENTVEC;
    // A point must lie on the element, so zeta outside 0 to 1 yields no values. Force and moment
    // lines have no zeta and skip that test.
    if (!c.B || (point && (c.zeta < 0.0 || c.zeta > 1.0)) || le < 1 || le > c.B->NELEM) return false;
    c.elem = &c.B->ELEM[static_cast<std::size_t>(le - 1)];
    // Has to follow the body search, since it reads c.B. It starts from the record's parameters
    // and not from c.xy, so running it again at a later output time gives the same offsets.
    if (c.kind == STATE_AT2) centre_line_offsets(c, s, le);
    bool frame_found = true;
    if (c.frame == "global") {
        c.frame_code = 0;
    } else if (c.frame == "local" && !point) {
        c.frame_code = 1;
    } else {
        // Any other word is taken as a main-body name. For point and rotation lines this includes
        // "local", which has a meaning of its own only for forces and moments.
        c.frame_code = 2;
        c.COO_B = frame_body(c.frame, "output");
        frame_found = c.COO_B != nullptr;
    }
    // A missing frame still returns true: evaluate then writes zeros under the normal channel
    // texts, and the search is repeated at the next output time. A missing body or element returns
    // false and leads to the empty channels.
    c.resolved = frame_found;
    return true;
}

mbdy_sensor_type& line_of(sensor_type* records) {
    auto& lines = sensor_state().lines;
    sensor_type& s = records[0];
    // The number alone is not enough, because after a reset it may point at another line's entry.
    // The address check catches that, and the range check covers 0 and numbers beyond the list.
    if (s.ISTATE >= 1 && s.ISTATE <= static_cast<int>(lines.size()) &&
        lines[static_cast<std::size_t>(s.ISTATE - 1)].record == &s)
        return lines[static_cast<std::size_t>(s.ISTATE - 1)];
    lines.push_back(make_line(records));
    // Taken after the push, so the first entry gets number 1 and 0 can stand for no entry.
    s.ISTATE = static_cast<int>(lines.size());
    return lines.back();
}

// Values of a resolved line into its channels; false when it yields none.
bool evaluate(mbdy_sensor_type& c, const sensor_type& s) {
    if (!c.resolved && !resolve(c, s)) return false;
    const body_type& B = *c.B;
    const beam::beam_element_type& e = *c.elem;
    const bool no_frame = c.frame_code == 2 && !c.COO_B;  // reported by resolve, values zero
    switch (c.kind) {
        case FORCEVEC:
        case MOMENTVEC: {
            Vec3 F;
            if (c.kind == FORCEVEC)
                body::BODY_GET_NODE_FORCES(B, e, c.node, 2, F);
            else
                body::BODY_GET_NODE_MOMENTS(B, e, c.node, 2, F);
            // Two steps: AMAT transposed takes the global vector to body coordinates, then AXES
            // transposed takes it to the element's axes. The order cannot be swapped.
            if (c.frame_code == 1) F = e.AXES.transpose() * (B.AMAT.transpose() * F);
            if (c.frame_code == 2) F = no_frame ? Vec3::Zero() : Vec3(c.COO_B->AMAT.transpose() * F);
            // Division by 1000 matches the kN and kNm of the texts: 2500 with sign -1 is written
            // as -2.5.
            for (int j = 0; j < 3; ++j) c.ch[static_cast<std::size_t>(j)].VALUE = c.sign * F(j) / 1000.0;
            return true;
        }
        case STATE:
        case STATE_AT:
        case STATE_AT2: {
            Vec3 pos, vel, acc;
            // Zeta becomes a distance along the element: length 4 and zeta 0.25 give 1. The three
            // flags ask for one quantity, and the selection below must pick that same one, since
            // the others were not requested.
            body::BODY_GET_STATE(B, e, e.LENGTH * c.zeta, c.xy, c.state == POS, c.state == VEL,
                                 c.state == ACC || c.state == ACG, pos, vel, acc);
            Vec3 v = c.state == POS ? pos : c.state == VEL ? vel : acc;
            // Done while the vector is still in global axes; after the rotation below, component 2
            // would no longer be the global z direction.
            if (c.state == ACG) v(2) -= B.GRAVITY;
            if (c.frame_code == 2) {
                if (no_frame) {
                    v.setZero();
                } else {
                    // Only a position depends on where the frame's origin is. Velocity and
                    // acceleration are merely turned into the frame's axes; the motion of the
                    // frame itself is not subtracted.
                    if (c.state == POS) v -= c.COO_B->R();
                    v = c.COO_B->AMAT.transpose() * v;
                }
            }
            for (int j = 0; j < 3; ++j) c.ch[static_cast<std::size_t>(j)].VALUE = v(j);
            return true;
        }
        default: {
            const double z = e.LENGTH * c.zeta;
            // Identity stands for the global frame and also for a frame not found, where the
            // results are replaced by zeros at the end.
            const Mat3 COO_TM = c.frame_code == 2 && c.COO_B ? c.COO_B->AMAT : Mat3::Identity();
            std::array<double, 4> VECTOR1{};
            if (c.rot == OMEGA || c.rot == OMEGADOT) {
                Vec4 euler;
                Vec3 omega, alpha;
                body::BODY_GET_STATE_ROT(B, e, z, c.rot == OMEGA, c.rot == OMEGADOT, euler, omega, alpha);
                const Vec3 v = COO_TM.transpose() * (c.rot == OMEGA ? omega : alpha);
                for (int j = 0; j < 3; ++j) VECTOR1[static_cast<std::size_t>(j)] = v(j);
            } else {
                Mat3 R;
                body::BODY_GET_STATE_ROT2(B, e, z, R);
                // Orientation of the element relative to the chosen frame; all the angle formulas
                // below read their entries from M.
                const Mat3 M = COO_TM.transpose() * R;
                const double r2d = core::global_vars().RAD2DEG;
                // Rounding can push an entry of M slightly beyond 1 or -1, where asin would return
                // NaN.
                auto asin_clamped = [](double x) { return std::asin(std::clamp(x, -1.0, 1.0)); };
                switch (c.rot) {
                    case EULERP:
                    case AXISANGLE: {
                        Vec4 ep = core::AMAT2EULER(M);
                        if (c.rot == EULERP) {
                            for (int j = 0; j < 4; ++j) VECTOR1[static_cast<std::size_t>(j)] = ep(j);
                        } else {
                            const Vec4 aa = core::EP2EAA(ep);  // (ux, uy, uz, angle)
                            // The angle moves from last to first place, to agree with the channel
                            // order an, r1, r2, r3.
                            VECTOR1 = {aa(3), aa(0), aa(1), aa(2)};
                        }
                        break;
                    }
                    case EULERANG_XYZ:
                        // These entries belong to M = Rx Ry Rz, where M(0,2) is sin(ty). With ty
                        // near 90 or -90 degrees both arguments of each atan2 approach zero, and
                        // tx and tz can no longer be told apart.
                        VECTOR1 = {std::atan2(-M(1, 2), M(2, 2)) * r2d, asin_clamped(M(0, 2)) * r2d,
                                   std::atan2(-M(0, 1), M(0, 0)) * r2d, 0.0};
                        break;
                    case EULERANG_YXZ:
                        // Here M = Ry Rx Rz, so M(1,2) is -sin(tx) and the middle angle is tx. The
                        // results are still stored as tx, ty, tz.
                        VECTOR1 = {asin_clamped(-M(1, 2)) * r2d, std::atan2(M(0, 2), M(2, 2)) * r2d,
                                   std::atan2(M(1, 0), M(1, 1)) * r2d, 0.0};
                        break;
                    default:  // PROJ_ANG
                        // Each angle uses two entries of one row, independently of the other two.
                        // A turn of 30 degrees about x has M(2,1) = 0.5 and M(2,2) = 0.866, which
                        // gives tx = 30 and zero for ty and tz.
                        VECTOR1 = {std::atan2(M(2, 1), M(2, 2)) * r2d, std::atan2(M(0, 2), M(0, 0)) * r2d,
                                   std::atan2(M(1, 0), M(1, 1)) * r2d, 0.0};
                        break;
                }
            }
            for (int j = 0; j < c.n; ++j)
                c.ch[static_cast<std::size_t>(j)].VALUE = no_frame ? 0.0 : VECTOR1[static_cast<std::size_t>(j)];
            return true;
        }
    }
}

}  // namespace

// The ISTATE numbers in the records are left as they are; line_of finds that they no longer fit
// and makes new entries.
void reset_mbdy_sensor_state() { sensor_state() = MbdySensorState{}; }

void MBDY_OUTPUT_DEF(const core::words_type& words, core::masterfile_type& mf, output_type& output) {
    core::INC_OUTPUT_SENSOR(output, 1);
    const int b = output.NSENSOR();  // 1-based position of the line's first record
    // Fetched by position at each use, because enlarging the list may move its records and leave a
    // stored reference dangling.
    auto first = [&]() -> sensor_type& { return output.SENSOR[static_cast<std::size_t>(b - 1)]; };
    first().WORDS[1] = core::sensor_word(words, 1);
    int made = 1;  // records of this line in the list
    // A refused line takes all its records back, so later channels keep their numbers.
    auto neglect = [&] {
        // `made` is 1 until add_channels has run and the full channel count afterwards, so a
        // refusal at either stage removes just this line's records from the end of the list.
        command_line_error(mf);
        core::message("Output sensor neglected");
        core::DECR_OUTPUT_SENSOR(output, made);
    };
    const kind_word* kind = find_word(kinds, words.word[2]);
    if (!kind) return neglect();

    int status = 0, status2 = 0, only_status = 0;
    int n = 3;
    std::vector<int> only;
    auto add_channels = [&](int channels) {
        n = channels;
        // The first record exists already, so a line of 4 channels adds 3. `only` must have its
        // full length before GET_ONLY_EXCLUDE marks the channels in it.
        core::INC_OUTPUT_SENSOR(output, n - 1);
        made = n;
        only.assign(static_cast<std::size_t>(n), 0);
        core::GET_ONLY_EXCLUDE(words, only, only_status);
    };
    switch (kind->code) {
        case FORCEVEC:
        case MOMENTVEC:
            // Words 4 and 5 are the element and node numbers and word 6 is the frame. In the state
            // lines the extra state word moves the numbers to 5 and 6 and the frame to 7.
            core::GET_PARAMETERS(words, 4, 2, &first().PARAMS[1], status);
            add_channels(3);
            if (status == -1 || only_status == -1) return neglect();
            for (int k : {2, 3}) first().WORDS[static_cast<std::size_t>(k)] = core::sensor_word(words, k);
            first().WORDS[4] = core::sensor_word(words, 6);
            break;
        case STATE:
        case STATE_AT:
        case STATE_AT2: {
            core::GET_PARAMETERS(words, 5, 2, &first().PARAMS[1], status);
            // The two offsets follow the frame word, as words 8 and 9.
            if (kind->code != STATE) core::GET_PARAMETERS(words, 8, 2, &first().PARAMS[3], status2);
            add_channels(3);
            if (status == -1 || status2 == -1 || only_status == -1) return neglect();
            if (!find_word(state_words, std::string_view(words.word[3]).substr(0, 3))) {
                core::msg("*** ERROR *** In mbdy output - state name not understood: ", words.word[3]);
                return neglect();
            }
            for (int k : {2, 3, 4}) first().WORDS[static_cast<std::size_t>(k)] = core::sensor_word(words, k);
            first().WORDS[5] = core::sensor_word(words, 7);
            break;
        }
        default: {  // STATE_ROT
            core::GET_PARAMETERS(words, 5, 2, &first().PARAMS[1], status);
            const rot_word* rw = find_word(rot_words, words.word[3]);
            if (!rw) {
                core::message("*** ERROR *** In mbdy output - state_rot state name not understood");
                return neglect();
            }
            // The number of channels depends on the state word, so records are added only once
            // that word is known.
            add_channels(rw->channels);
            if (status == -1 || only_status == -1) return neglect();
            for (int k : {2, 3, 4}) first().WORDS[static_cast<std::size_t>(k)] = core::sensor_word(words, k);
            first().WORDS[5] = core::sensor_word(words, 7);
            break;
        }
    }
    // Set on the first record alone, after all checks have passed. MBDY_OUTPUT_CALC relies on it
    // to recognise where a line starts.
    first().KIND = kind->code;
    const std::string label = core::GET_LABEL(words);
    for (int k = 0; k < n; ++k) {
        sensor_type& s = output.SENSOR[static_cast<std::size_t>(b - 1 + k)];
        s.LABEL = label;
        // An excluded channel keeps its record and its number; it is only not written.
        s.ONLY_EXCL = only[static_cast<std::size_t>(k)] == -1;
    }
}

void MBDY_OUTPUT_CALC(core::output_mode mode, output_type& output, bool /*first_iteration*/) {
    const int count = output.NSENSOR();
    // The loop has no fixed step: a foreign record or one without a kind advances by one, an
    // `mbdy` line by all its channels.
    for (int i = 1; i <= count;) {
        sensor_type& s = output.SENSOR[static_cast<std::size_t>(i - 1)];
        if (s.WORDS[1] != "mbdy" || s.KIND == 0) {
            ++i;
            continue;
        }
        mbdy_sensor_type& c = line_of(&s);
        // Keeps the access inside the list: with 10 records and a 3-channel line starting at 9, n
        // is 10 - 9 + 1 = 2.
        const int n = std::min(c.n, count - i + 1);
        // Evaluated once per line, before the channels are written, even if some of them are
        // excluded.
        const auto& channels = evaluate(c, s) ? c.ch : c.empty;
        for (int j = 0; j < n; ++j)
            if (!output.SENSOR[static_cast<std::size_t>(i - 1 + j)].ONLY_EXCL)
                core::PUT_OUTPUT(i + j, channels[static_cast<std::size_t>(j)], mode, output);
        i += n;
    }
}

}  // namespace ardvane::topology
