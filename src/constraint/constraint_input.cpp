/*
 * Reads the constraint block of the input into one record per joint, then turns those records into
 * numbered constraints and pitch sensors of the structure. Reading and creation are separate
 * passes: a sub-block reader fills its record and marks it `incomplete` when something mandatory
 * is absent or a number is unreadable, and the matching creator stops the run on such a record.
 * Creation looks up bodies by main-body name and node, so the bodies have to exist by then. Joints
 * are composed of a few elementary constraint types, and the bearing handles can be exported only
 * after creation has stored their constraint numbers.
 */
#include "constraint/constraint_input.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "body/body.hpp"
#include "body/body_output.hpp"
#include "body/mainbody_lookup.hpp"
#include "constraint/constraint.hpp"
#include "constraint/structure.hpp"
#include "core/handles.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"

namespace ardvane::constraint {

namespace {

// What a keyword handler of a kind sub-block made of its line.
enum class line_status { done, unknown, bad_number };

// Reads the lines of one kind sub-block up to its own end, handing every command line to
// `keyword`. A number that cannot be read ends the record: the error is reported and the
// rest of the sub-block is passed over up to its end, so that end never closes the
// constraint block. Returns true when the end was reached without such an error.
template <class F>
bool read_kind_block(core::masterfile_type*& mf, std::string_view kind, F&& keyword) {
    // Three outcomes for a command line: a handled one is silent, an unknown keyword is reported
    // but reading goes on, so the record can still end up complete, and a bad number gives up the
    // record. Blank lines and lines starting with `;` never reach the handler.
    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, kind);
        const std::string& w1 = w.word[1];
        if (w1.empty()) continue;
        if (w1 == "end") return true;
        if (w1 == ";") {
            command_line_ignored(*mf);
            continue;
        }
        switch (keyword(w)) {
            case line_status::done:
                break;
            case line_status::unknown:
                command_line_error(*mf);
                break;
            case line_status::bad_number:
                command_line_error(*mf);
                core::skip_block(mf, kind);
                return false;
        }
    }
}

// A real truncated toward zero to an int; values beyond the int range are kept beyond any
// node count (and refused there).
int truncate_to_int(double v) {
    // NaN becomes 0, which the node lookup refuses and a dof test treats as not locked. Otherwise
    // 2.7 gives 2, -0.5 gives 0 and 3e9 gives 2000000000. The bounds are tested before the cast
    // because converting a double outside the int range is undefined behaviour.
    if (std::isnan(v)) return 0;
    if (v >= 2.0e9) return 2000000000;
    if (v <= -2.0e9) return -2000000000;
    return static_cast<int>(std::trunc(v));
}

// One real from word k. False (after GET_PARAMETERS' messages) when it cannot be read.
bool read_real(const core::words_type& w, int k, double& v) {
    int status = 0;
    core::GET_PARAMETERS(w, k, 1, &v, status);
    return status == 0;
}

// Word 2 (main-body name) and word 3 (node number or `last`) of a main-body line.
bool read_body_node(const core::words_type& w, std::string& name, int& node) {
    // The name is stored even when the node then fails to read; this does no harm, because the
    // callers answer false with `bad_number`, which makes the record incomplete. `last` is
    // replaced by the node count here, so the record holds a plain number and creation needs no
    // special case for it.
    name = w.word[2];
    if (w.word[3] == "last") {
        node = body::MAINBODY_NODE_COUNT(name);
        return true;
    }
    double v = 0.0;
    if (!read_real(w, 3, v)) return false;
    node = truncate_to_int(v);
    return true;
}

// Two spellings are accepted for every participant keyword: the unnumbered pair serves the
// single-body joints, the numbered pairs the two sides of a joint between main bodies.
bool is_body(const std::string& w) { return w == "body" || w == "mbdy"; }
bool is_body1(const std::string& w) { return w == "body1" || w == "mbdy1"; }
bool is_body2(const std::string& w) { return w == "body2" || w == "mbdy2"; }

// The two sides of a joint between main bodies. False when the line is neither side;
// otherwise `status` tells whether its main body and node were read.
struct joint_sides {
    // References into the record being filled, so a side's name and node land there directly. The
    // record must therefore stay where it is in its vector while the object lives, which holds
    // because nothing is appended during the reading of a sub-block.
    std::string& mbdy1_name;
    int& node1;
    std::string& mbdy2_name;
    int& node2;
    bool side1 = false;
    bool side2 = false;

    // A return of true means that the line belonged to a side, not that it was read well; the
    // caller has to pass on `status`. When the result is false, `status` is left untouched. A
    // repeated side line overwrites the earlier name and node.
    bool read(const core::words_type& w, line_status& status) {
        const std::string& w1 = w.word[1];
        const bool first = is_body1(w1);
        if (!first && !is_body2(w1)) return false;
        if (!read_body_node(w, first ? mbdy1_name : mbdy2_name, first ? node1 : node2)) {
            // The flag is raised only after both name and node were read, so `both()` can serve as
            // the test for the mandatory commands.
            status = line_status::bad_number;
        } else {
            (first ? side1 : side2) = true;
            status = line_status::done;
        }
        return true;
    }
    bool both() const { return side1 && side2; }
};

// Prints the kind's end message and returns whether every mandatory command was given.
bool end_message(bool all, std::string_view success, std::string_view failure) {
    // Callers write `!ok || !end_message(...)`, so after an unreadable number the short circuit
    // suppresses this message: the error was already reported and no verdict on missing commands
    // is added.
    core::message(all ? success : failure);
    return all;
}

// Texts that differ between the bearing kinds, which otherwise share one reader and one creator.
// `block` is also the name by which the reader finds the end of the sub-block when it has to skip
// it, so it must equal the word after `begin`.
struct bearing_words {
    const char* block;
    const char* success;
    const char* failure;
};
// Indexed by kind - 1: bearing3 uses entry 2. The order of the entries must follow the kind
// numbers.
const bearing_words bearing_kind_words[5] = {
    {"bearing1", "Bearing1 constraint input commands read with succes",
     "*** ERROR *** Not all needed bearing1 constraint commands present - error"},
    {"bearing2", "bearing2 constraint input commands read with succes",
     "*** ERROR *** Not all needed bearing2 constraint commands present - error"},
    {"bearing3", "bearing3 constraint input commands read with succes",
     "*** ERROR *** Not all needed bearing3 constraint commands present - error"},
    {"bearing4", "bea4 constraint input commands read with succes",
     "*** ERROR *** Not all needed bea4 constraint commands present - error"},
    {"bearing5", "bearing5 constraint input commands read with succes",
     "*** ERROR *** Not all needed bearing5 constraint commands present - error"},
};

// ---- Creation helpers ---------------------------------------------------------------------

struct side {
    body::body_type* body;
    int node;  // local node number within the body
};

// The body holding node `node` of main body `name`. A node outside the main body (0 and
// negative numbers included) stops the run after the lookup's own message.
side resolve(const std::string& name, int node, int prefer_next) {
    // `local` is filled by the lookup with the node number inside the body it found, which need
    // not equal the node number along the main body. Callers dereference the returned body without
    // a test, relying on the stop below for a failed lookup.
    int local = 0;
    body::body_type* b = body::BODY_AT_MAINBODY_NODE(name, node, prefer_next, local);
    if (!b)
        throw StopRun{1, core::cat("*** ERROR *** Constraint node ", node, " is not a node of main body ",
                                   name)};
    return {b, local};
}

// Called first for each record, before anything is added to the structure for it. `k` counts
// within one kind, in input order: the second fix1 sub-block is number 2 even when other kinds
// stand between.
void refuse_incomplete(bool incomplete, std::string_view kind, int k) {
    if (incomplete)
        throw StopRun{1, core::cat("*** ERROR *** The ", kind, " constraint number ", k,
                                   " of the input is incomplete - it cannot be created")};
}

// Appends a constraint of `type` between the given sides (one or two).
constraint_type& new_constraint(core::structure_type& s, int type, const side& a, const side* b) {
    // Only the type and the participants are set here. The caller fills `FIX`, `idir` or `nbodies`
    // as the type requires and then calls CONSTRAINT_INITIALISE itself. With `b` null the second
    // side keeps what CONSTRAINT_CREATE left there.
    constraint_type& c = core::INC_CONSTRAINT_ARRAY(s);
    CONSTRAINT_CREATE(c, type);
    c.B[0] = a.body;
    c.NODE[0] = a.node;
    if (b) {
        c.B[1] = b->body;
        c.NODE[1] = b->node;
    }
    return c;
}

void set_fix(constraint_type& c, int first, const Vec3& v) {  // FIX(first : first+2)
    // `first` is 1-based: 1 writes FIX[0] to FIX[2] and 4 writes FIX[3] to FIX[5]. The bearing
    // types 12 and 13 start at 2 and 5 instead, which keeps FIX[0] free for their scalar.
    for (int m = 0; m < 3; ++m) c.FIX[static_cast<std::size_t>(first - 1 + m)] = v(m);
}

// A type-6 constraint between two sides keeping direction d1 (global now, carried by side
// 1) perpendicular to d2 (carried by side 2).
void perpendicular(core::structure_type& s, const side& a, const side& b, const Vec3& d1,
                   const Vec3& d2, double release) {
    // Removes one relative rotation. Both directions must be in `FIX` before the initialisation,
    // d1 in the first three entries and d2 in the next three, since their position decides which
    // side carries them.
    constraint_type& c = new_constraint(s, 6, a, &b);
    set_fix(c, 1, d1);
    set_fix(c, 4, d2);
    CONSTRAINT_INITIALISE(c);
    c.release_time = release;
}

// The body sensors' view of a pitch sensor (reported by the lookup when missing).
bool read_pitchsensor(std::string_view name, double& angle, double& speed) {
    // When the sensor is missing, `angle` and `speed` keep the caller's values, so the result has
    // to be checked before they are used.
    const pitchsensor_type* ps = PITCHSENSOR_GET_FROM_NAME(name);
    if (!ps) return false;
    angle = ps->ANGLE;
    speed = ps->SPEED;
    return true;
}

}  // namespace

// Only prints; whether reading goes on or the record is given up is decided by the caller.
void command_line_error(const core::masterfile_type& mf) {
    core::msg("*** ERROR ***  in command line ", mf.line_number, " Masterfile name: ", mf.filename);
}

void command_line_ignored(const core::masterfile_type& mf) {
    core::msg("Command line ignored. Line number: ", mf.line_number, " Masterfile name: ", mf.filename);
}

// ---- Grow routines ----------------------------------------------------------------------
void INC_CONSTRAINT_FIX0(std::vector<fix0_input_type>& a) { a.emplace_back(); }
void INC_CONSTRAINT_FIX1(std::vector<fix1_input_type>& a) { a.emplace_back(); }
void INC_CONSTRAINT_FIX2(std::vector<fix2_input_type>& a) { a.emplace_back(); }
void INC_CONSTRAINT_FIX3(std::vector<fix3_input_type>& a) { a.emplace_back(); }
void INC_CONSTRAINT_FIX4(std::vector<fix4_input_type>& a) { a.emplace_back(); }
void INC_CONSTRAINT_BEA(std::vector<bearing_input_type>& a) { a.emplace_back(); }

// ---- The constraint block ------------------------------------------------------------------
void CONSTRAINT_INPUT(core::masterfile_type*& mf, constraint_input_type& ci) {
    // The loop leaves only at the block's own `end`. Each sub-block reader consumes its lines
    // including its closing `end`, and an unknown kind is skipped as a whole, so an inner `end` is
    // not mistaken for this one.
    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "constraint");
        const std::string& w1 = w.word[1];
        if (w1 == "begin") {
            const std::string kind = w.word[2];
            if (kind == "fix0") {
                // The pattern of every kind below: append a default record, raise its counter,
                // then read into `back()`. The counter goes up even if reading fails, so a bad
                // sub-block is still met at creation, where it stops the run, rather than silently
                // dropping the joint.
                INC_CONSTRAINT_FIX0(ci.CTR_FIX0_INPUT);
                ++ci.NFIX0;
                CONSTRAINT_FIX0_INPUT(mf, ci.CTR_FIX0_INPUT.back());
            } else if (kind == "fix1") {
                INC_CONSTRAINT_FIX1(ci.CTR_FIX1_INPUT);
                ++ci.NFIX1;
                CONSTRAINT_FIX1_INPUT(mf, ci.CTR_FIX1_INPUT.back());
            } else if (kind == "fix2") {
                INC_CONSTRAINT_FIX2(ci.CTR_FIX2_INPUT);
                ++ci.NFIX2;
                CONSTRAINT_FIX2_INPUT(mf, ci.CTR_FIX2_INPUT.back());
            } else if (kind == "fix3") {
                INC_CONSTRAINT_FIX3(ci.CTR_FIX3_INPUT);
                ++ci.NFIX3;
                CONSTRAINT_FIX3_INPUT(mf, ci.CTR_FIX3_INPUT.back());
            } else if (kind == "fix4") {
                INC_CONSTRAINT_FIX4(ci.CTR_FIX4_INPUT);
                ++ci.NFIX4;
                CONSTRAINT_FIX4_INPUT(mf, ci.CTR_FIX4_INPUT.back());
            } else if (kind.size() == 8 && kind.compare(0, 7, "bearing") == 0 && kind[7] >= '1' &&
                       kind[7] <= '5') {
                // For `bearing3` the last character gives k = 3, and arrays[2] and counts[2]
                // select the bearing3 records. The length test above keeps out words such as
                // `bearing12`, and the digit test keeps the index within the five entries.
                const int k = kind[7] - '0';
                std::vector<bearing_input_type>* arrays[5] = {&ci.CTR_BEA1_INPUT, &ci.CTR_BEA2_INPUT,
                                                              &ci.CTR_BEA3_INPUT, &ci.CTR_BEA4_INPUT,
                                                              &ci.CTR_BEA5_INPUT};
                int* counts[5] = {&ci.NBEA1, &ci.NBEA2, &ci.NBEA3, &ci.NBEA4, &ci.NBEA5};
                INC_CONSTRAINT_BEA(*arrays[k - 1]);
                ++*counts[k - 1];
                CONSTRAINT_BEA_INPUT(mf, arrays[k - 1]->back(), k);
            } else if (kind == "dll") {
                // Library joints are kept in the module state instead of `ci` and have no counter
                // there; CONSTRAINT_INIT takes their number from the size of this container.
                auto& dlls = constraint_module_state().CONSTRAINT_DLLS;
                CONSTRAINT_DLL_INC(dlls);
                CONSTRAINT_DLL_INPUT(mf, dlls.back());
            } else if (!kind.empty()) {
                core::msg("*** ERROR *** Unknown begin command in topologi constraint. Line number: ",
                          mf->line_number, " Masterfile name: ", mf->filename);
                // The unknown sub-block is passed over to its own end.
                core::skip_block(mf, kind);
            }
        } else if (w1.empty()) {
            continue;
        } else if (w1 == "end") {
            core::message("constraint input commands read with succes");
            return;
        } else if (w1 == ";") {
            command_line_ignored(*mf);
        } else {
            command_line_error(*mf);
        }
    }
}

// ---- Fixed-joint readers ---------------------------------------------------------------
void CONSTRAINT_FIX0_INPUT(core::masterfile_type*& mf, fix0_input_type& r) {
    // The body line is the one mandatory command; without `disable_at` the record keeps its
    // default release time.
    bool name = false;
    const bool ok = read_kind_block(mf, "fix0", [&](const core::words_type& w) {
        const std::string& w1 = w.word[1];
        if (is_body(w1)) {
            r.name = w.word[2];
            name = true;
        } else if (w1 == "disable_at") {
            if (!read_real(w, 2, r.disable_at)) return line_status::bad_number;
        } else {
            return line_status::unknown;
        }
        return line_status::done;
    });
    r.incomplete = !ok || !end_message(name, "Fix0 constraint input commands read with succes",
                                       "*** ERROR *** Not all needed Fix0 constraint commands present - error");
}

void CONSTRAINT_FIX1_INPUT(core::masterfile_type*& mf, fix1_input_type& r) {
    joint_sides sides{r.mbdy1_name, r.node1, r.mbdy2_name, r.node2};
    const bool ok = read_kind_block(mf, "fix1", [&](const core::words_type& w) {
        // The sides are tried first. Only a line that belongs to neither is compared with the
        // optional keyword, and what is left is reported as unknown.
        line_status status = line_status::done;
        if (sides.read(w, status)) return status;
        if (w.word[1] != "disable_at") return line_status::unknown;
        return read_real(w, 2, r.disable_at) ? line_status::done : line_status::bad_number;
    });
    r.incomplete = !ok || !end_message(sides.both(), "Fix1 constraint input commands read with succes",
                                       "*** ERROR *** Not all needed fix1 constraint commands present - error");
}

namespace {
// fix2 (`with_node` false: words after the name are ignored, the joint holds node 1) and
// fix3. True when the sub-block ended with every mandatory command.
bool read_fix23(core::masterfile_type*& mf, fix23_input_type& r, const char* kind, bool with_node) {
    // Both the body and the `dof` line are mandatory, in either order; a second line of the same
    // sort replaces the first.
    bool name = false, dof = false;
    const bool ok = read_kind_block(mf, kind, [&](const core::words_type& w) {
        const std::string& w1 = w.word[1];
        if (is_body(w1)) {
            if (with_node) {
                if (!read_body_node(w, r.name, r.node)) return line_status::bad_number;
            } else {
                r.name = w.word[2];
            }
            name = true;
        } else if (w1 == "dof") {
            double v[3] = {0.0, 0.0, 0.0};
            int status = 0;
            core::GET_PARAMETERS(w, 2, 3, v, status);
            if (status != 0) return line_status::bad_number;
            // The flags are truncated like node numbers, so 1.9 counts as 1. Creation locks a
            // direction only for exactly 1; any other value, such as 0 or 2, leaves it free.
            for (int m = 0; m < 3; ++m) r.dof[static_cast<std::size_t>(m)] = truncate_to_int(v[m]);
            dof = true;
        } else {
            return line_status::unknown;
        }
        return line_status::done;
    });
    // Leaves before the end message, as the unreadable number has already been reported.
    if (!ok) return false;
    const std::string k = kind;
    return end_message(name && dof, k + " constraint input commands read with succes",
                       "*** ERROR *** Not all needed " + k + " constraint commands present - error");
}
}  // namespace

void CONSTRAINT_FIX2_INPUT(core::masterfile_type*& mf, fix2_input_type& r) {
    r.incomplete = !read_fix23(mf, r, "fix2", false);
}

void CONSTRAINT_FIX3_INPUT(core::masterfile_type*& mf, fix3_input_type& r) {
    r.incomplete = !read_fix23(mf, r, "fix3", true);
}

void CONSTRAINT_FIX4_INPUT(core::masterfile_type*& mf, fix4_input_type& r) {
    joint_sides sides{r.mbdy1_name, r.node1, r.mbdy2_name, r.node2};
    const bool ok = read_kind_block(mf, "fix4", [&](const core::words_type& w) {
        line_status status = line_status::done;
        if (sides.read(w, status)) return status;
        // `time` is optional and is not part of the completeness test, so a fix4 with two sides
        // and no time is accepted with the record's default.
        if (w.word[1] != "time") return line_status::unknown;
        return read_real(w, 2, r.time) ? line_status::done : line_status::bad_number;
    });
    r.incomplete = !ok || !end_message(sides.both(), "fix4 constraint input commands read with succes",
                                       "*** ERROR *** Not all needed fix4 constraint commands present - error");
}

// ---- Bearing reader ------------------------------------------------------------------------
void CONSTRAINT_BEA_INPUT(core::masterfile_type*& mf, bearing_input_type& r, int kind) {
    // `kind` must be 1 to 5. It also decides which keywords exist: `disable_at` is known to
    // bearing1 and bearing2 only, `omegas` to bearing3 only, where it is mandatory. In the other
    // kinds these words are reported as unknown and reading continues.
    const bearing_words& kw = bearing_kind_words[kind - 1];
    bool name = false, vector = false, omegas = false;
    joint_sides sides{r.mbdy1_name, r.node1, r.mbdy2_name, r.node2};
    const bool ok = read_kind_block(mf, kw.block, [&](const core::words_type& w) {
        const std::string& w1 = w.word[1];
        if (w1 == "name") {
            r.name = w.word[2];
            name = !r.name.empty();
        } else if (line_status status; sides.read(w, status)) {
            return status;
        } else if (w1 == "bearing_vector") {
            double v[4] = {0.0, 0.0, 0.0, 0.0};
            int status = 0;
            core::GET_PARAMETERS(w, 2, 4, v, status);
            if (status != 0) return line_status::bad_number;
            // The frame number is rounded, not truncated: 1.6 becomes 2. The clamp keeps a huge
            // value within the range of `long` and `int`, so it reaches the range test below as a
            // large number instead of overflowing.
            r.vector_frame = static_cast<int>(std::lround(std::clamp(v[0], -1e9, 1e9)));
            r.bearing_vector = Vec3(v[1], v[2], v[3]);
            // Only bearing3 stores a vector passed through VEC_NORM; the other kinds keep the
            // components as typed.
            if (kind == 3) r.bearing_vector = core::VEC_NORM(r.bearing_vector);
            // Set first and withdrawn by either check below, so a vector with both faults gets
            // both messages. Such a line does not end the sub-block: the remaining lines are still
            // read, and a later valid `bearing_vector` makes the record complete again.
            vector = true;
            if (r.vector_frame < 0 || r.vector_frame > 2) {
                core::msg("*** ERROR *** The vector_frame of a bearing_vector must be 0, 1 or 2, not ",
                          r.vector_frame);
                vector = false;
            }
            if (r.bearing_vector.norm() <= core::ZERO_LENGTH) {
                core::message("*** ERROR *** The bearing_vector is a zero vector: the bearing has no axis");
                vector = false;
            }
            if (!vector) command_line_error(*mf);
        } else if (w1 == "disable_at" && (kind == 1 || kind == 2)) {
            if (!read_real(w, 2, r.disable_at)) return line_status::bad_number;
        } else if (w1 == "omegas" && kind == 3) {
            if (!read_real(w, 2, r.omegas)) return line_status::bad_number;
            omegas = true;
        } else {
            return line_status::unknown;
        }
        return line_status::done;
    });
    const bool all = name && sides.both() && vector && (kind != 3 || omegas);
    r.incomplete = !ok || !end_message(all, kw.success, kw.failure);
}

// ---- Creation ----------------------------------------------------------------------------
void CONSTRAINT_INIT(core::structure_type& s, constraint_input_type& ci) {
    // Installed before anything is created; the body sensors reach the pitch sensors through this
    // function pointer and so need no direct call into the constraint code.
    body::body_output_state().pitch_sensor = read_pitchsensor;
    // Constraints are numbered in this order of kinds, not in the order of the input: a fix1 typed
    // before a fix0 still comes after it. Moving a call would renumber the constraints. Library
    // joints come last.
    if (ci.NFIX0 > 0) CONSTRAINT_FIX0_INIT(s, ci.CTR_FIX0_INPUT, ci.NFIX0);
    if (ci.NFIX1 > 0) CONSTRAINT_FIX1_INIT(s, ci.CTR_FIX1_INPUT, ci.NFIX1);
    if (ci.NFIX2 > 0) CONSTRAINT_FIX2_INIT(s, ci.CTR_FIX2_INPUT, ci.NFIX2);
    if (ci.NFIX3 > 0) CONSTRAINT_FIX3_INIT(s, ci.CTR_FIX3_INPUT, ci.NFIX3);
    if (ci.NFIX4 > 0) CONSTRAINT_FIX4_INIT(s, ci.CTR_FIX4_INPUT, ci.NFIX4);
    if (ci.NBEA1 > 0) CONSTRAINT_BEA_INIT(s, ci.CTR_BEA1_INPUT, ci.NBEA1, 1);
    if (ci.NBEA2 > 0) CONSTRAINT_BEA_INIT(s, ci.CTR_BEA2_INPUT, ci.NBEA2, 2);
    if (ci.NBEA3 > 0) CONSTRAINT_BEA_INIT(s, ci.CTR_BEA3_INPUT, ci.NBEA3, 3);
    if (ci.NBEA4 > 0) CONSTRAINT_BEA_INIT(s, ci.CTR_BEA4_INPUT, ci.NBEA4, 4);
    if (ci.NBEA5 > 0) CONSTRAINT_BEA_INIT(s, ci.CTR_BEA5_INPUT, ci.NBEA5, 5);
    auto& dlls = constraint_module_state().CONSTRAINT_DLLS;
    CONSTRAINT_DLL_INIT(s, dlls, static_cast<int>(dlls.size()));
}

void CONSTRAINT_FIX0_INIT(core::structure_type& s, std::vector<fix0_input_type>& a, int n) {
    for (int k = 1; k <= n; ++k) {
        const fix0_input_type& r = a[static_cast<std::size_t>(k - 1)];
        refuse_incomplete(r.incomplete, "fix0", k);
        const side b = resolve(r.name, 1, 0);
        // One type-3 constraint at node 1 of the body, with no second side. The release time is
        // entered after the initialisation, as in the other creators that have one.
        constraint_type& c = new_constraint(s, 3, {b.body, 1}, nullptr);
        CONSTRAINT_INITIALISE(c);
        c.release_time = r.disable_at;
    }
}

void CONSTRAINT_FIX1_INIT(core::structure_type& s, std::vector<fix1_input_type>& a, int n) {
    for (int k = 1; k <= n; ++k) {
        const fix1_input_type& r = a[static_cast<std::size_t>(k - 1)];
        refuse_incomplete(r.incomplete, "fix1", k);
        const side b1 = resolve(r.mbdy1_name, r.node1, r.prefer_next1);
        const side b2 = resolve(r.mbdy2_name, r.node2, r.prefer_next2);
        constraint_type& c = new_constraint(s, 4, b1, &b2);
        CONSTRAINT_INITIALISE(c);
        c.release_time = r.disable_at;
        // The columns of the first body's rotation matrix are its axes in global components, as
        // they stand at creation. Keeping x of side 1 perpendicular to y and z of side 2, and y of
        // side 1 perpendicular to z of side 2, blocks all three relative rotations. With the
        // type-4 constraint each fix1 record yields four constraints, and all four need the same
        // release time, or the joint would come apart in stages.
        const Mat3 A = b1.body->AMAT;
        perpendicular(s, b1, b2, A.col(0), A.col(1), r.disable_at);
        perpendicular(s, b1, b2, A.col(0), A.col(2), r.disable_at);
        perpendicular(s, b1, b2, A.col(1), A.col(2), r.disable_at);
    }
}

void CONSTRAINT_FIX2_INIT(core::structure_type& s, std::vector<fix2_input_type>& a, int n) {
    for (int k = 1; k <= n; ++k) {
        const fix2_input_type& r = a[static_cast<std::size_t>(k - 1)];
        refuse_incomplete(r.incomplete, "fix2", k);
        // One type-2 constraint for each locked direction: dof 1 0 1 gives two, with `idir` 1 and
        // 3. `idir` has to be set before the initialisation. The body is looked up inside the
        // loop, so a record that locks nothing creates nothing and is not checked for its name.
        for (int d = 1; d <= 3; ++d) {
            if (r.dof[static_cast<std::size_t>(d - 1)] != 1) continue;
            const side b = resolve(r.name, r.node, 0);
            constraint_type& c = new_constraint(s, 2, {b.body, 1}, nullptr);
            c.idir = d;
            CONSTRAINT_INITIALISE(c);
        }
    }
}

void CONSTRAINT_FIX3_INIT(core::structure_type& s, std::vector<fix3_input_type>& a, int n) {
    for (int k = 1; k <= n; ++k) {
        const fix3_input_type& r = a[static_cast<std::size_t>(k - 1)];
        refuse_incomplete(r.incomplete, "fix3", k);
        for (int i = 1; i <= 3; ++i) {
            if (r.dof[static_cast<std::size_t>(i - 1)] != 1) continue;
            const side b = resolve(r.name, r.node, 0);
            // Rotation about axis i is blocked through two directions in the plane normal to it:
            // p1 turns with the body, p2 stays with the ground, and turning about the axis would
            // spoil their right angle. For i = 3 both lie in the global x-y plane.
            Vec3 axis = Vec3::Unit(i - 1), p1, p2;
            core::GET_TWO_PLANE_VECTORS(axis, p1, p2);
            constraint_type& c = new_constraint(s, 6, b, nullptr);
            c.nbodies = 1;  // the second side is the ground
            set_fix(c, 1, p1);
            set_fix(c, 4, p2);
            CONSTRAINT_INITIALISE(c);
        }
    }
}

void CONSTRAINT_FIX4_INIT(core::structure_type& s, std::vector<fix4_input_type>& a, int n) {
    for (int k = 1; k <= n; ++k) {
        const fix4_input_type& r = a[static_cast<std::size_t>(k - 1)];
        refuse_incomplete(r.incomplete, "fix4", k);
        const side b1 = resolve(r.mbdy1_name, r.node1, r.prefer_next1);
        const side b2 = resolve(r.mbdy2_name, r.node2, r.prefer_next2);
        // Same type-4 constraint as in fix1 but without the perpendicularity constraints, so
        // relative rotation stays free. The time goes into FIX[0] before the initialisation.
        constraint_type& c = new_constraint(s, 4, b1, &b2);
        c.FIX[0] = r.time;
        CONSTRAINT_INITIALISE(c);
    }
}

void CONSTRAINT_BEA_INIT(core::structure_type& s, std::vector<bearing_input_type>& a, int n, int kind) {
    const char* word = bearing_kind_words[kind - 1].block;
    for (int k = 1; k <= n; ++k) {
        bearing_input_type& r = a[static_cast<std::size_t>(k - 1)];
        refuse_incomplete(r.incomplete, word, k);
        // Sensor names (and with them the handles of bearing2 and bearing3) are unique.
        const std::string sensor_names[2] = {kind == 4 ? r.name + "_r1" : r.name, r.name + "_r2"};
        // Done before the record creates anything. bearing4 registers two sensors, so a bearing4
        // called `hub` needs both `hub_r1` and `hub_r2` to be unused, also by bearings of another
        // kind. The sensors of earlier records are already registered at this point, which is how
        // duplicates within the input are found.
        for (int m = 0; m < (kind == 4 ? 2 : 1); ++m) {
            if (find_pitchsensor(sensor_names[m]))
                throw StopRun{1, core::cat("*** ERROR *** The bearing name ", sensor_names[m],
                                           " is used more than once")};
        }
        const side b1 = resolve(r.mbdy1_name, r.node1, 0);
        const side b2 = resolve(r.mbdy2_name, r.node2, 0);
        // Frame 0 takes the vector as global. Frames 1 and 2 mean components in the body of side 1
        // or 2, turned to global with that body's orientation at creation. p1 and p2 then span the
        // plane normal to the axis.
        Vec3 a_axis = r.bearing_vector;
        if (r.vector_frame == 1) a_axis = b1.body->AMAT * r.bearing_vector;
        if (r.vector_frame == 2) a_axis = b2.body->AMAT * r.bearing_vector;
        Vec3 p1, p2;
        core::GET_TWO_PLANE_VECTORS(a_axis, p1, p2);
        // Kinds 3 to 5 have no `disable_at` command, so their constraints get -1.0 instead of the
        // record's field.
        const double release = kind <= 2 ? r.disable_at : -1.0;

        constraint_type& c4 = new_constraint(s, 4, b1, &b2);
        CONSTRAINT_INITIALISE(c4);
        c4.release_time = release;
        // Every kind starts from the type-4 constraint. Kinds 1 to 3 keep p1 and p2 of side 1
        // perpendicular to the axis carried by side 2, which leaves only rotation about the axis.
        // Kind 4 keeps just p1 perpendicular to p2, leaving two rotations, and kind 5 adds
        // nothing.
        if (kind <= 3) {
            perpendicular(s, b1, b2, p1, a_axis, release);
            perpendicular(s, b1, b2, p2, a_axis, release);
        } else if (kind == 4) {
            perpendicular(s, b1, b2, p1, p2, release);
        }
        // The rotation left free is now governed by one more constraint: type 13 starting from 0.0
        // for bearing2, type 12 with the given `omegas` for bearing3. That makes four constraints
        // in all, against three for bearing1.
        if (kind == 2 || kind == 3) {
            constraint_type& c = new_constraint(s, kind == 2 ? 13 : 12, b1, &b2);
            c.FIX[0] = kind == 2 ? 0.0 : r.omegas;
            set_fix(c, 2, p1);
            set_fix(c, 5, p2);
            CONSTRAINT_INITIALISE(c);
            c.release_time = release;
            // The constraint just appended is the last one, so the count is its 1-based number.
            // The handle export finds it through this, so it must be stored before another
            // constraint is appended.
            r.cstr_index = s.NCSTR;
        }
        // Kind 4 measures about p1 and p2 separately, in the order of the names ending in _r1 and
        // _r2; every other kind has one sensor about the bearing axis. The second entry is unused
        // there.
        const Vec3 sensor_axes[2] = {kind == 4 ? p1 : a_axis, p2};
        for (int m = 0; m < (kind == 4 ? 2 : 1); ++m) {
            pitchsensor_type& ps = PITCHSENSOR_ADD();
            ps.NAME = sensor_names[m].substr(0, 256);
            ps.BODY1 = b1.body;
            ps.NODE1 = b1.node;
            ps.BODY2 = b2.body;
            ps.NODE2 = b2.node;
            ps.AXIS = sensor_axes[m];
            PITCHSENSOR_INITIALISE(ps);
        }
    }
}

// Needs the `cstr_index` stored during creation, so it must run after CONSTRAINT_INIT; before that
// there is no valid number to index with. What is exported under the bearing's name is FIX[0], the
// scalar that creation set.
void BEARING2_HANDLES_INIT(int n, std::vector<bearing2_input_type>& a, core::structure_type& s) {
    for (int k = 0; k < n; ++k) {
        const bearing_input_type& r = a[static_cast<std::size_t>(k)];
        core::HANDLE_EXPORT_VAR(s.CSTR[static_cast<std::size_t>(r.cstr_index - 1)].FIX[0], r.name, "NON-DIM");
    }
}

void BEARING3_HANDLES_INIT(int n, std::vector<bearing3_input_type>& a, core::structure_type& s) {
    // Both kinds keep their scalar in FIX[0] and their constraint number in `cstr_index`, so the
    // same loop serves. Changing the layout of `FIX` for one of them would break this sharing.
    BEARING2_HANDLES_INIT(n, a, s);
}

}  // namespace ardvane::constraint
