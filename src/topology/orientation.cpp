/*
 * Turns the text of an orientation block into base and relative entries that the placement later
 * walks. The block reader appends an entry and hands a reference to it to the sub-block reader,
 * which fills it in place until it meets its own end. The three readers share one file pointer,
 * passed by reference, so each goes on where the last one stopped. A local result code separates a
 * line that costs just itself from a number error that ends the sub-block. Entries are not
 * resolved to bodies here; that waits for the placement.
 */
#include "topology/orientation.hpp"

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "topology/input_util.hpp"
#include "topology/mainbody.hpp"

namespace ardvane::topology {

namespace {

// What a rotation or angular-velocity line of a base or relative entry does.
enum class LineResult { ok, refused, number_error };

// Rotation lines shared by base and relative entries. `kind` is the keyword without its
// "body_"/"mbdy_" (or "body2_"/"mbdy2_") prefix. Angles and axis-angle rotations compose
// onto the rotation held (each turns about the axes the earlier ones produced); Euler
// parameters replace it. Parameters and axes are normalised, so that the rotation held
// is always a proper one.
LineResult rotation_line(const std::string& kind, const core::words_type& w, Vec4& euler,
                         bool& rotation_mark) {
    const double d2r = core::global_vars().DEG2RAD;
    if (kind == "eulerang") {
        double a[3] = {};
        if (!read_numbers(w, 2, 3, a)) return LineResult::number_error;
        // The angles go to EV2EP in reverse order: input 10 20 30 is passed as (30, 20, 10) times
        // d2r. SUMROT takes the new rotation first and the one held second, as the placement does
        // for A_B = A_M A(q); swapping them would turn about the wrong axes, since rotations do
        // not commute.
        euler = core::SUMROT(core::EV2EP(Vec3(a[2] * d2r, a[1] * d2r, a[0] * d2r)), euler);
    } else if (kind == "eulerpar") {
        double e[4] = {};
        if (!read_numbers(w, 2, 4, e)) return LineResult::number_error;
        const Vec4 q(e[0], e[1], e[2], e[3]);
        if (q.norm() <= core::ZERO_LENGTH) {
            core::message("*** ERROR *** Euler parameters of zero length - line refused");
            return LineResult::refused;
        }
        // Rotation lines read earlier in the sub-block are lost here, while later angle or
        // axis-angle lines compose onto this value. Input 2 0 0 0 has norm 2 and is stored as 1 0
        // 0 0, no rotation.
        euler = q / q.norm();
    } else if (kind == "axisangle") {
        double a[4] = {};
        if (!read_numbers(w, 2, 4, a)) return LineResult::number_error;
        const Vec3 n(a[0], a[1], a[2]);
        if (n.norm() <= core::ZERO_LENGTH) {
            core::message("*** ERROR *** Rotation axis of zero length - line refused");
            return LineResult::refused;
        }
        const Vec3 u = n / n.norm();
        euler = core::SUMROT(core::EAA2EP(Vec4(u.x(), u.y(), u.z(), a[3] * d2r)), euler);
    } else {
        return LineResult::refused;
    }
    // Reached only by a line that was used, so a refused line leaves both the rotation held and
    // the mark as they were.
    rotation_mark = true;
    return LineResult::ok;
}

// "<keyword> vx vy vz omega": omega times the unit vector; accepted once per entry.
LineResult rotvec_line(const core::masterfile_type& mf, const core::words_type& w, Vec3& rotvec,
                       bool& rotvec_mark) {
    // The first line wins. The result is ok because the message has been given here; refused would
    // make the caller report the same line again.
    if (rotvec_mark) {
        core::msg("*** ERROR *** ", w.word[1], " allready defined. Line skipped, line nr: ", mf.line_number);
        return LineResult::ok;
    }
    double v[4] = {};
    if (!read_numbers(w, 2, 4, v)) return LineResult::number_error;
    // The length of the vector does not matter: 0 0 2 0.5 gives (0, 0, 0.5).
    rotvec = core::VEC_NORM(Vec3(v[0], v[1], v[2])) * v[3];
    rotvec_mark = true;
    return LineResult::ok;
}

// "<keyword> name node" with node a number or "last". A node below 1 is refused: main-body
// nodes are numbered from 1.
LineResult node_line(const core::words_type& w, std::string& name, int& node, bool& mark) {
    name = w.word[2];
    int n = 0;
    if (w.word[3] == "last") {
        // The node count is looked up while this line is read, so the main body named must already
        // have its nodes counted by then.
        n = GET_MAIN_BODY_INPUT_BY_NAME(name).NNODES;
    } else {
        double v = 0.0;
        if (!read_numbers(w, 3, 1, &v)) return LineResult::number_error;
        n = trunc_int(v);
    }
    // Tested after both ways of finding n, so a "last" that yields a count of 0 is refused as
    // well.
    if (n < 1) {
        core::msg("*** ERROR *** Node number below 1 in orientation of main body ", name, ": ", n);
        return LineResult::refused;
    }
    node = n;
    mark = true;
    return LineResult::ok;
}

// The sub-block is left after a line it cannot use; its remaining lines are passed over,
// so that its end never closes the orientation block.
void give_up(core::masterfile_type*& mf, const char* block) {
    // The error is reported before the skip, while the reader still stands at the offending line.
    command_line_error(*mf);
    core::skip_block(mf, block);
}

// `word` without one of the two prefixes; empty when it has neither.
std::string strip_prefix(const std::string& word, const char* p1, const char* p2) {
    // rfind with start position 0 can match only at the beginning of the word. With "body2_" and
    // "mbdy2_", "mbdy2_eulerang" gives "eulerang", while "mbdy_eulerang" gives an empty string,
    // which matches no keyword in the callers.
    for (const std::string p : {p1, p2})
        if (word.rfind(p, 0) == 0) return word.substr(p.size());
    return {};
}

}  // namespace

// Growing the vector may move its elements, so references to earlier entries must not be kept
// across this call.
void INC_ORI_BASE(std::vector<ori_base_input_type>& entries) { entries.emplace_back(); }

void INC_ORI_REL(std::vector<ori_rel_input_type>& entries) { entries.emplace_back(); }

void ORIENTATION_BASE_INPUT(core::masterfile_type*& mf, ori_base_input_type& entry) {
    std::string line;
    core::words_type w;
    int reset = 0;
    // The first three marks are required at the end of the block; rotvec_mark serves just to catch
    // a repeated line, as the angular velocity may be left out and then stays zero.
    bool name_mark = false, pos_mark = false, rotation_mark = false, rotvec_mark = false;
    for (;;) {
        core::read_command(mf, line, w, reset, "base");
        // Refers into w, which the next read refills, so it holds for the current pass only.
        const std::string& cmd = w.word[1];
        if (cmd.empty()) continue;
        LineResult r = LineResult::ok;
        if (cmd == "body" || cmd == "mbdy") {
            entry.MBDY_NAME = w.word[2];
            name_mark = true;
        } else if (cmd == "inipos") {
            double p[3] = {};
            if (!read_numbers(w, 2, 3, p)) return give_up(mf, "base");
            entry.INIPOS = Vec3(p[0], p[1], p[2]);
            pos_mark = true;
        } else if (const std::string kind = strip_prefix(cmd, "body_", "mbdy_"); kind == "ini_rotvec_d1") {
            // The `kind` declared in the condition above stays in scope for the branches that
            // follow, so the rotation branch can test it without stripping the prefix again.
            r = rotvec_line(*mf, w, entry.INI_ROTVEC_D1, rotvec_mark);
        } else if (kind == "eulerang" || kind == "eulerpar" || kind == "axisangle") {
            r = rotation_line(kind, w, entry.EULER_PAR, rotation_mark);
        } else if (cmd == "end") {
            if (name_mark && pos_mark && rotation_mark)
                core::message("Base orientation input commands read with succes");
            else
                core::message("*** ERROR *** Not all needed base orientation commands present - error");
            return;
        } else {
            command_line_error(*mf);
        }
        // A number error leaves the sub-block, whereas a refused line is reported and reading goes
        // on. An unknown keyword was reported in its branch and keeps r at ok, so it is not
        // reported twice.
        if (r == LineResult::number_error) return give_up(mf, "base");
        if (r == LineResult::refused) command_line_error(*mf);
    }
}

void ORIENTATION_RELATIVE_INPUT(core::masterfile_type*& mf, ori_rel_input_type& entry) {
    std::string line;
    core::words_type w;
    int reset = 0;
    bool body1_mark = false, body2_mark = false, rotation_mark = false, rotvec_mark = false;
    for (;;) {
        core::read_command(mf, line, w, reset, "relative");
        const std::string& cmd = w.word[1];
        if (cmd.empty()) continue;
        LineResult r = LineResult::ok;
        if (cmd == "body1" || cmd == "mbdy1") {
            r = node_line(w, entry.MBDY1_NAME, entry.MBDY1_NODE, body1_mark);
        } else if (cmd == "body2" || cmd == "mbdy2") {
            r = node_line(w, entry.MBDY2_NAME, entry.MBDY2_NODE, body2_mark);
        } else if (cmd == "relpos") {
            double p[3] = {};
            if (!read_numbers(w, 2, 3, p)) return give_up(mf, "relative");
            entry.RELPOS = Vec3(p[0], p[1], p[2]);
        } else if (const std::string kind = strip_prefix(cmd, "body2_", "mbdy2_"); kind == "ini_rotvec_d1") {
            r = rotvec_line(*mf, w, entry.INI_ROTVEC_D1, rotvec_mark);
        } else if (kind == "eulerang" || kind == "eulerpar" || kind == "axisangle") {
            r = rotation_line(kind, w, entry.EULER_PAR, rotation_mark);
        } else if (cmd == "end") {
            // The joint offset is not required and defaults to zero. A rotation line is, even for
            // aligned bodies, where "body2_eulerang 0 0 0" will do.
            if (body1_mark && body2_mark && rotation_mark)
                core::message("relative orientation input commands read with succes");
            else
                core::message("*** ERROR *** Not all needed relative orientation commands present - error");
            return;
        } else {
            command_line_error(*mf);
        }
        if (r == LineResult::number_error) return give_up(mf, "relative");
        if (r == LineResult::refused) command_line_error(*mf);
    }
}

void ORIENTATION_INPUT(core::masterfile_type*& mf, orientation_input_type& ori) {
    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "orientation");
        const std::string& cmd = w.word[1];
        if (cmd.empty()) continue;
        if (cmd == "begin") {
            if (w.word[2] == "base") {
                INC_ORI_BASE(ori.ORI_BASE_INPUT);
                ++ori.NBASE;
                // Taken after the append, and the reference stays valid because the sub-block
                // reader adds no entries. That reader also consumes the sub-block's end.
                ORIENTATION_BASE_INPUT(mf, ori.ORI_BASE_INPUT.back());
            } else if (w.word[2] == "relative") {
                INC_ORI_REL(ori.ORI_REL_INPUT);
                ++ori.NREL;
                ORIENTATION_RELATIVE_INPUT(mf, ori.ORI_REL_INPUT.back());
            } else {
                core::msg("*** ERROR *** Unknown begin command in topologi orientation. Line number: ",
                          mf->line_number, " Masterfile name: ", mf->filename);
                // Without the skip, the end of the unknown block would be taken below as the end
                // of the orientation block. A bare "begin" gives no name to skip by, so reading
                // continues with the next line.
                if (!w.word[2].empty()) core::skip_block(mf, w.word[2]);
            }
        } else if (cmd == "end") {
            core::message("Orientation input commands read with succes");
            return;
        } else {
            command_line_error(*mf);
        }
    }
}

}  // namespace ardvane::topology
