// The exported entry of the wake-deficit library: one run under the plug-ins' stop rule
// (plugins/common/stop_rule.hpp). An error stops the process with code 1; the program calls
// the library while its wind field sets up, before any result file of its own is open.
#include "plugins/dravik/dravik_exports.hpp"

#include "plugins/common/stop_rule.hpp"
#include "plugins/dravik/wake_files.hpp"

namespace {

void run() {
    ardvane::plugins::guard_call([] { ardvane::dravik::DRAVIK_WAKE_MAIN(); });
}

}  // namespace

#if defined(ARDVANE_BUILD_dravik_17)
ARDVANE_PLUGIN_EXPORT void DRAVIK_17() { run(); }
#else
ARDVANE_PLUGIN_EXPORT void dravik_18() { run(); }
#endif
