// The `ext_sys` block, the library binding and the name lookups.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "body/newmark.hpp"
#include "core/finite.hpp"
#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "extsys/esys.hpp"
#include "platform/dynlib.hpp"

namespace ardvane::extsys {

namespace {

// Strips blanks only, so a tab at the end stays; a text of nothing but blanks comes back empty.
std::string rtrim(const std::string& s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Starts with a blank so that callers can append it directly to their message text.
std::string where(const core::masterfile_type& mf) {
    return core::cat(" in command line ", mf.line_number, " Masterfile name: ", mf.filename);
}

// Never returns, which is why callers use what they parsed straight after the check without an
// else branch.
[[noreturn]] void input_error(const core::masterfile_type& mf, const std::string& what) {
    throw StopRun{1, core::cat("*** ERROR *** ", what, where(mf), " (ext_sys block)")};
}

// Reads word 2, the first argument after the command word. The bound of 2,000,000,000 lies inside
// the 32-bit range, so the cast to int at the end cannot change the value.
int read_integer(const core::words_type& w, const core::masterfile_type& mf, const char* command) {
    long v = 0;
    if (!core::parse_integer(w.word[2], v) || v < -2000000000L || v > 2000000000L)
        input_error(mf, core::cat("The ", command, " command needs a whole number, not '", w.word[2], "'"));
    return static_cast<int>(v);
}

// Words 2 .. last of a data line, each followed by one blank, in 256 characters.
std::string data_line(const core::words_type& w, const core::masterfile_type& mf) {
    std::string text;
    // Word 1 is the command itself. The blank added after the last word counts towards the limit:
    // `data 1.5 abc` gives "1.5 abc ", 8 characters, while a single word of 256 characters makes
    // 257 and is refused.
    for (int k = 2; k <= w.word_count; ++k) text += w.word[k] + ' ';
    if (text.size() > static_cast<std::size_t>(ESYS_DATA_LINE_LEN))
        input_error(mf, core::cat("An ext_sys data line holds ", text.size(), " characters, more than ",
                                  ESYS_DATA_LINE_LEN));
    // The fixed length matters to ESYS_INPUT, which overwrites exactly one 256-character slot of
    // SDATA with this text.
    text.resize(ESYS_DATA_LINE_LEN, ' ');
    return text;
}

// Replaces all eight names at once: prefix "moor" gives "moor_init", "moor_exit" and so on. A
// single name set by an earlier line of the block is therefore lost, while one set by a later line
// overrides the prefix.
void set_module(esys_type& sys, const std::string& prefix) {
    sys.INIT_NAME = prefix + "_init";
    sys.INITCOND_NAME = prefix + "_initcond";
    sys.UPDATE_NAME = prefix + "_update";
    sys.RESIDUAL_NAME = prefix + "_residual";
    sys.VISUAL_NAME = prefix + "_visual";
    sys.OUTPUT_NAME = prefix + "_output";
    sys.INPUT_NAME = prefix + "_input";
    sys.EXIT_NAME = prefix + "_exit";
}

// Hands back the address of the matching name inside the record, so the caller assigns through it.
// Null tells ESYS_INPUT that the word is not a procedure command and that the remaining commands
// are still to be tried.
std::string* slot_name(esys_type& sys, const std::string& command) {
    if (command == "init") return &sys.INIT_NAME;
    if (command == "initcond") return &sys.INITCOND_NAME;
    if (command == "update") return &sys.UPDATE_NAME;
    if (command == "residual") return &sys.RESIDUAL_NAME;
    if (command == "visual") return &sys.VISUAL_NAME;
    if (command == "output") return &sys.OUTPUT_NAME;
    if (command == "input") return &sys.INPUT_NAME;
    if (command == "exit") return &sys.EXIT_NAME;
    return nullptr;
}

template <class F>
F bind_slot(esys_type& sys, const std::string& name, const char* slot) {
    // Without a library handle no lookup is tried and the slot stays null. A missing procedure is
    // only reported here; ESYS_INITIALISE decides after all eight slots whether the run can go on,
    // so the user sees every missing name in one run.
    F proc = sys.DLL_HANDLE ? platform::load_procedure<F>(sys.DLL_HANDLE, name) : nullptr;
    if (!proc) core::msg("Procedure ", slot, " could not be loaded (ESYS_INITIALISE) ", rtrim(name));
    return proc;
}

// n x m, zero; sizes below one are raised to one where the record keeps a row and column.
MatX zeros(int rows, int cols) { return MatX::Zero(rows, cols); }

}  // namespace

esys_type& ESYS_ADD() {
    auto& systems = esys_state().ESYSS;
    esys_type& sys = systems.emplace_back();
    // Taken after the record is appended, so the first system gets 1 and 0 stays free to mean "not
    // found".
    sys.NUMBER = static_cast<int>(systems.size());
    return sys;
}

// Handles one command per pass, in the order of the input, and that order matters: `ndata` has to
// come before the `data` lines, `symsys 1` before `bandwidth`, and `module` before any single
// procedure name.
void ESYS_INPUT(core::masterfile_type*& mf, esys_type& sys) {
    std::string line;
    core::words_type w;
    int reset = 0;
    int data_count = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "ext_sys");
        const std::string& cmd = w.word[1];
        if (cmd.empty()) continue;
        if (cmd == "end") {
            core::message("extsys commands read with succes");
            return;
        }
        if (cmd == "name") {
            sys.NAME = w.word[2];
        } else if (cmd == "dll") {
            sys.DLL_NAME = w.word[2];
        } else if (cmd == "module") {
            set_module(sys, rtrim(w.word[2]));
        } else if (std::string* slot = slot_name(sys, cmd)) {
            *slot = w.word[2];
        } else if (cmd == "newmark_beta_gamma" || cmd == "newmark") {
            double beta = 0.0, gamma = 0.0;
            if (!core::parse_number(w.word[2], beta) || !core::parse_number(w.word[3], gamma))
                input_error(*mf, core::cat("The ", cmd, " command needs two numbers, beta and gamma"));
            // OWN_NEWMARK owns the record and NEWMARK is only a plain pointer to it. A repeated
            // command releases the previous record, so the pointer has to be set again each time,
            // as is done below.
            sys.OWN_NEWMARK = std::make_shared<body::newmark_type>();
            sys.OWN_NEWMARK->beta = beta;
            sys.OWN_NEWMARK->gamma = gamma;
            sys.NEWMARK = sys.OWN_NEWMARK.get();
        } else if (cmd == "ndata") {
            // A second count would blank SDATA again and lose the data lines already stored.
            if (sys.ndata_given) input_error(*mf, "A second ndata command");
            double n = 0.0;
            int status = 0;
            core::GET_PARAMETERS(w, 2, 1, &n, status);
            // Tested before the conversion to int, which is undefined for NaN or values out of
            // range. The limit also keeps the text length within the int32_t given to init:
            // 1,000,000 lines x 256 = 256,000,000 characters.
            if (status != 0 || !std::isfinite(n) || std::fabs(n) > 1.0e6) {
                core::msg("*** ERROR *** ", where(*mf));
                // The rest of the block is not read as ext_sys commands; pass over it to its
                // end so that it cannot close the structure block.
                core::skip_block(mf, "ext_sys");
                // Commands after the bad line are not applied; the caller goes on with the record
                // as filled so far, NDATA still 0.
                return;
            }
            sys.ndata_given = true;
            // 2.5 becomes 3 and -4 becomes 0.
            sys.NDATA = std::max(static_cast<int>(std::round(n)), 0);  // halves away from zero
            // Filled with blanks up front, so announced lines that never come reach the library as
            // blank lines and the text length stays NDATA x 256.
            sys.SDATA.assign(static_cast<std::size_t>(sys.NDATA) * ESYS_DATA_LINE_LEN, ' ');
        } else if (cmd == "data") {
            ++data_count;
            // NDATA is 0 until `ndata` is read, so a data line ahead of it also ends up here and
            // is dropped with a message.
            if (data_count > sys.NDATA) {
                core::msg("*** ERROR ***  too many ESYS data lines", where(*mf));
            } else {
                sys.SDATA.replace(static_cast<std::size_t>(data_count - 1) * ESYS_DATA_LINE_LEN,
                                  ESYS_DATA_LINE_LEN, data_line(w, *mf));
            }
        } else if (cmd == "symsys") {
            sys.SYMSYS = read_integer(w, *mf, "symsys");
        } else if (cmd == "bandwidth") {
            // Looks at SYMSYS as read so far. When `symsys 1` only follows later, the width has
            // already been ignored and BANDWIDTH stays 0, the dense case.
            if (sys.SYMSYS == 1) {
                const int b = read_integer(w, *mf, "bandwidth");
                if (b < 0) input_error(*mf, "A negative bandwidth");
                sys.BANDWIDTH = b;
            } else {
                core::msg("*** WARNING *** ", where(*mf),
                          ": BANDWIDTH specification only valid for symmetric systems (ignored)!");
            }
        } else {
            core::msg("*** ERROR *** ", where(*mf));
        }
    }
}

void ESYS_INITIALISE(esys_type& sys) {
    if (sys.DLL_NAME.empty())
        throw StopRun{1, core::cat("*** ERROR *** The ext_sys block of system '", sys.NAME,
                                   "' names no library (dll command)")};
    sys.DLL_HANDLE = platform::LOADDLL(rtrim(sys.DLL_NAME));
    // Does not stop yet: the slots below are then reported one by one, and the test after them
    // ends the run.
    if (!sys.DLL_HANDLE) core::msg("DLL could not be loaded (ESYS_INITIALISE) ", rtrim(sys.DLL_NAME));
    sys.INIT_PROC = bind_slot<esys_init_fn>(sys, sys.INIT_NAME, "INIT");
    sys.INITCOND_PROC = bind_slot<esys_initcond_fn>(sys, sys.INITCOND_NAME, "INITCOND");
    sys.UPDATE_PROC = bind_slot<esys_update_fn>(sys, sys.UPDATE_NAME, "UPDATE");
    sys.RESIDUAL_PROC = bind_slot<esys_residual_fn>(sys, sys.RESIDUAL_NAME, "RESIDUAL");
    sys.VISUAL_PROC = bind_slot<esys_visual_fn>(sys, sys.VISUAL_NAME, "VISUAL");
    sys.OUTPUT_PROC = bind_slot<esys_output_fn>(sys, sys.OUTPUT_NAME, "OUTPUT");
    sys.INPUT_PROC = bind_slot<esys_input_fn>(sys, sys.INPUT_NAME, "INPUT");
    sys.EXIT_PROC = bind_slot<esys_exit_fn>(sys, sys.EXIT_NAME, "EXIT");
    // Without these the system cannot be simulated: stop before calling anything.
    if (!sys.DLL_HANDLE || !sys.INIT_PROC || !sys.INITCOND_PROC || !sys.UPDATE_PROC || !sys.RESIDUAL_PROC)
        throw StopRun{1, core::cat("*** ERROR *** External system '", sys.NAME, "': library ",
                                   rtrim(sys.DLL_NAME), " or one of its init, initcond, update and "
                                   "residual procedures is missing")};
    // From here on the four required procedures are known to be present; visual, output, input and
    // exit may still be null, so their callers have to test them.
    ESYS_START(sys);
}

// The order is fixed: init declares the sizes, the arrays are created from them, and only then can
// initcond write into them. INIT_PROC and INITCOND_PROC are called untested, so they must be bound
// beforehand.
void ESYS_START(esys_type& sys) {
    int32_t nr = 0, nq = 0, nout = 0, nvis = 0, nvis_header = 0;
    sys.INIT_PROC(&sys.INSTANCE, &nr, &nq, &nout, &nvis, &nvis_header, sys.SDATA.data(),
                  static_cast<int32_t>(sys.SDATA.size()));
    // Comes before the size limit because a negative count could hide in the sum: nr = -5 with nq
    // = 10 would look like 5 degrees of freedom.
    if (nr < 0 || nq < 0 || nout < 0 || nvis < 0 || nvis_header < 0)
        throw StopRun{1, core::cat("*** ERROR *** The init procedure of external system '", sys.NAME,
                                   "' returned a negative size (nr ", nr, ", nq ", nq, ", nout ", nout,
                                   ", nvis ", nvis, ", nvis_header ", nvis_header, ")")};
    // The system's dense matrices take (nr + nq)^2 values each: a size beyond the limit of one
    // array of the model is refused before anything is allocated (nr + nq itself may pass the
    // int range).
    const double ntot = double(nr) + double(nq);
    // Computed in double so that the product cannot overflow: 20,000 degrees of freedom give 4e8
    // entries of 8 bytes, 3.2e9 bytes for one matrix.
    if (ntot * ntot * double(sizeof(double)) > core::MAX_INPUT_ARRAY_BYTES)
        throw StopRun{1, core::cat("*** ERROR *** The init procedure of external system '", sys.NAME, "' returned ", nr,
                                   " + ", nq, " degrees of freedom: their ", ntot, " x ", ntot,
                                   " matrices would exceed the limit of one array of the model (",
                                   core::MAX_INPUT_ARRAY_BYTES / (1024.0 * 1024.0 * 1024.0), " GiB)")};
    sys.NR = nr;
    sys.NQ = nq;
    sys.NOUT = nout;
    sys.NVIS = nvis;
    sys.NVIS_HEADER = nvis_header;
    // An int sum, which relies on the limit test above: nr = nq = 2,000,000,000 would overflow
    // here.
    sys.NTOT = nr + nq;

    // With nr = 6 and nq = 0 the internal blocks are still 1 x 1 zeros while the full matrices are
    // 6 x 6. Loops must therefore take their bounds from NR, NQ and NTOT, not from the array
    // sizes.
    const int nr1 = std::max(nr, 1), nq1 = std::max(nq, 1), n = sys.NTOT;
    sys.KEFFRR = zeros(nr1, nr1);
    sys.KEFFRQ = zeros(nr1, nq1);
    sys.KEFFQR = zeros(nq1, nr1);
    sys.KEFFQQ = zeros(nq1, nq1);
    sys.FACKEFFRR = zeros(nr1, nr1);
    sys.FACKEFFQQ = zeros(nq1, nq1);
    sys.IPVT.assign(static_cast<std::size_t>(nq1), 0);
    sys.WORKQR = zeros(nq1, nr1);
    sys.WORKRR = zeros(nr1, nr1);
    sys.IPVTR.assign(static_cast<std::size_t>(nr1), 0);
    sys.WORKRN = zeros(nr1, sys.NRHS);
    sys.WORKQN = zeros(nq1, sys.NRHS);
    sys.MEFF = zeros(n, n);
    sys.CEFF = zeros(n, n);
    sys.KEFF = zeros(n, n);
    sys.WRKNDOFNDOF = zeros(n, n);
    for (VecX* v : {&sys.WRKNDOF, &sys.QALL, &sys.QALLDOT, &sys.QALLDOT2, &sys.PREDQ, &sys.PREDQDOT,
                    &sys.QRES, &sys.GRES, &sys.TOTRES, &sys.INC})
        *v = VecX::Zero(n);
    sys.WRKVIS = VecX::Zero(nvis);
    sys.OUTPUT = VecX::Zero(nout);

    // The library gets bare addresses without a length and writes NR + NQ values to each. Entries
    // it leaves alone keep the zero set above.
    sys.INITCOND_PROC(&sys.INSTANCE, sys.QALL.data(), sys.QALLDOT.data(), sys.QALLDOT2.data());
    const std::pair<const VecX*, const char*> state[] = {
        {&sys.QALL, "initial positions"},
        {&sys.QALLDOT, "initial velocities"},
        {&sys.QALLDOT2, "initial accelerations"}};
    // Tested in the order of the list, so bad positions are named before bad velocities or
    // accelerations.
    for (const auto& [v, quantity] : state)
        if (!core::all_finite(v->data(), static_cast<std::size_t>(n)))
            ESYS_NOT_FINITE(sys, sys.INITCOND_NAME, quantity, v->data(), n, 1, core::global_vars().GLOBAL_TIME);
}

void ESYS_READ_BLOCK(core::masterfile_type*& mf) {
    // The reference stays valid when later blocks append further systems, because a deque does not
    // move its elements when it grows at the end.
    esys_type& sys = ESYS_ADD();
    ESYS_INPUT(mf, sys);
    ESYS_INITIALISE(sys);
}

// When two systems share a name, the one read first is returned and the later one cannot be
// reached by name.
esys_type* ESYS_GETBYNAME(const std::string& name) {
    // Compared without copies: controller actions look their system up in every iteration.
    auto trimmed = [](std::string_view s) {
        const auto end = s.find_last_not_of(' ');
        return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
    };
    const std::string_view key = trimmed(name);
    if (key.empty()) return nullptr;  // a system without a name is found by none
    for (esys_type& sys : esys_state().ESYSS)
        if (trimmed(sys.NAME) == key) return &sys;
    return nullptr;
}

// The result counts from 1, so subtract 1 before using it as an index into ESYSS.
int ESYS_GETINDEXBYNAME(const std::string& name) {
    const esys_type* sys = ESYS_GETBYNAME(name);
    return sys ? sys->NUMBER : 0;
}

// Does nothing for a library without an exit procedure, which is optional. The library stays
// loaded and the record stays in ESYSS.
void ESYS_EXIT(esys_type& sys) {
    if (sys.EXIT_PROC) sys.EXIT_PROC(&sys.INSTANCE);
}

}  // namespace ardvane::extsys
