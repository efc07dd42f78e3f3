#pragma once
// The procedures the wave-body library exports (pelagor.so, and its viewer twin
// pelagor_viewer.so), with the program's argument conventions: every argument by address but
// the length of a text, integers 32-bit, reals 64-bit, matrices column by column. The first
// argument of an external system's procedures is the address of the program's instance field.
#include <cstdint>

#include "plugins/common/export.hpp"

// The build-information block, printed once in the life of the library.
ARDVANE_PLUGIN_EXPORT void buildinfo_echo();

// The wave body (plugins/pelagor/pelagor_body.hpp).
ARDVANE_PLUGIN_EXPORT void pelagor_init(void** inst, std::int32_t* nr, std::int32_t* nq, std::int32_t* nout,
                                        std::int32_t* nvis, std::int32_t* nvis_header, const char* data,
                                        std::int32_t len);
