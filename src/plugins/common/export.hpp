#pragma once
// The procedures a plug-in library exports: C names, default visibility. Everything else in a
// plug-in is compiled hidden, and the library's version script keeps every C++ name local, so
// that the program sees the exported procedures and nothing else.
//
//     ARDVANE_PLUGIN_EXPORT void buoyesys_exit(void** inst);
#define ARDVANE_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
