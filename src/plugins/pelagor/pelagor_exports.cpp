// The exported procedures of the wave-body library: each hands its arguments to the module
// code under the plug-ins' stop rule (plugins/common/stop_rule.hpp).
#include "plugins/pelagor/pelagor_exports.hpp"

#include "plugins/common/buildinfo.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/pelagor/pelagor_body.hpp"

using namespace ardvane;

ARDVANE_PLUGIN_EXPORT void buildinfo_echo() {
    plugins::BUILDINFO_ECHO_ONCE({"PELAGOR.DLL (SVN)", !ARDVANE_VIEWER_BUILD, plugins::block_form::full},
                                 plugins::generated_build_values());
}

ARDVANE_PLUGIN_EXPORT void pelagor_init(void** inst, std::int32_t* nr, std::int32_t* nq, std::int32_t* nout,
                                        std::int32_t* nvis, std::int32_t* nvis_header, const char* data,
                                        std::int32_t len) {
    buildinfo_echo();
    plugins::guard_init(nr, [&] { *inst = &pelagor::PELAGOR_INIT(data, len, *nr, *nq, *nout, *nvis, *nvis_header); });
}
