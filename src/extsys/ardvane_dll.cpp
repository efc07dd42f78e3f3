// The single-routine interface of controller libraries (`ardvane_dll` sub-blocks).
//
//   begin ardvane_dll ;
//     name <name> ;                 for `dll` sensors by name
//     filename <library> ;          required
//     dll_subroutine <proc> ;       required
//     deltat <s> ;                  control interval (default: every time step)
//     arraysizes <n_out> <n_in> ;   required
//     init_string <text> ;          handed to the init procedure
//     begin output ; <sensor lines> ; end output ;
//     begin actions ; <action lines> ; end actions ;
//   end ardvane_dll ;
//
// The init and message procedures are named after the main procedure with its last
// character replaced: `ctrl` gives `ctr_init` and `ctr_message` (the names existing
// libraries export). At a control instant every Newton iteration evaluates the sensors,
// calls the library with them in single precision and applies what it returns.
#include <algorithm>

#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "core/stop.hpp"
#include "extsys/dll_control.hpp"

namespace ardvane::extsys {

namespace {

// The main procedure's name with its last character replaced by `suffix`.
std::string companion_name(const std::string& routine, const char* suffix) {
    return routine.substr(0, routine.empty() ? 0 : routine.size() - 1) + suffix;
}

}  // namespace

void ARDVANE_DLL_INPUT(core::masterfile_type*& mf, core::dll_info_type& entry) {
    ardvane_dll_type& dll = *entry.ARDVANE_DLL;
    dll.OUTPUT.SENSOR.clear();
    bool routine_given = false;
    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "ardvane_dll");
        const std::string& word = w.word[1];
        double v[1] = {0.0};
        if (word.empty()) {
            continue;
        } else if (word == "filename") {
            dll.filename = w.word[2];
            dll.filename_given = true;
        } else if (word == "name") {
            entry.NAME = w.word[2];
        } else if (word == "dll_subroutine") {
            dll.dll_subroutine = w.word[2];
            routine_given = true;
        } else if (word == "deltat") {
            if (!read_dll_values(w, 1, v)) break;
            dll.deltat = v[0];
        } else if (word == "arraysizes") {
            if (!read_array_sizes(w, "arraysizes", dll.n_out, dll.n_in)) break;
            dll.arraysizes_given = true;
            // The actions must never read beyond the returned values.
            check_action_count(dll.n_in, dll.INPUT);
        } else if (word == "init_string") {
            dll.init_string = w.word[2];
        } else if (word == "begin") {
            read_controller_sub_block(mf, w.word[2], dll.OUTPUT, dll.INPUT, dll.n_in);
        } else if (word == "end") {
            dll.read_whole = dll.filename_given && routine_given && dll.arraysizes_given;
            if (dll.read_whole) {
                core::message("Dll input commands read with succes");
            } else {
                core::message("*** ERROR *** Not all needed DLL input commands present - error");
            }
            return;
        } else {
            core::error_in_command_line(*mf);
        }
    }
    // A number that could not be read: the rest of the sub-block is passed over.
    core::skip_block(mf, "ardvane_dll");
}

void ARDVANE_DLL_INIT(ardvane_dll_type& dll) {
    const std::string& file = dll.filename;
    core::message("Initialization of external DLLs");
    check_read_whole(dll.read_whole, file, "ardvane_dll");
    dll.period = control_period(dll.deltat, file);
    dll.handle = open_controller_library(file);

    dll.proc = platform::load_procedure<ardvane_main_fn>(dll.handle, dll.dll_subroutine);
    if (!dll.proc) {
        core::msg("*** ERROR *** The DLL subroutine", dll.dll_subroutine, " could not be loaded - error!");
        throw StopRun{1, ""};
    }

    if (!dll.init_string.empty()) {
        const std::string name = companion_name(dll.dll_subroutine, "_init");
        dll.proc_init = platform::load_procedure<ardvane_init_fn>(dll.handle, name);
        if (!dll.proc_init) {
            core::msg("*** ERROR *** The DLL subroutine ", name, " could not be found - not used");
        } else {
            core::message("DLL subroutine init called");
            // The text in its blank-padded field; the length leaves out its last character.
            std::string field = dll.init_string.substr(0, DLL_TEXT_LEN);
            const int length = std::max(static_cast<int>(field.size()) - 1, 0);
            field.resize(DLL_TEXT_LEN, ' ');
            dll.proc_init(field.data(), length);
        }
    }

    const std::string message_name = companion_name(dll.dll_subroutine, "_message");
    dll.proc_message = platform::load_procedure<dll_message_fn>(dll.handle, message_name);
    if (!dll.proc_message) {
        core::msg("*** INFO *** The DLL subroutine ", message_name, " could not be loaded - bypassed!");
    }

    size_controller_vectors(dll.OUTPUT, dll.INPUT, dll.n_out, dll.n_in);
    dll.sent.allocate(dll.n_out);
    dll.received.allocate(dll.n_in);
}

void ARDVANE_DLL_CALL(ardvane_dll_type& dll, bool newstep) {
    const bool instant = control_instant(dll.counter, dll.last_time, dll.period);
    if (!dll.first_call && !instant) return;
    // The library cannot run unbound (initialisation stops the run before that); a record
    // that never went through it is passed over.
    if (!dll.proc) return;
    dll.first_call = false;
    core::output_type& out = dll.OUTPUT;
    if (out.NSENSOR() > 0) core::MAKE_OUTPUT(out, newstep);
    const std::size_t n = std::min(static_cast<std::size_t>(dll.sent.size()), out.OV.size());
    for (std::size_t k = 0; k < n; ++k) dll.sent[k] = static_cast<float>(out.OV[k].VALUE);
    for (float& x : dll.received.values()) x = 0.0f;
    dll.proc(dll.sent.size(), dll.sent.data(), dll.received.size(), dll.received.data());
    check_written(dll.sent, dll.filename, dll.dll_subroutine, "sent", "arraysizes");
    check_written(dll.received, dll.filename, dll.dll_subroutine, "returned", "arraysizes");
    for (int k = 0; k < dll.INPUT.VECTOR.size() && k < dll.received.size(); ++k)
        dll.INPUT.VECTOR[static_cast<std::size_t>(k)] = dll.received[static_cast<std::size_t>(k)];
    DLL_ACTION_CALL(dll.INPUT);
    if (dll.proc_message) {
        char(&area)[DLL_TEXT_LEN] = dll_state().ardvane_message;
        dll.proc_message(area, DLL_TEXT_LEN);
        write_library_message(area);
    }
}

void ARDVANE_DLL_CLOSE(ardvane_dll_type& dll) {
    core::message("Closing of external ardvane DLL");
    if (dll.handle) platform::CLOSEDLL(dll.handle);
    dll.handle = nullptr;
    dll.proc = nullptr;
    dll.proc_init = nullptr;
    dll.proc_message = nullptr;
}

}  // namespace ardvane::extsys
