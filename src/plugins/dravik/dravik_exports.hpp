#pragma once
// The entry of the wake-deficit library, exported without arguments: dravik_18.so exports
// `dravik_18`, the older build dravik_17.so the same run as `DRAVIK_17`. Everything is
// exchanged through files (plugins/dravik/wake_files.hpp). The library has no
// build-information block.
#include "plugins/common/export.hpp"

#if defined(ARDVANE_BUILD_dravik_17)
ARDVANE_PLUGIN_EXPORT void DRAVIK_17();
#else
ARDVANE_PLUGIN_EXPORT void dravik_18();
#endif
