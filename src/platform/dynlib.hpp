#pragma once
// Shared libraries: load by file name, find a procedure by name, free.
//
// Names come from command files written for any platform: a backslash is a path separator,
// and a name written "x.dll" is tried as given, then as "x.so". A name without a folder is
// looked for in the current folder first, then in the folders of LD_LIBRARY_PATH, then beside
// the running program, then in the system's library folders.
// A file named by a path is checked before it is loaded: an ELF shared library of this
// machine whose file covers every segment (a truncated copy would kill the program inside
// the system's loader instead of failing).
// No routine here writes a message: callers report a null handle or address.
#include <string>
#include <string_view>

namespace ardvane::platform {

using dll_handle = void*;    // nullptr: not loaded
using proc_address = void*;  // nullptr: not found

// Loads the library; nullptr on failure (`dll_error()` tells why).
dll_handle LOADDLL(std::string_view filename);

// The address of the procedure `name` (trailing blanks dropped, case kept, no decoration);
// nullptr when the handle is null or the library itself does not define it (a name that only
// a library it depends on defines, such as the C library's "exit", is not found).
proc_address LOADSYMBOL(dll_handle handle, std::string_view name);

// Frees the library: nonzero on success, 0 on failure or for a null handle.
int CLOSEDLL(dll_handle handle);

// A handle on the running program itself, for plug-ins that look up the procedures the
// program exports. Never freed.
dll_handle running_program_handle();

// The system's text about the last failure of LOADDLL or LOADSYMBOL (empty when none).
std::string dll_error();

// LOADSYMBOL cast to the procedure's type.
template <class F>
F load_procedure(dll_handle handle, std::string_view name) {
    return reinterpret_cast<F>(LOADSYMBOL(handle, name));
}

}  // namespace ardvane::platform
