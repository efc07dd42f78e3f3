#pragma once
// The procedures the wave-body library exports (pelagor.so, and its viewer twin
// pelagor_viewer.so), with the program's argument conventions: every argument by address but
// the length of a text, integers 32-bit, reals 64-bit, matrices column by column.
#include <cstdint>

#include "plugins/common/export.hpp"

// The build-information block, printed once in the life of the library.
ARDVANE_PLUGIN_EXPORT void buildinfo_echo();
