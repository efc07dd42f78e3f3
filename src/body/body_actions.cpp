/*
 * Turns `body` command lines into action records and later applies one controller value per record
 * to a body or a registry handle. BODY_ACTION_INPUT reserves a record, checks the line and only
 * then stores the keyword; BODY_ACTION_CALL finds that keyword again and branches on it. A record
 * left without a known keyword does nothing when called. The names and numbers travel between the
 * two functions in WORDS and PARAMS, both used from index 1.
 */
#include "body/body_actions.hpp"

#include <cmath>
#include <string>

#include "body/body.hpp"
#include "body/body_text.hpp"
#include "core/handles.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"

namespace ardvane::body {

namespace {

using core::action_list_type;
using core::action_type;

enum Kind { printvar, ignore, moment_int, force_int, moment_ext, force_ext, bearing_angle };

struct KeywordInfo {
    std::string_view word;
    Kind kind;
};
constexpr KeywordInfo keywords[] = {
    {"printvar", printvar},     {"ignore", ignore},       {"moment_int", moment_int},
    {"force_int", force_int},   {"moment_ext", moment_ext}, {"force_ext", force_ext},
    {"bearing_angle", bearing_angle},
};

const KeywordInfo* find_keyword(std::string_view word) { return body::find_keyword(keywords, word); }

using core::round_int;

void command_line_error(const core::masterfile_type& mf) {
    core::msg("*** ERROR ***  in command line ", mf.line_number, " Masterfile name: ",
              trimmed(mf.filename));
}

// The last number of a record remembers that an unresolved registry name has been reported.
constexpr int REPORTED = core::SENSOR_WORDS;

}  // namespace

// Failures end in two ways. An unknown keyword or an ignore count below 1 removes the record, so
// the next line takes its position; unreadable numbers or a bad load node or axis keep the record
// and its position.
void BODY_ACTION_INPUT(const core::words_type& words, core::masterfile_type& mf,
                       action_list_type& actions) {
    core::INC_ACTION_SENSOR(actions, 1);
    const int i = actions.count();
    actions.SENSOR[i - 1].WORDS[1] = core::sensor_word(words, 1);
    const KeywordInfo* k = find_keyword(words.word[2]);
    if (!k) {
        command_line_error(mf);
        core::message("*** ERROR *** Action sensor neglected");
        core::DECR_ACTION_SENSOR(actions, 1);
        return;
    }
    // p[0] is PARAMS[1]. For `body force_int a 3 2 b 5` the reads below give PARAMS[1] = 3,
    // PARAMS[2] = 2 and PARAMS[3] = 5.
    double* p = &actions.SENSOR[i - 1].PARAMS[1];
    int status = 0;
    const bool internal = k->kind == force_int || k->kind == moment_int;
    const bool load = internal || k->kind == force_ext || k->kind == moment_ext;
    if (k->kind == ignore) core::GET_PARAMETERS(words, 3, 1, p, status);
    if (load) core::GET_PARAMETERS(words, 4, 2, p, status);
    // Skipped after a failed first read, so that failure stays in status.
    if (internal && status == 0) core::GET_PARAMETERS(words, 7, 1, p + 2, status);
    // A line that cannot be read keeps its position as an action that does nothing.
    if (status != 0) return;
    if (k->kind == ignore) {
        const int n = round_int(p[0]);
        if (n < 1) {
            command_line_error(mf);
            core::msg("*** ERROR *** Number of ignored actions ", n, " below 1: action neglected");
            core::DECR_ACTION_SENSOR(actions, 1);
            return;
        }
        // One record exists already, hence n - 1 more: n = 3 at i = 5 fills positions 5, 6 and 7,
        // and each gets the keyword.
        core::INC_ACTION_SENSOR(actions, n - 1);
        for (int r = i; r < i + n; ++r) actions.SENSOR[r - 1].WORDS[2] = core::sensor_word(words, 2);
        return;
    }
    if (load) {
        const int node = round_int(p[0]), axis = round_int(p[1]);
        // An external load has no second node; 1 lets it pass the shared check below.
        const int node2 = internal ? round_int(p[2]) : 1;
        if (axis < 1 || axis > 3 || node < 1 || node2 < 1) {
            // Kept as an action that does nothing, so later actions keep their outputs.
            command_line_error(mf);
            core::msg("*** ERROR *** Body action ", k->word, " with node ", node,
                      internal ? core::cat(" and ", node2) : std::string(), " and axis ", axis,
                      ": nodes from 1, axis 1, 2 or 3 - action does nothing");
            return;
        }
    }
    action_type& rec = actions.SENSOR[i - 1];
    // Storing the keyword is what makes the record active, so it comes after the checks.
    rec.WORDS[2] = core::sensor_word(words, 2);
    if (k->kind != printvar) rec.WORDS[3] = core::sensor_word(words, 3);
    if (internal) rec.WORDS[4] = core::sensor_word(words, 6);
}

namespace {

// The body named `name` and the node of a load; null when either cannot take the load.
body_type* load_target(const std::string& name, int node) {
    body_type* b = BODY_GET_FROM_NAME(name);
    if (!b) {
        core::message("*** ERROR *** In body actions, body " + trimmed(name) + " not found - error");
        return nullptr;
    }
    // A body of NELEM elements has NELEM + 1 nodes: with 10 elements, node 11 is the last one
    // accepted. The input step tests only the lower limit.
    if (node < 1 || node > b->NELEM + 1) {
        core::message("*** ERROR ***  in external force, node number too high");
        return nullptr;
    }
    return b;
}

// The caller has already scaled v and set its sign, so forces and moments share one path.
void apply(body_type& b, int node, const Vec3& v, bool force) {
    if (force)
        BODY_EXTERNAL_FORCE(b, node, v);
    else
        BODY_EXTERNAL_MOMENT(b, node, v);
}

}  // namespace

void BODY_ACTION_CALL(int k, action_list_type& actions, double value) {
    if (k < 1 || k > actions.count()) return;
    action_type& rec = actions.SENSOR[k - 1];
    const KeywordInfo* kw = find_keyword(rec.WORDS[2]);
    if (!kw) return;
    switch (kw->kind) {
        case printvar: core::stdout_msg("local_test_var = ", value); return;
        case ignore: return;
        case force_ext:
        case moment_ext:
        case force_int:
        case moment_int: {
            const bool force = kw->kind == force_ext || kw->kind == force_int;
            const bool internal = kw->kind == force_int || kw->kind == moment_int;
            const int node = round_int(rec.PARAMS[1]), axis = round_int(rec.PARAMS[2]);
            // Keeps col(axis - 1) within the three columns; axis 2 selects column 1.
            if (axis < 1 || axis > 3) return;
            body_type* b1 = load_target(rec.WORDS[3], node);
            if (!internal) {
                if (b1) apply(*b1, node, value * b1->AMAT.col(axis - 1), force);
                return;
            }
            // Both ends are resolved before either load is applied: half a pair would be a
            // net external load.
            const int node2 = round_int(rec.PARAMS[3]);
            body_type* b2 = load_target(rec.WORDS[4], node2);
            if (!b1 || !b2) return;
            // Both ends use the axis of the first body, even if the second is oriented
            // differently; v and -v therefore cancel exactly.
            const Vec3 v = value * b1->AMAT.col(axis - 1);
            apply(*b1, node, v, force);
            apply(*b2, node2, -v, force);
            return;
        }
        case bearing_angle: {
            const core::handle_type* h = core::HANDLE_GET_BY_NAME(rec.WORDS[3]);
            // The handle is looked up at each call, so one registered later still takes effect. A
            // handle without a variable counts as not found.
            if (h && h->var) {
                *h->var = value;
            } else if (rec.PARAMS[REPORTED] == 0.0) {
                // The flag lives in the record itself, so each record reports its missing name
                // once.
                rec.PARAMS[REPORTED] = 1.0;
                core::message("*** ERROR *** In body actions, handle " + trimmed(rec.WORDS[3]) +
                              " not found - error");
            }
            return;
        }
    }
}

}  // namespace ardvane::body
