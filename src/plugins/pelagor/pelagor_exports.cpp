// The exported procedures of the wave-body library: each hands its arguments to the module
// code under the plug-ins' stop rule (plugins/common/stop_rule.hpp).
#include "plugins/pelagor/pelagor_exports.hpp"

#include "plugins/common/buildinfo.hpp"

using namespace ardvane;

ARDVANE_PLUGIN_EXPORT void buildinfo_echo() {
    plugins::BUILDINFO_ECHO_ONCE({"PELAGOR.DLL (SVN)", !ARDVANE_VIEWER_BUILD, plugins::block_form::full},
                                 plugins::generated_build_values());
}
