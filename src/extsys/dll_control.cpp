/*
 * Holds the records of all controller libraries and takes them through reading, initialisation,
 * calls and closing in the order of the input. DLL_INPUT creates an entry with a pointer to a
 * record of its kind, and the loops over DLL_INFO pass each record to the routines of that kind.
 * Initialisation has to come before the calls, since it loads the procedures and sizes the
 * vectors. The remaining functions are helpers for those routines: they check sizes, open the
 * library, work out when a call is due and write out the text a library returns.
 */
#include "extsys/dll_control.hpp"

#include <algorithm>
#include <cstring>

#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "core/output_input.hpp"
#include "core/stop.hpp"

namespace ardvane::extsys {

DllState& dll_state() {
    static DllState state;
    return state;
}

// The state object itself stays in place, but its contents are replaced, so pointers to its
// entries or records must not be kept across this call.
void reset_dll_state() { dll_state() = DllState{}; }

void DLL_INPUT(core::masterfile_type*& mf) {
    DllState& st = dll_state();
    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "dll");
        const std::string& word = w.word[1];
        if (word.empty()) continue;
        if (word == "end") {
            core::message("DLL commands read with succes");
            return;
        }
        if (word != "begin") {
            core::error_in_command_line(*mf);
            continue;
        }
        const std::string& kind = w.word[2];
        if (kind == "ardvane_dll") {
            core::dll_info_type& entry = core::INC_DLL_INFO_ALL(st.DLL_INFO);
            entry.KIND = "ardvane_dll";
            // The entry keeps the address of this record, so ARDVANE_DLLS must be a container that
            // does not move its elements when it grows.
            ardvane_dll_type& dll = st.ARDVANE_DLLS.emplace_back();
            dll.OUTPUT.DATA_FORMAT = "ardvane_dll";
            entry.ARDVANE_DLL = &dll;
            ARDVANE_DLL_INPUT(mf, entry);
        } else if (kind == "type2_dll") {
            core::dll_info_type& entry = core::INC_DLL_INFO_ALL(st.DLL_INFO);
            entry.KIND = "type2_dll";
            entry.TYPE2_DLL = &st.TYPE2_DLLS.emplace_back();
            TYPE2_DLL_INPUT(mf, entry);
        } else {
            // An unknown sub-block is passed over whole, so that its `end` does not end
            // the `dll` block.
            core::error_in_command_line(*mf);
            if (!kind.empty()) core::skip_block(mf, kind);
        }
    }
}

void CALL_DLL_INIT_ALL() {
    for (core::dll_info_type& e : dll_state().DLL_INFO) {
        if (e.KIND == "ardvane_dll" && e.ARDVANE_DLL) {
            ARDVANE_DLL_INIT(*e.ARDVANE_DLL);
        } else if (e.KIND == "type2_dll" && e.TYPE2_DLL) {
            TYPE2_DLL_INIT(*e.TYPE2_DLL);
        }
    }
}

// Runs in the order of the input. An `ardvane_dll` evaluates its sensors within its own call,
// hence after the actions of the `ardvane_dll` entries before it have been applied.
void CALL_DLL_ALL(bool newstep) {
    for (core::dll_info_type& e : dll_state().DLL_INFO) {
        if (e.ARDVANE_DLL) {
            ARDVANE_DLL_CALL(*e.ARDVANE_DLL, newstep);
        } else if (e.TYPE2_DLL) {
            TYPE2_DLL_CALL(*e.TYPE2_DLL, newstep);
        }
    }
}

// ARDVANE_DLL_CLOSE also clears the procedure pointers, so an ARDVANE_DLL_CALL that comes later
// returns without entering the library.
void CALL_DLL_CLOSE_ALL() {
    for (core::dll_info_type& e : dll_state().DLL_INFO) {
        if (e.ARDVANE_DLL) {
            ARDVANE_DLL_CLOSE(*e.ARDVANE_DLL);
        } else if (e.TYPE2_DLL) {
            TYPE2_DLL_CLOSE(*e.TYPE2_DLL);
        }
    }
}

bool read_dll_values(const core::words_type& words, int count, double* values) {
    int status = 0;
    // The values start at word 2, right after the command word.
    core::GET_PARAMETERS(words, 2, count, values, status);
    return status == 0;
}

bool read_array_sizes(const core::words_type& words, const char* command, int& n_out, int& n_in) {
    double v[2] = {0.0, 0.0};
    if (!read_dll_values(words, 2, v)) return false;
    // Both sizes are tested before either is stored, so a refused line leaves n_out and n_in as
    // they were.
    if (core::round_int(v[0]) < 0 || core::round_int(v[1]) < 0) {
        core::msg("*** ERROR *** Negative array size in command line: ", command, " ", v[0], " ", v[1]);
        return false;
    }
    core::check_input_count(v[0], sizeof(double), command);
    core::check_input_count(v[1], sizeof(double), command);
    n_out = core::round_int(v[0]);
    n_in = core::round_int(v[1]);
    return true;
}

// Input errors are only reported while reading; the run stops here, at initialisation, before a
// library is opened with unknown sizes or names.
void check_read_whole(bool read_whole, const std::string& filename, const char* kind) {
    if (read_whole) return;
    throw StopRun{1, core::cat("*** ERROR *** DLL ", filename, ": its ", kind,
                               " sub-block was not read whole (see the errors above), so its array sizes or "
                               "procedure names are not known - the DLL is not called")};
}

// Does not return. `extent` is the position of the last value written, so a declared size of 6
// with extent 8 means the library went two values too far.
void report_overrun(const std::string& filename, const std::string& procedure, const char* array,
                    const char* command, int declared, int extent) {
    throw StopRun{1, core::cat("*** ERROR *** DLL ", filename, ", procedure ", procedure, ": it wrote up to value ",
                               extent, " of the ", array, " values, whose declared size is ", declared, " (",
                               command, ") - stopping")};
}

// Fewer actions than values are allowed, and the surplus values drive nothing. With n_in 3 a
// fourth action stops the run. The test uses the n_in known at that moment; a later `arraysizes`
// line repeats it.
void check_action_count(int n_in, const dll_input_type& input) {
    if (n_in < input.ACTIONS.count()) {
        throw StopRun{1, "*** ERROR *** More sensors in action list than possible due to array size of input vector"};
    }
}

void read_controller_sub_block(core::masterfile_type*& mf, const std::string& sub, core::output_type& output,
                               dll_input_type& input, int n_in) {
    if (sub == "output") {
        core::MASTEROUTPUT(mf, output);
    } else if (sub == "actions") {
        DLL_ACTION_INPUT(mf, input.ACTIONS);
        check_action_count(n_in, input);
    } else {
        core::error_in_command_line(*mf);
        if (!sub.empty()) core::skip_block(mf, sub);
    }
}

// The handle returned is never null, because a failed load stops the run. StopRun carries no text
// here since the reason has been written already.
platform::dll_handle open_controller_library(const std::string& filename) {
    core::msg("External DLL ", filename, " is attempted to open");
    platform::dll_handle handle = platform::LOADDLL(filename);
    if (!handle) {
        core::msg("*** ERROR *** DLL ", filename, " could not be loaded - error!");
        const std::string why = platform::dll_error();
        if (!why.empty()) core::message(why);
        throw StopRun{1, ""};
    }
    core::msg("Succes opening external DLL ", filename);
    return handle;
}

void size_controller_vectors(core::output_type& output, dll_input_type& input, int n_out, int n_in) {
    if (output.NSENSOR() > n_out) {
        throw StopRun{1, "*** ERROR *** Too many sensors in DLL outvec compared to array size"};
    }
    // Sized by the declared n_out and not by the sensor count: with n_out 5 and three sensors
    // there are five channels, so the copy in ARDVANE_DLL_CALL covers the whole array sent.
    output.OV.assign(static_cast<std::size_t>(n_out), core::channel_type{});
    // A controller sees its sensors in every step the run makes, also in a last step that
    // a stop time off the step grid adds.
    output.ISTART = 1;
    output.ISTOP = 0;
    output.window_fixed = true;
    input.VECTOR.allocate(n_in);
    DLL_ACTION_BIND(input);
}

int control_period(double deltat, const std::string& filename) {
    if (deltat == 0.0) return 1;
    const double dt = core::global_vars().GLOBAL_DELTAT;
    // The interval becomes a whole number of time steps: 0.1 s at steps of 0.02 s gives 5. An
    // interval of 0.004 s gives 0.2, which rounds to 0 and leads to the warning and a period of 1.
    const int period = dt > 0.0 ? core::nint(deltat / dt) : 1;
    if (period >= 1) return period;
    core::msg("*** WARNING *** Control interval ", deltat, " of DLL ", filename, " is shorter than half a time step (",
              dt, ") - the DLL is called at every time step");
    return 1;
}

bool control_instant(int& counter, double& last_time, int period) {
    const double t = core::global_vars().GLOBAL_TIME;
    // The counter moves only when the time has changed, so all Newton iterations of a step get the
    // same answer. From counter 0 with period 3, new times give 1, 2, 0, and the third is the
    // control instant. This must therefore be asked in every step, also when no call is due.
    if (t != last_time) {
        counter = counter + 1;
        if (counter == period) counter = 0;
        last_time = t;
    }
    return counter == 0;
}

// The text ends at the first zero byte or at the full length, less its trailing blanks. The view
// points into `area` and holds only as long as that buffer is unchanged.
std::string_view library_text(const char* area) {
    std::size_t n = 0;
    while (n < DLL_TEXT_LEN && area[n] != '\0') ++n;
    while (n > 0 && area[n - 1] == ' ') --n;
    return {area, n};
}

void write_library_message(char (&area)[DLL_TEXT_LEN]) {
    if (area[DLL_TEXT_LEN - 1] == '\0') {
        // Only the zero bytes at the end become blanks; one inside the text still ends it in
        // library_text. The buffer stays padded this way for the next call.
        for (int i = DLL_TEXT_LEN - 1; i >= 0 && area[i] == '\0'; --i) area[i] = ' ';
    }
    const std::string_view text = library_text(area);
    // An empty text or a single character is not written.
    if (text.size() > 1) core::message(text);
}

}  // namespace ardvane::extsys
