#pragma once
// Controller libraries: the `dll` block and the walks of the run over its libraries.
//
//   begin dll ;
//     begin type2_dll ;   ... end type2_dll ;     array interface (type2_dll.cpp)
//     begin ardvane_dll ; ... end ardvane_dll ;   single-routine interface (ardvane_dll.cpp)
//   end dll ;
//
// Every sub-block becomes one entry of DLL_INFO, numbered 1, 2, ... in input order over both
// kinds; `dll` output sensors address a library by that number or by its `name`.
// The run calls CALL_DLL_INIT_ALL once after the wind field is initialised, CALL_DLL_ALL in
// every Newton iteration (after the soil loads, before the constraint updates) and
// CALL_DLL_CLOSE_ALL after the last time step. Each library decides from its own control
// interval whether it is called and its actions applied.
//
// Interfaces of the libraries (C calling convention, arrays are the caller's storage):
//   type2_dll:   update/init  void (double* sent, double* returned)
//                initstring   void (char* text)             256 bytes, zero-filled
//                message      void (char* text, int32_t 256)
//   ardvane_dll: main         void (int32_t n_sent, float* sent, int32_t n_returned, float* returned)
//                <name>_init  void (char* text, int32_t length)
//                <name>_message void (char* text, int32_t 256)
// A library that cannot be loaded, or whose main (update) procedure is missing, stops the
// run at initialisation: a run without its controller would be silently wrong. So does a
// sub-block that was not read whole (a required command missing, or a number that could not
// be read): its array sizes or procedure names are not known, and a library is never called
// with arrays of a guessed size.
//
// The exchange arrays are allocated with a guard band behind their declared sizes and
// checked after every call: a library that wrote past a declared size stops the run with a
// message that names the library, the procedure, the declared size and how far it wrote.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/output_records.hpp"
#include "core/tokenizer.hpp"
#include "extsys/dll_actions.hpp"
#include "platform/dynlib.hpp"
#include "platform/guarded_array.hpp"

namespace ardvane::extsys {

using type2_vector_fn = void (*)(double* sent, double* returned);
using type2_text_fn = void (*)(char* text);
using dll_message_fn = void (*)(char* text, std::int32_t length);
using ardvane_main_fn = void (*)(std::int32_t n_sent, float* sent, std::int32_t n_returned, float* returned);
using ardvane_init_fn = void (*)(char* text, std::int32_t length);

inline constexpr int DLL_TEXT_LEN = 256;  // text areas exchanged with the libraries

// A library procedure that takes a text.
struct dll_text_procedure_type {
    std::string name;
    void* address = nullptr;
    std::string text;
};

// The init call of an array library.
struct type2_init_type {
    std::string name = "Initialize";
    type2_vector_fn address = nullptr;
    int n_out = 0;                 // values sent to the init procedure
    int n_in = 0;                  // values it returns
    platform::guarded_array<double> OUTVEC;    // the `constant` values
    platform::guarded_array<double> INPVEC;
};

// The update call of an array library.
struct type2_update_type {
    std::string name = "Update";
    type2_vector_fn address = nullptr;
    bool first_call = true;
    double deltat = 0.0;   // control interval [s]; 0: every time step
    int period = 1;        // control interval in time steps
    int counter = -1;      // sub-sampling counter, 0 at control instants
    double last_time = 0.0;
    int n_out = 0;         // values sent
    int n_in = 0;          // values returned
    core::output_type OUTPUT;   // the sensors whose values are sent (data format "type2_dll")
    dll_input_type INPUT;       // returned values and actions
    platform::guarded_array<double> OUTVEC;  // the values passed at the last call
};

struct type2_dll_type {
    std::string filename;
    std::unique_ptr<type2_init_type> INIT;
    std::unique_ptr<type2_update_type> UPDATE;
    dll_text_procedure_type MESSAGE;
    std::unique_ptr<dll_text_procedure_type> INITSTRING;
    platform::dll_handle handle = nullptr;
    // Required commands met while reading.
    bool filename_given = false;
    bool arraysizes_update_given = false;
    bool read_whole = false;  // the sub-block's end was reached with every required command
};

// A single-routine library.
struct ardvane_dll_type {
    bool first_call = true;
    std::string filename;
    std::string init_string;
    std::string dll_subroutine;
    double deltat = 0.0;
    int period = 1;
    int counter = -1;
    double last_time = 0.0;
    int n_out = 0;
    int n_in = 0;
    core::output_type OUTPUT;   // data format "ardvane_dll"
    dll_input_type INPUT;
    platform::dll_handle handle = nullptr;
    ardvane_main_fn proc = nullptr;
    ardvane_init_fn proc_init = nullptr;
    dll_message_fn proc_message = nullptr;
    // Work arrays of the call, sized at initialisation.
    platform::guarded_array<float> sent, received;
    bool filename_given = false;
    bool arraysizes_given = false;
    bool read_whole = false;  // the sub-block's end was reached with every required command
};

// The libraries of the run, in input order. Records never move once created.
struct DllState {
    std::vector<core::dll_info_type> DLL_INFO;
    std::deque<type2_dll_type> TYPE2_DLLS;
    std::deque<ardvane_dll_type> ARDVANE_DLLS;
    // Message areas, one per kind, shared by its libraries; zero bytes at the start.
    char type2_message[DLL_TEXT_LEN] = {};
    char ardvane_message[DLL_TEXT_LEN] = {};
};
DllState& dll_state();
void reset_dll_state();

// Reads one `dll` block, its `begin` line already read, up to and including its `end`.
void DLL_INPUT(core::masterfile_type*& mf);

void CALL_DLL_INIT_ALL();
void CALL_DLL_ALL(bool newstep);
void CALL_DLL_CLOSE_ALL();

// The array interface (type2_dll.cpp).
void TYPE2_DLL_INPUT(core::masterfile_type*& mf, core::dll_info_type& entry);
void TYPE2_DLL_INIT(type2_dll_type& dll);
void TYPE2_DLL_CALL(type2_dll_type& dll, bool newstep);
void TYPE2_DLL_CLOSE(type2_dll_type& dll);

// The single-routine interface (ardvane_dll.cpp).
void ARDVANE_DLL_INPUT(core::masterfile_type*& mf, core::dll_info_type& entry);
void ARDVANE_DLL_INIT(ardvane_dll_type& dll);
void ARDVANE_DLL_CALL(ardvane_dll_type& dll, bool newstep);
void ARDVANE_DLL_CLOSE(ardvane_dll_type& dll);

// ---- Shared by the two interfaces -------------------------------------------------------
// Reads `count` values from word 2 on; false after the reader's messages when it fails.
bool read_dll_values(const core::words_type& words, int count, double* values);
// Reads the two array sizes of `command` (sent, returned) as nearest integers; false after a
// message when they cannot be read or are negative. Sizes whose arrays would exceed the
// input limit stop the run.
bool read_array_sizes(const core::words_type& words, const char* command, int& n_out, int& n_in);
// Stops the run at initialisation when the sub-block of `kind` was not read whole.
void check_read_whole(bool read_whole, const std::string& filename, const char* kind);
// The sub-blocks of a controller other than its own commands: `output` into the sensor
// list, `actions` into the action list (refused when it holds more actions than n_in);
// any other is reported and passed over whole.
void read_controller_sub_block(core::masterfile_type*& mf, const std::string& sub, core::output_type& output,
                               dll_input_type& input, int n_in);
// Stops the run when the actions would read beyond the n_in returned values.
void check_action_count(int n_in, const dll_input_type& input);
// Loads a controller library with its messages; a library that cannot be loaded stops the run.
platform::dll_handle open_controller_library(const std::string& filename);
// Sizes the exchange vectors at initialisation: the sensor channels (refused when there are
// more sensors than n_out) and the returned values, all zero; opens the sensors' window over
// the whole run; binds the actions.
void size_controller_vectors(core::output_type& output, dll_input_type& input, int n_out, int n_in);
// Control interval in time steps: nearest integer of deltat / time step, at least 1 (an
// interval shorter than half a step is reported and becomes every step).
int control_period(double deltat, const std::string& filename);
// Advances the sub-sampling counter once per time step; true at a control instant.
bool control_instant(int& counter, double& last_time, int period);
// A text a library left in a text area: up to its first zero byte, trailing blanks removed.
std::string_view library_text(const char* area);
// Writes the message a library left in `area`: zero bytes at its end become blanks, the text
// is taken up to its first zero byte and written when it is longer than one character.
void write_library_message(char (&area)[DLL_TEXT_LEN]);
// Stops the run when the library wrote past the declared size of `values` in the call of
// `procedure` ("sent" or "returned" values; `command` is the one that declared the size).
[[noreturn]] void report_overrun(const std::string& filename, const std::string& procedure, const char* array,
                                 const char* command, int declared, int extent);
template <class T>
void check_written(const platform::guarded_array<T>& values, const std::string& filename,
                   const std::string& procedure, const char* array, const char* command) {
    if (!values.intact()) report_overrun(filename, procedure, array, command, values.size(), values.written_extent());
}

}  // namespace ardvane::extsys
