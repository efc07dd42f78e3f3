#include "topology/mbdy_actions.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string_view>

#include "body/body.hpp"
#include "core/messages.hpp"
#include "topology/input_util.hpp"
#include "topology/mainbody.hpp"

namespace ardvane::topology {

namespace {

using body::body_type;
using core::action_type;

enum action_kind : int { NONE = 0, PRINTVAR, IGNORE, FORCE_EXT, MOMENT_EXT, FORCE_INT, MOMENT_INT };

action_kind kind_of(std::string_view word) {
    if (word == "printvar") return PRINTVAR;
    if (word == "ignore") return IGNORE;
    if (word == "force_ext") return FORCE_EXT;
    if (word == "moment_ext") return MOMENT_EXT;
    if (word == "force_int") return FORCE_INT;
    if (word == "moment_int") return MOMENT_INT;
    return NONE;
}

std::string rtrim(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

// Node numbers below 1 act at the body's frame origin, as node 1 does.
int node_number(double v) { return std::max(round_int(v), 1); }

// ---- A resolved entry -------------------------------------------------------------------------
struct mbdy_action_type {
    const action_type* entry = nullptr;
    action_kind kind = NONE;
    int component = 0;        // 0, 1, 2 for x, y, z
    double sign = 1.0;
    double factor = 1.0;      // moment_int
    bool resolved = false;    // every body and frame found
    body_type* B1 = nullptr;  // body and local node of node 1
    int node1 = 0;
    body_type* B2 = nullptr;  // internal kinds: body and local node of node 2
    int node2 = 0;
    int frame_code = 0;       // 0 global, 1 element axes at the node, 2 a main body's axes
    const Mat3* T = nullptr;  // frame_code 1: the element's axes in body coordinates
    const body_type* COO_B = nullptr;  // frame_code 2
};

struct MbdyActionState {
    std::deque<mbdy_action_type> entries;  // actions refer to them by number 10 (1-based)
};
MbdyActionState& action_state() {
    static MbdyActionState s;
    return s;
}

constexpr int CACHE_SLOT = 10;  // entry number holding the resolved entry's position

mbdy_action_type make_entry(const action_type& a) {
    mbdy_action_type c;
    c.entry = &a;
    c.kind = kind_of(a.WORDS[2]);
    c.component = round_int(std::abs(a.PARAMS[2])) - 1;
    c.sign = a.PARAMS[2] < 0.0 ? -1.0 : 1.0;
    c.factor = c.kind == MOMENT_INT && a.PARAMS[4] != 0.0 ? a.PARAMS[4] : 1.0;
    return c;
}

mbdy_action_type& entry_of(action_type& a) {
    auto& entries = action_state().entries;
    const double slot = a.PARAMS[CACHE_SLOT];
    if (slot >= 1.0 && slot <= static_cast<double>(entries.size())) {
        mbdy_action_type& c = entries[static_cast<std::size_t>(slot) - 1];
        if (c.entry == &a) return c;
    }
    entries.push_back(make_entry(a));
    a.PARAMS[CACHE_SLOT] = static_cast<double>(entries.size());
    return entries.back();
}

body_type* node_body(const std::string& name, double number, int& local) {
    body_type* b = GET_BODYNNODE_BY_MBDY_NAMENNODE(name, node_number(number), 0, local);
    if (!b) core::msg("*** ERROR *** In mbdy actions, main body ", name, " not found - error");
    return b;
}

// Finds the bodies of both nodes and the frame. False when a node is not found: then no load
// is applied. A frame main body without a body is reported and leaves the frame unresolved.
bool resolve(mbdy_action_type& c, const action_type& a) {
    const std::string name1 = rtrim(a.WORDS[3]);
    const std::string frame = rtrim(a.WORDS[4]);
    c.B1 = node_body(name1, a.PARAMS[1], c.node1);
    if (!c.B1) return false;
    if (c.kind == FORCE_INT || c.kind == MOMENT_INT) {
        c.B2 = node_body(rtrim(a.WORDS[5]), a.PARAMS[3], c.node2);
        if (!c.B2) return false;
    }
    c.COO_B = nullptr;
    c.T = nullptr;
    bool frame_found = true;
    if (frame == "global") {
        c.frame_code = 0;
    } else if (frame == "local") {
        // The element that ends at the node (element 1 at the main body's first node).
        c.frame_code = 1;
        int le = 0;
        const body_type* eb = GET_BODYNELEM_BY_MBDY_NAMENELEMNR(name1, std::max(node_number(a.PARAMS[1]) - 1, 1), le);
        if (eb) c.T = &eb->ELEM[static_cast<std::size_t>(le - 1)].AXES;
        frame_found = eb != nullptr;
    } else {
        c.frame_code = 2;
        int le = 0;
        c.COO_B = GET_BODYNELEM_BY_MBDY_NAMENELEMNR(frame, 1, le);
        if (!c.COO_B) core::msg("*** ERROR ***  finding mbdy ", frame, " in mainbody actions - error");
        frame_found = c.COO_B != nullptr;
    }
    c.resolved = frame_found;
    return true;
}

void apply(body_type& b, int node, bool moment, const Vec3& v) {
    if (moment)
        body::BODY_EXTERNAL_MOMENT(b, node, v);
    else
        body::BODY_EXTERNAL_FORCE(b, node, v);
}

// Checks the signed direction of a load line: its rounded size must be 1, 2 or 3.
bool direction_ok(double direction) {
    const int j = round_int(std::abs(direction));
    if (j >= 1 && j <= 3) return true;
    core::msg("*** ERROR *** In mbdy actions, direction ", direction,
              " is not 1, 2 or 3 (x, y, z; negative for the opposite direction)");
    return false;
}

}  // namespace

void reset_mbdy_action_state() { action_state() = MbdyActionState{}; }

void MBDY_ACTION_INPUT(const core::words_type& words, core::masterfile_type& mf, core::action_list_type& actions) {
    core::INC_ACTION_SENSOR(actions, 1);
    const int e = actions.count();  // 1-based position of the line's first entry
    auto entry = [&]() -> action_type& { return actions.SENSOR[static_cast<std::size_t>(e - 1)]; };
    entry().WORDS[1] = core::sensor_word(words, 1);
    const action_kind kind = kind_of(words.word[2]);
    int status = 0, status2 = 0;
    // A line that cannot be used keeps its entry with no kind: it takes its output position
    // and does nothing.
    switch (kind) {
        case PRINTVAR:
            entry().WORDS[2] = core::sensor_word(words, 2);
            return;
        case IGNORE: {
            core::GET_PARAMETERS(words, 3, 1, &entry().PARAMS[1], status);
            if (status == -1) return command_line_error(mf);
            const int n = round_int(entry().PARAMS[1]);
            if (n < 1) {
                core::msg("*** ERROR *** In mbdy actions, the ignore count ", entry().PARAMS[1], " is below 1");
                return command_line_error(mf);
            }
            core::INC_ACTION_SENSOR(actions, n - 1);
            for (int k = 0; k < n; ++k) actions.SENSOR[static_cast<std::size_t>(e - 1 + k)].WORDS[2] = "ignore";
            return;
        }
        case MOMENT_INT: {
            entry().PARAMS.fill(0.0);
            core::GET_PARAMETERS(words, 4, 2, &entry().PARAMS[1], status);
            const int k = std::min(words.word_count - 7, 2);
            if (k >= 1) core::GET_PARAMETERS(words, 8, k, &entry().PARAMS[3], status2);
            break;
        }
        case FORCE_INT:
            core::GET_PARAMETERS(words, 4, 2, &entry().PARAMS[1], status);
            core::GET_PARAMETERS(words, 8, 1, &entry().PARAMS[3], status2);
            break;
        case FORCE_EXT:
        case MOMENT_EXT:
            core::GET_PARAMETERS(words, 4, 2, &entry().PARAMS[1], status);
            break;
        case NONE:
            command_line_error(mf);
            core::message("Action sensor neglected");
            return;
    }
    if (status == -1 || status2 == -1) return command_line_error(mf);
    if (!direction_ok(entry().PARAMS[2])) return command_line_error(mf);
    for (int k : {2, 3}) entry().WORDS[static_cast<std::size_t>(k)] = core::sensor_word(words, k);
    entry().WORDS[4] = core::sensor_word(words, 6);
    if (kind == FORCE_INT || kind == MOMENT_INT) entry().WORDS[5] = core::sensor_word(words, 7);
}

void MBDY_ACTION_CALL(int index, core::action_list_type& actions, double value) {
    if (index < 1 || index > actions.count()) return;
    action_type& a = actions.SENSOR[static_cast<std::size_t>(index - 1)];
    mbdy_action_type& c = entry_of(a);
    switch (c.kind) {
        case NONE:
        case IGNORE:
            return;
        case PRINTVAR:
            core::stdout_msg(" local_test_var = ", value);
            return;
        default:
            break;
    }
    if (!c.resolved && !resolve(c, a)) return;
    Vec3 v = Vec3::Zero();
    v(c.component) = value * c.sign;
    switch (c.frame_code) {
        case 1:
            v = c.T ? Vec3(c.B1->AMAT * (*c.T * v)) : Vec3::Zero();
            break;
        case 2:
            v = c.COO_B ? Vec3(c.COO_B->AMAT * v) : Vec3::Zero();
            break;
        default:
            break;
    }
    v *= c.factor;
    const bool moment = c.kind == MOMENT_EXT || c.kind == MOMENT_INT;
    apply(*c.B1, c.node1, moment, v);
    if (c.B2) apply(*c.B2, c.node2, moment, -v);
}

}  // namespace ardvane::topology
