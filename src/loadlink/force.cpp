#include "loadlink/force.hpp"

#include <cmath>
#include <cstdio>

#include "body/body.hpp"
#include "body/mainbody_lookup.hpp"
#include "core/finite.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "platform/dynlib.hpp"

namespace ardvane::loadlink {

namespace {
ForceState g_force;

constexpr int TEXT_LEN = 256;
const char* const STARS = "********************";

std::string pad256(const std::string& s) {
    std::string t = s.substr(0, TEXT_LEN);
    t.resize(TEXT_LEN, ' ');
    return t;
}

// Text written by a library into a fixed-width field: up to a NUL, trailing blanks cut.
std::string_view field_text(std::string_view field) {
    field = field.substr(0, field.find('\0'));
    const auto end = field.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : field.substr(0, end + 1);
}

// The channel record of the force sensors, reused for every value so that its texts keep
// their storage from one output time to the next.
core::channel_type& work_channel() {
    static core::channel_type channel;
    return channel;
}

void command_line_error(const core::masterfile_type& mf) {
    core::msg("*** ERROR ***  in command line ", mf.line_number, " Masterfile name: ", mf.filename);
}

// Reads `count` numbers after the keyword into `values`. A line whose numbers cannot be read
// is reported (by GET_PARAMETERS) and the run stops at the end of the block: a force must not
// go on with a load the user did not give.
bool read_numbers(const core::words_type& w, int count, double* values,
                  const core::masterfile_type& mf) {
    int status = 0;
    double tmp[3] = {0.0, 0.0, 0.0};
    core::GET_PARAMETERS(w, 2, count, tmp, status);
    bool ok = status == 0;
    for (int i = 0; ok && i < count; ++i) ok = std::isfinite(tmp[i]);
    if (!ok) {
        command_line_error(mf);
        return false;
    }
    for (int i = 0; i < count; ++i) values[i] = tmp[i];
    return true;
}

// Stops the run on values of the force library that are not finite: `procedure` returned
// `count` values of `quantity` at `time`, at least one of them NaN or infinite.
[[noreturn]] void not_finite(const force_dll_type& f, const std::string& procedure, const char* quantity,
                             const double* values, int count, double time) {
    std::string list;
    for (int k = 0; k < count; ++k) list += core::cat(k == 0 ? "" : ", ", values[k]);
    const force_base_type& base = *f.BASE;
    throw StopRun{1, core::cat("*** ERROR *** Force library ", f.DLL_NAME, " (force ",
                               base.NAME_SET ? "'" + base.NAME + "'" : std::string("without a name"), " on main body ",
                               base.MBDY_NAME, " node ", base.NODE, "): its procedure ", procedure,
                               " returned a non-finite value in the ", quantity, " (", list, ") at time ", time)};
}

}  // namespace

ForceState& force_state() { return g_force; }
void reset_force_state() { g_force = ForceState{}; }

// ---- Base forces -----------------------------------------------------------------------------

force_base_type& FORCE_BASE_ADD() {
    auto& st = g_force;
    force_base_type& f = st.FORCE_BASES.emplace_back();
    f.ID = ++st.NBASE;
    return f;
}

void FORCE_BASE_INTERPRET_LINE(force_base_type& f, const core::words_type& w,
                               const core::masterfile_type& mf) {
    const std::string& key = w.word[1];
    if (key == "name") {
        f.NAME = w.word[2];
        f.NAME_SET = !f.NAME.empty();
    } else if (key == "body" || key == "mbdy") {
        f.MBDY_NAME = w.word[2];
        f.MBDY_SET = true;
    } else if (key == "node" && w.word[2] == "last") {
        f.NODE_LAST = true;  // the main body's node count, known once the topology is built
    } else if (key == "node") {
        f.NODE_LAST = false;
        double v = 0.0;
        if (read_numbers(w, 1, &v, mf) && std::abs(v) < 1.0e9)
            f.NODE = static_cast<int>(std::trunc(v));
        else
            ++g_force.bad_lines;
    } else if (key == "force" || key == "moment") {
        double v[3];
        if (read_numbers(w, 3, v, mf))
            (key == "force" ? f.FORCE : f.MOMENT) = Vec3(v[0], v[1], v[2]);
        else
            ++g_force.bad_lines;
    } else if (!key.empty()) {
        core::msg("*** ERROR *** Unknown command in force block: ", key,
                  ". Line number: ", mf.line_number, " Masterfile name: ", mf.filename);
    }
}

void FORCE_BASE_DUMP(const force_base_type& f) {
    core::msg("ID :", f.ID);
    core::msg("Main Body Name : ", f.MBDY_NAME);
    core::msg("Node : ", f.NODE);
}

void FORCE_BASE_ERROR(const force_base_type& f, const std::string& message) {
    core::message(STARS);
    core::msg("ERROR: ", message);
    FORCE_BASE_DUMP(f);
    core::message(STARS);
    throw StopRun{1, ""};
}

void FORCE_BASE_INITIALISE(force_base_type& f) {
    if (f.NODE_LAST) f.NODE = body::MAINBODY_NODE_COUNT(f.MBDY_NAME);
    int local = 0;
    body::body_type* b = body::BODY_AT_MAINBODY_NODE(f.MBDY_NAME, f.NODE, 0, local);
    if (!b) FORCE_BASE_ERROR(f, "Body not found (FORCE_BASE_INITIALISE)");
    f.BODY = b;
    f.BODY_NODE = local;
    const int ne = b->NELEM;
    if (f.BODY_NODE < 1 || f.BODY_NODE > ne + 1)
        FORCE_BASE_ERROR(f, "Node number out of range (FORCE_BASE_INITIALISE)");
    if (ne == 0) {
        // A body without elements: the force acts at its frame origin; it has no element
        // for the state queries of a library force.
        f.ELEM_NR = 0;
        f.ELEM_POS = 0.0;
    } else if (f.BODY_NODE == ne + 1) {
        f.ELEM_NR = ne;
        f.ELEM_POS = b->ELEM[ne - 1].LENGTH;
    } else {
        f.ELEM_NR = f.BODY_NODE;
        f.ELEM_POS = 0.0;
    }
}

void FORCE_BASE_UPDATE(force_base_type& f) {
    if (!f.BODY) return;
    body::BODY_EXTERNAL_FORCE(*f.BODY, f.BODY_NODE, f.FORCE);
    body::BODY_EXTERNAL_MOMENT(*f.BODY, f.BODY_NODE, f.MOMENT);
}

void FORCE_BASE_OUTPUT(force_base_type& f) { f.NOUT = 0; }

void FORCE_BASE_APPARENT_STIFFNESS(force_base_type&, MatX& K) { K.setZero(); }
void FORCE_BASE_APPARENT_DAMPING(force_base_type&, MatX& C) { C.setZero(); }

// ---- Library forces --------------------------------------------------------------------------

force_dll_type& FORCE_DLL_ADD() {
    auto& st = g_force;
    force_dll_type& f = st.FORCE_DLLS.emplace_back();
    f.BASE = &st.DLL_BASES.emplace_back();
    f.INIT_STRING = pad256("");
    return f;
}

void FORCE_DLL_INTERPRET_LINE(force_dll_type& f, const core::words_type& w,
                              const core::masterfile_type& mf) {
    const std::string& key = w.word[1];
    if (key == "dll") {
        f.DLL_NAME = w.word[2];
    } else if (key == "init") {
        f.INIT_NAME = w.word[2];
        f.INIT_STRING = pad256(w.word[3]);
    } else if (key == "update") {
        f.UPDATE_NAME = w.word[2];
    } else if (key == "output") {
        f.OUTPUT_NAME = w.word[2];
    } else if (key == "output_label") {
        f.OUTPUT_LABEL_NAME = w.word[2];
    } else {
        FORCE_BASE_INTERPRET_LINE(*f.BASE, w, mf);
    }
}

void FORCE_DLL_DUMP(const force_dll_type& f) {
    FORCE_BASE_DUMP(*f.BASE);
    core::msg("DLL name : ", f.DLL_NAME);
    core::msg("Procedure name : ", f.UPDATE_NAME);
}

// The block names the library's settings; the stop's own error line gives the reason with the
// library's name and the system's word on it, so that the console shows why (it shows the stop
// and the last lines of the log only).
void FORCE_DLL_ERROR(const force_dll_type& f, const std::string& message) {
    core::message(STARS);
    core::msg("ERROR: ", message);
    FORCE_DLL_DUMP(f);
    core::message(STARS);
    const std::string why = platform::dll_error();
    throw StopRun{1, core::cat("*** ERROR *** Force library ", f.DLL_NAME, ": ", message, why.empty() ? "" : ": ", why)};
}

void FORCE_DLL_LOADDLL(force_dll_type& f) {
    f.HANDLE = f.DLL_NAME.empty() ? nullptr : platform::LOADDLL(f.DLL_NAME);
    if (!f.HANDLE) FORCE_DLL_ERROR(f, "DLL could not be loaded (FORCE_DLL_INITIALISE)");
    if (!f.INIT_NAME.empty()) {
        f.INIT_PROC = platform::load_procedure<force_init_fn>(f.HANDLE, f.INIT_NAME);
        if (!f.INIT_PROC) FORCE_DLL_ERROR(f, "Init procedure could not be loaded (FORCE_DLL_INITIALISE)");
        std::string text = pad256(f.INIT_STRING);
        f.INIT_PROC(text.data(), TEXT_LEN);
    }
    f.UPDATE_PROC = platform::load_procedure<force_update_fn>(f.HANDLE, f.UPDATE_NAME);
    if (!f.UPDATE_PROC) FORCE_DLL_ERROR(f, "Update procedure could not be loaded (FORCE_DLL_INITIALISE)");
    f.OUTPUT_PROC = f.OUTPUT_NAME.empty()
                        ? nullptr
                        : platform::load_procedure<force_output_fn>(f.HANDLE, f.OUTPUT_NAME);
    if (!f.OUTPUT_LABEL_NAME.empty()) {
        f.OUTPUT_LABEL_PROC =
            platform::load_procedure<force_output_label_fn>(f.HANDLE, f.OUTPUT_LABEL_NAME);
        if (!f.OUTPUT_LABEL_PROC)
            FORCE_DLL_ERROR(f, "Output label procedure could not be loaded (FORCE_DLL_INITIALISE)");
    }
    f.LOADED = true;  // the library stays loaded until the process ends
}

void FORCE_DLL_UPDATE(force_dll_type& f, double time) {
    force_base_type& base = *f.BASE;
    if (!base.BODY || !f.UPDATE_PROC) return;
    const body::body_type& b = *base.BODY;
    const beam::beam_element_type& e = b.ELEM[base.ELEM_NR - 1];
    const double xy[2] = {0.0, 0.0};
    Vec3 r, v, a, omega, alpha;
    Vec4 euler;
    body::BODY_GET_STATE(b, e, base.ELEM_POS, xy, true, true, true, r, v, a);
    body::BODY_GET_STATE_ROT(b, e, base.ELEM_POS, true, true, euler, omega, alpha);
    Mat3 R = core::CAMAT(euler) * f.ORIENT_REF;
    double t = time;
    f.UPDATE_PROC(&t, r.data(), v.data(), a.data(), R.data(), omega.data(), alpha.data(),
                  base.FORCE.data(), base.MOMENT.data());
    if (!(core::all_finite(base.FORCE.data(), 3) & core::all_finite(base.MOMENT.data(), 3))) [[unlikely]] {
        const bool force = !core::all_finite(base.FORCE.data(), 3);
        not_finite(f, f.UPDATE_NAME, force ? "force" : "moment", force ? base.FORCE.data() : base.MOMENT.data(), 3,
                   time);
    }
    FORCE_BASE_UPDATE(base);
}

void FORCE_DLL_OUTPUT(force_dll_type& f) {
    if (!f.LOADED) FORCE_DLL_LOADDLL(f);
    if (!f.OUTPUT_PROC) return;
    force_base_type& base = *f.BASE;
    // The library writes NOUT values: never hand it less storage than that.
    if (base.NOUT > static_cast<int32_t>(base.OUT.size())) {
        base.OUT.resize(base.NOUT, 0.0);
        base.OUTLABEL.resize(base.NOUT, pad256(""));
    }
    double scratch = 0.0;
    double* values = base.NOUT > 0 ? base.OUT.data() : &scratch;
    const int32_t asked = base.NOUT;  // 0: the library answers with its channel count
    f.OUTPUT_PROC(&base.NOUT, values);
    if (asked > 0 && !core::all_finite(values, static_cast<std::size_t>(asked))) [[unlikely]]
        not_finite(f, f.OUTPUT_NAME, "output values", values, asked, core::global_vars().GLOBAL_TIME);
}

namespace {

// K(:, i) = -(QEXTALL(perturbed i) - QEXTALL(unperturbed)) / 1e-6 of the library's load, for
// the coordinates (stiffness) or the velocities (damping) of the force's body.
void apparent_matrix(force_dll_type& f, MatX& K, bool stiffness) {
    body::body_type& b = *f.BASE->BODY;
    const int n = b.NDOF;
    constexpr double h = 1.0e-6;
    K.setZero(n, n);
    VecX& state = stiffness ? b.QALL : b.QALLDOT;
    const VecX qext0 = b.QEXTALL;
    FORCE_DLL_UPDATE(f, 0.0);
    const VecX qextini = b.QEXTALL;
    const Vec4 euler0 = b.EULER;
    b.WRKNDOF = state;
    for (int i = 0; i < n; ++i) {
        b.QEXTALL = qext0;
        state = b.WRKNDOF;
        if (stiffness && i >= 3 && i < 6) {
            // A rotation of the frame by 1e-6 rad about its own axis i - 3.
            Vec4 q(std::cos(5.0e-7), 0.0, 0.0, 0.0);
            q(i - 2) = std::sin(5.0e-7);
            b.EULER = core::SUMROTREL(euler0, q);
            b.AMAT = core::CAMAT(b.EULER);
        } else {
            state(i) += h;
        }
        FORCE_DLL_UPDATE(f, 0.0);
        K.col(i) = (b.QEXTALL - qextini) / (-h);
        b.AMAT = core::CAMAT(euler0);
        b.EULER = euler0;
    }
    state = b.WRKNDOF;
    b.QEXTALL = qext0;
}

}  // namespace

void FORCE_DLL_APPARENT_STIFFNESS(force_dll_type& f, MatX& K) { apparent_matrix(f, K, true); }
void FORCE_DLL_APPARENT_DAMPING(force_dll_type& f, MatX& C) { apparent_matrix(f, C, false); }

void FORCE_DLL_INITIALISE(force_dll_type& f) {
    force_base_type& base = *f.BASE;
    FORCE_BASE_INITIALISE(base);
    if (base.ELEM_NR < 1)
        FORCE_DLL_ERROR(f, "Body without elements cannot carry a library force (FORCE_DLL_INITIALISE)");
    if (!f.LOADED) FORCE_DLL_LOADDLL(f);
    if (f.OUTPUT_PROC) {
        base.NOUT = 0;
        double scratch = 0.0;
        f.OUTPUT_PROC(&base.NOUT, &scratch);
        if (base.NOUT > 0) {
            base.OUT.assign(base.NOUT, 0.0);
            base.OUTLABEL.assign(base.NOUT, pad256(""));
        }
    }
    if (f.OUTPUT_LABEL_PROC && base.NOUT > 0) {
        for (int32_t i = 1; i <= base.NOUT; ++i) {
            std::string label = pad256("");
            int32_t ch = i;
            f.OUTPUT_LABEL_PROC(&ch, label.data(), TEXT_LEN);
            base.OUTLABEL[i - 1] = label;
        }
    }
    body::body_type& b = *base.BODY;
    f.ORIENT_REF = (b.AMAT * b.ELEM[base.ELEM_NR - 1].AXES).transpose();
    // The body keeps the symmetric parts of the library's apparent matrices. They are taken
    // once, at time 0, to help the Newton iterations (the load itself is the library's at
    // every evaluation), and their unsymmetric parts (moments of forces that follow the node,
    // loads of no potential such as a tabulated mooring line) would make the multiplier
    // matrix G K^-1 G^T of the general solve unsymmetric: the constraint solver factorises
    // one triangle of it, which for a light body between two constraints, whose effective
    // matrix the library's stiffness dominates, is not positive definite.
    MatX K;
    body::BODY_ALLOCATE_ADDITIONAL_STIFFNESS(b);
    FORCE_DLL_APPARENT_STIFFNESS(f, K);
    *b.KADD += 0.5 * (K + K.transpose());
    MatX C;
    body::BODY_ALLOCATE_ADDITIONAL_DAMPING(b);
    FORCE_DLL_APPARENT_DAMPING(f, C);
    *b.CADD += 0.5 * (C + C.transpose());
}

// ---- The list --------------------------------------------------------------------------------

force_class_type& FORCE_CLASS_ADD() {
    auto& list = g_force.FORCE_CLASSS;
    force_class_type& fc = list.emplace_back();
    fc.ID = static_cast<int>(list.size());
    return fc;
}

void FORCE_CLASS_INTERPRET_LINE(force_class_type& fc, const core::words_type& w,
                                const core::masterfile_type& mf) {
    if (fc.PBASE)
        FORCE_BASE_INTERPRET_LINE(*fc.PBASE, w, mf);
    else if (fc.PDLL)
        FORCE_DLL_INTERPRET_LINE(*fc.PDLL, w, mf);
}

void FORCE_CLASS_INPUT(core::masterfile_type*& mf) {
    std::string line;
    core::words_type w;
    int reset = 0;
    g_force.bad_lines = 0;
    // The sub-block line selects the kind (lines without a command before it are skipped).
    do {
        core::read_command(mf, line, w, reset, "force");
    } while (w.word[1].empty());
    const int index = static_cast<int>(g_force.FORCE_CLASSS.size());
    FORCE_CLASS_ADD();
    if (w.word[1] == "end") return;  // an empty block: no force
    {
        force_class_type& fc = g_force.FORCE_CLASSS[index];
        const std::string& kind = w.word[2];
        if (kind == "base") {
            fc.PBASE = &FORCE_BASE_ADD();
        } else if (kind == "dll") {
            fc.PDLL = &FORCE_DLL_ADD();
        } else {
            core::msg("*** ERROR *** Unknown force kind \"", kind,
                      "\" (base or dll); the force is not applied. Line number: ",
                      mf->line_number, " Masterfile name: ", mf->filename);
        }
    }
    for (;;) {
        core::read_command(mf, line, w, reset, "force");
        if (w.word[1] == "end") break;
        FORCE_CLASS_INTERPRET_LINE(g_force.FORCE_CLASSS[index], w, *mf);
    }
    // Up to the block's own end. A force block holds one sub-block: a second one, or any
    // other command here, would be lost without a word (a block whose `end force` is missing
    // would swallow the blocks after it), so it is reported and the run stops.
    int extra_lines = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "force");
        if (w.word[1] == "end") break;
        if (w.word[1].empty()) continue;
        ++extra_lines;
        core::msg("*** ERROR *** Command after the sub-block of a force block is not read (one sub-block per "
                  "force block). Line number: ",
                  mf->line_number, " Masterfile name: ", mf->filename);
        if (w.word[1] == "begin" && !w.word[2].empty()) core::skip_block(mf, w.word[2]);
    }
    if (extra_lines > 0)
        throw StopRun{1, core::cat("*** ERROR *** Force ", index + 1, " has ", extra_lines,
                                   " command(s) after its sub-block. Masterfile name: ", mf->filename)};
    if (g_force.bad_lines > 0)
        throw StopRun{1, core::cat("*** ERROR *** Force ", index + 1, " has ", g_force.bad_lines,
                                   " line(s) whose numbers could not be read. Masterfile name: ",
                                   mf->filename)};
}

void FORCE_CLASS_INITIALISE(force_class_type& fc) {
    if (fc.PBASE)
        FORCE_BASE_INITIALISE(*fc.PBASE);
    else if (fc.PDLL)
        FORCE_DLL_INITIALISE(*fc.PDLL);
}

void FORCE_CLASS_UPDATE(force_class_type& fc, double time) {
    if (fc.PBASE)
        FORCE_BASE_UPDATE(*fc.PBASE);
    else if (fc.PDLL)
        FORCE_DLL_UPDATE(*fc.PDLL, time);
}

void FORCE_CLASS_UPDATE_ALL(double time) {
    for (auto& fc : g_force.FORCE_CLASSS) FORCE_CLASS_UPDATE(fc, time);
}

void FORCE_CLASS_OUTPUT(force_class_type& fc) {
    if (fc.PBASE)
        FORCE_BASE_OUTPUT(*fc.PBASE);
    else if (fc.PDLL)
        FORCE_DLL_OUTPUT(*fc.PDLL);
}

std::string FORCE_CLASS_GETNAME(const force_class_type& fc) {
    const force_base_type* b = fc.PBASE ? fc.PBASE : fc.PDLL ? fc.PDLL->BASE : nullptr;
    return b && b->NAME_SET ? b->NAME : std::string();
}

force_base_type* FORCE_CLASS_GETBASE(force_class_type& fc) {
    return fc.PBASE ? fc.PBASE : fc.PDLL ? fc.PDLL->BASE : nullptr;
}

void FORCE_CLASS_APPARENT_STIFFNESS(force_class_type& fc, MatX& K) {
    if (fc.PBASE)
        FORCE_BASE_APPARENT_STIFFNESS(*fc.PBASE, K);
    else if (fc.PDLL)
        FORCE_DLL_APPARENT_STIFFNESS(*fc.PDLL, K);
}

void FORCE_CLASS_APPARENT_DAMPING(force_class_type& fc, MatX& C) {
    if (fc.PBASE)
        FORCE_BASE_APPARENT_DAMPING(*fc.PBASE, C);
    else if (fc.PDLL)
        FORCE_DLL_APPARENT_DAMPING(*fc.PDLL, C);
}

void FORCE_CLASS_DUMP(const force_class_type& fc) {
    if (fc.PBASE)
        FORCE_BASE_DUMP(*fc.PBASE);
    else if (fc.PDLL)
        FORCE_DLL_DUMP(*fc.PDLL);
}

void FORCE_CLASS_ERROR(const force_class_type& fc, const std::string& message) {
    if (fc.PBASE) FORCE_BASE_ERROR(*fc.PBASE, message);
    if (fc.PDLL) FORCE_DLL_ERROR(*fc.PDLL, message);
    throw StopRun{1, "ERROR: " + message};
}

// ---- Sensors ---------------------------------------------------------------------------------

namespace {

force_class_type* find_force(const std::string& name) {
    if (name.empty()) return nullptr;
    for (auto& fc : g_force.FORCE_CLASSS) {
        const force_base_type* b = FORCE_CLASS_GETBASE(fc);
        if (b && b->NAME_SET && b->NAME == name) return &fc;
    }
    return nullptr;
}

}  // namespace

void FORCE_CLASS_OUTPUT_DEF(const core::words_type& words, core::masterfile_type& mf,
                            core::output_type& output) {
    auto fail = [&]() {
        command_line_error(mf);
        throw StopRun{1, ""};
    };
    if (g_force.FORCE_CLASSS.empty()) {
        core::message("*** ERROR *** Force module sensor used before defined");
        core::message("Make sure Force module is written earlier in input file than where its sensor is used");
        fail();
    }
    force_class_type* fc = find_force(words.word[2]);
    if (!fc) fail();
    force_base_type& base = *FORCE_CLASS_GETBASE(*fc);
    base.NOUT = 0;
    FORCE_CLASS_OUTPUT(*fc);
    const int n = base.NOUT;
    if (n <= 0) fail();
    const int first = output.NSENSOR();
    core::INC_OUTPUT_SENSOR(output, n);
    std::vector<int> flags(n, 0);
    int status = 0;
    core::GET_ONLY_EXCLUDE(words, flags, status);
    for (int j = 0; j < n; ++j) {
        core::sensor_type& s = output.SENSOR[first + j];
        s.WORDS[1] = core::sensor_word(words, 1);
        s.WORDS[2] = core::sensor_word(words, 2);
        s.LABEL = core::GET_LABEL(words);
        s.ONLY_EXCL = flags[j] == -1;
    }
    if (status == -1) fail();
}

void FORCE_CLASS_OUTPUT_CALC(core::output_mode mode, core::output_type& output,
                             bool /*first_iteration*/) {
    int s = 0;  // 0-based sensor index
    const int ns = output.NSENSOR();
    while (s < ns) {
        const core::sensor_type& sen = output.SENSOR[s];
        if (sen.WORDS[1] != "force") {
            ++s;
            continue;
        }
        force_class_type* fc = find_force(sen.WORDS[2]);
        force_base_type* base = fc ? FORCE_CLASS_GETBASE(*fc) : nullptr;
        if (base) FORCE_CLASS_OUTPUT(*fc);
        if (!base || base->NOUT <= 0) {
            ++s;
            continue;
        }
        const std::string& name = sen.WORDS[2];
        core::channel_type& ch = work_channel();
        for (int j = 1; j <= base->NOUT && s < ns; ++j, ++s) {
            char num[16];
            std::snprintf(num, sizeof num, "%4d", j);
            ch.NAME.assign("FORCE ").append(name).append(num);
            ch.DESCRIPTION.assign(ch.NAME).append(1, ' ');
            if (j <= static_cast<int>(base->OUTLABEL.size())) ch.DESCRIPTION.append(field_text(base->OUTLABEL[j - 1]));
            ch.UNIT.assign(1, '?');
            ch.VALUE = j <= static_cast<int>(base->OUT.size()) ? base->OUT[j - 1] : 0.0;
            if (!output.SENSOR[s].ONLY_EXCL) core::PUT_OUTPUT(s + 1, ch, mode, output);
        }
    }
}

}  // namespace ardvane::loadlink
