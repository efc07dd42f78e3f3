#pragma once
// The procedures a plug-in library exports: C names, default visibility. Everything else in a
// plug-in is compiled hidden, and the library's version script keeps every C++ name local, so
// that the program sees the exported procedures and nothing else.
//
//     ARDVANE_PLUGIN_EXPORT void buoyesys_exit(void** inst);
#define ARDVANE_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The two procedures of a constraint-library kind (plugins/common/cstr_frame.hpp): init, which
// the program calls 1 + nbodies + nesys times, and update. Declared in an exports header with
// ARDVANE_CSTR_EXPORTS(kind), defined in the exports unit with ARDVANE_CSTR_DEFINE.
#define ARDVANE_CSTR_EXPORTS(kind)                                                                          \
    ARDVANE_PLUGIN_EXPORT void kind##_init(void* slot, int* index, double* a3, double* a4, double* a5,       \
                                           double* a6, double* a7, char* text, int len);                    \
    ARDVANE_PLUGIN_EXPORT void kind##_update(void* slot, double* t);
