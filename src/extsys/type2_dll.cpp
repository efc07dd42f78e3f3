// The array interface of controller libraries (`type2_dll` sub-blocks).
//
//   begin type2_dll ;
//     name <name> ;                     for `dll` sensors by name
//     filename <library> ;              required
//     deltat <s> ;                      control interval (default: every time step)
//     dll_subroutine_init <proc> ;      default Initialize
//     arraysizes_init <n_out> <n_in> ;
//     dll_subroutine_update <proc> ;    default Update
//     arraysizes_update <n_out> <n_in> ;  required
//     init_string <text> ;              handed to the library's `initstring`
//     begin init ; constant <index> <value> ; ... end init ;
//     begin output ; <sensor lines> ; end output ;
//     begin actions ; <action lines> ; end actions ;
//   end type2_dll ;
//
// At a control instant (the first time step, then every `period` steps) the library's
// update procedure is called once, in the first Newton iteration, with the sensor values of
// the last iteration of the previous control instant; every iteration of that step applies
// the returned values through the actions and evaluates the sensors again.
#include <algorithm>
#include <cstring>

#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "core/stop.hpp"
#include "extsys/dll_control.hpp"

namespace ardvane::extsys {

namespace {

// The `init` sub-block: `constant index value` lines into the init vector.
void read_init_block(core::masterfile_type*& mf, type2_dll_type& dll) {
    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "init");
        const std::string& word = w.word[1];
        if (word.empty()) continue;
        if (word == "end") return;
        if (word != "constant") {
            core::error_in_command_line(*mf);
            continue;
        }
        double v[2] = {0.0, 0.0};
        if (!read_dll_values(w, 2, v)) {
            // The rest of the sub-block is passed over, so that its `end` stays its own.
            core::skip_block(mf, "init");
            return;
        }
        const int index = core::nint(v[0]);
        const int size = dll.INIT ? dll.INIT->OUTVEC.size() : 0;
        if (index < 1 || index > size) {
            core::message("*** ERROR *** In type2 dll output, number of channels mismatch with used number");
            core::error_in_command_line(*mf);
            throw StopRun{1, ""};
        }
        dll.INIT->OUTVEC[static_cast<std::size_t>(index - 1)] = v[1];
    }
}

type2_init_type& init_record(type2_dll_type& dll) {
    if (!dll.INIT) dll.INIT = std::make_unique<type2_init_type>();
    return *dll.INIT;
}

}  // namespace

void TYPE2_DLL_INPUT(core::masterfile_type*& mf, core::dll_info_type& entry) {
    type2_dll_type& dll = *entry.TYPE2_DLL;
    if (!dll.UPDATE) dll.UPDATE = std::make_unique<type2_update_type>();
    type2_update_type& up = *dll.UPDATE;
    up.OUTPUT.DATA_FORMAT = "type2_dll";
    up.OUTPUT.SENSOR.clear();

    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "type2_dll");
        const std::string& word = w.word[1];
        double v[1] = {0.0};
        if (word.empty()) {
            continue;
        } else if (word == "filename") {
            dll.filename = w.word[2];
            dll.filename_given = true;
        } else if (word == "name") {
            entry.NAME = w.word[2];
        } else if (word == "deltat") {
            if (!read_dll_values(w, 1, v)) break;
            up.deltat = v[0];
        } else if (word == "dll_subroutine_init") {
            init_record(dll).name = w.word[2];
        } else if (word == "arraysizes_init") {
            type2_init_type& init = init_record(dll);
            if (!read_array_sizes(w, "arraysizes_init", init.n_out, init.n_in)) break;
            init.OUTVEC.allocate(init.n_out);
            init.INPVEC.allocate(init.n_in);
        } else if (word == "dll_subroutine_update") {
            up.name = w.word[2];
        } else if (word == "arraysizes_update") {
            if (!read_array_sizes(w, "arraysizes_update", up.n_out, up.n_in)) break;
            dll.arraysizes_update_given = true;
            // The actions must never read beyond the returned values.
            check_action_count(up.n_in, up.INPUT);
        } else if (word == "init_string") {
            if (!dll.INITSTRING) dll.INITSTRING = std::make_unique<dll_text_procedure_type>();
            dll.INITSTRING->name = "initstring";
            dll.INITSTRING->text = w.word[2];
        } else if (word == "begin") {
            const std::string& sub = w.word[2];
            if (sub == "init") {
                read_init_block(mf, dll);
            } else {
                read_controller_sub_block(mf, sub, up.OUTPUT, up.INPUT, up.n_in);
            }
        } else if (word == "end") {
            dll.read_whole = dll.filename_given && dll.arraysizes_update_given;
            if (dll.read_whole) {
                core::message("Dll type2 input commands read with succes");
            } else {
                core::message("*** ERROR *** Not all needed DLL type2 input commands present - error");
            }
            return;
        } else {
            core::error_in_command_line(*mf);
        }
    }
    // A number that could not be read: the rest of the sub-block is passed over.
    core::skip_block(mf, "type2_dll");
}

void TYPE2_DLL_INIT(type2_dll_type& dll) {
    if (!dll.UPDATE) dll.UPDATE = std::make_unique<type2_update_type>();
    type2_update_type& up = *dll.UPDATE;
    const std::string& file = dll.filename;
    core::message("Initialization of external type2 DLL");
    check_read_whole(dll.read_whole, file, "type2_dll");
    dll.handle = open_controller_library(file);

    if (!dll.INIT) {
        core::msg("No initialization of DLL ", file);
    } else {
        type2_init_type& init = *dll.INIT;
        if (dll.INITSTRING) {
            dll_text_procedure_type& is = *dll.INITSTRING;
            is.address = platform::LOADSYMBOL(dll.handle, "initstring");
            if (!is.address) {
                core::message("*** INFO *** The DLL subroutine initstring could not be loaded - bypassed!");
            } else {
                core::msg("DLL subroutine initstring ", init.name, " is called");
                char area[DLL_TEXT_LEN] = {};
                std::memcpy(area, is.text.data(), std::min<std::size_t>(is.text.size(), DLL_TEXT_LEN - 1));
                core::msg("In Ardvane2: initstring ", is.text, " is called");
                reinterpret_cast<type2_text_fn>(is.address)(area);
                core::message(library_text(area));
            }
        }
        init.address = platform::load_procedure<type2_vector_fn>(dll.handle, init.name);
        if (!init.address) {
            core::msg("*** ERROR *** The DLL subroutine ", init.name, " could not be found - not used");
        } else {
            core::msg("DLL subroutine init ", init.name, " is called");
            for (double& x : init.INPVEC.values()) x = 0.0;
            init.address(init.OUTVEC.data(), init.INPVEC.data());
            check_written(init.OUTVEC, file, init.name, "sent", "arraysizes_init");
            check_written(init.INPVEC, file, init.name, "returned", "arraysizes_init");
            if (init.INPVEC.empty()) {
                core::msg("In initialization call of ", file, " Output is ");
            } else {
                core::msg("In initialization call of ", file, " Output is ", init.INPVEC[0]);
            }
        }
    }

    up.period = control_period(up.deltat, file);
    up.address = platform::load_procedure<type2_vector_fn>(dll.handle, up.name);
    if (!up.address) {
        core::msg("*** ERROR *** The DLL subroutine", up.name, " could not be loaded - error!");
        throw StopRun{1, ""};
    }

    size_controller_vectors(up.OUTPUT, up.INPUT, up.n_out, up.n_in);
    up.OUTVEC.allocate(up.n_out);

    dll.MESSAGE.name = "Message";
    dll.MESSAGE.address = platform::LOADSYMBOL(dll.handle, "message");
    if (!dll.MESSAGE.address) {
        core::message("*** INFO *** The DLL subroutine message could not be loaded - bypassed!");
    }
}

void TYPE2_DLL_CALL(type2_dll_type& dll, bool newstep) {
    type2_update_type& up = *dll.UPDATE;
    const bool instant = control_instant(up.counter, up.last_time, up.period);
    if (!up.first_call && !instant) return;
    // The library cannot run unbound (initialisation stops the run before that); a record
    // that never went through it is passed over.
    if (!up.address) return;
    core::output_type& out = up.OUTPUT;
    const bool has_sensors = out.NSENSOR() > 0;
    if (up.first_call) {
        // The first call gets the values of the state it is made in.
        if (has_sensors) core::MAKE_OUTPUT(out, newstep);
        up.first_call = false;
    }
    if (newstep) {
        const std::size_t n = std::min(static_cast<std::size_t>(up.OUTVEC.size()), out.OV.size());
        for (std::size_t k = 0; k < n; ++k) up.OUTVEC[k] = out.OV[k].VALUE;
        up.address(up.OUTVEC.data(), up.INPUT.VECTOR.data());
        check_written(up.OUTVEC, dll.filename, up.name, "sent", "arraysizes_update");
        check_written(up.INPUT.VECTOR, dll.filename, up.name, "returned", "arraysizes_update");
        if (dll.MESSAGE.address) {
            char(&area)[DLL_TEXT_LEN] = dll_state().type2_message;
            reinterpret_cast<dll_message_fn>(dll.MESSAGE.address)(area, DLL_TEXT_LEN);
            write_library_message(area);
        }
    }
    DLL_ACTION_CALL(up.INPUT);
    if (has_sensors) core::MAKE_OUTPUT(out, newstep);
}

void TYPE2_DLL_CLOSE(type2_dll_type& dll) {
    core::message("Closing of external type2 DLL");
    if (dll.handle) platform::CLOSEDLL(dll.handle);
    dll.handle = nullptr;
    if (dll.UPDATE) dll.UPDATE->address = nullptr;
    dll.MESSAGE.address = nullptr;
}

}  // namespace ardvane::extsys
