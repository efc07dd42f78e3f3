// The exported procedures of the wave-body library: each hands its arguments to the module
// code under the plug-ins' stop rule (plugins/common/stop_rule.hpp).
#include "plugins/pelagor/pelagor_exports.hpp"

#include "plugins/common/buildinfo.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/pelagor/pelagor_constraints.hpp"
#include "plugins/pelagor/pelagor_motion.hpp"

using namespace ardvane;

namespace {

// Reads the pointer that pelagor_init stored in the program's instance field, so that call must
// have succeeded first.
pelagor::pelagor_body_type& body(void** inst) { return *static_cast<pelagor::pelagor_body_type*>(*inst); }

}  // namespace

ARDVANE_PLUGIN_EXPORT void buildinfo_echo() {
    plugins::BUILDINFO_ECHO_ONCE({"PELAGOR.DLL (SVN)", !ARDVANE_VIEWER_BUILD, plugins::block_form::full},
                                 plugins::generated_build_values());
}

ARDVANE_PLUGIN_EXPORT void pelagor_init(void** inst, std::int32_t* nr, std::int32_t* nq, std::int32_t* nout,
                                        std::int32_t* nvis, std::int32_t* nvis_header, const char* data,
                                        std::int32_t len) {
    buildinfo_echo();
    // The instance field is set after PELAGOR_INIT has returned its body; the counts are filled
    // through references during the call.
    plugins::guard_init(nr, [&] { *inst = &pelagor::PELAGOR_INIT(data, len, *nr, *nq, *nout, *nvis, *nvis_header); });
}

ARDVANE_PLUGIN_EXPORT void pelagor_initcond(void** inst, double* q, double* qd, double* qdd) {
    // The body keeps these three array addresses, and later calls read the state through them.
    plugins::guard_call([&] { pelagor::PELAGOR_INITCOND(body(inst), q, qd, qdd); });
}

ARDVANE_PLUGIN_EXPORT void pelagor_update(void** inst, double* t, double* /*q*/, double* qd, double* /*qdd*/,
                                          double* meff, double* ceff, double* keff) {
    // The orientation step needs just the time and the angular velocity in qd, so q and qdd are
    // left unused.
    plugins::guard_call([&] { pelagor::PELAGOR_UPDATE(body(inst), *t, qd, meff, ceff, keff); });
}

ARDVANE_PLUGIN_EXPORT void pelagor_residual(void** inst, double* /*q*/, double* /*qd*/, double* qdd, double* res) {
    // q and qd are ignored here because the residual reads them through the addresses kept by
    // pelagor_initcond.
    plugins::guard_call([&] { pelagor::PELAGOR_RESIDUAL(body(inst), qdd, res); });
}

ARDVANE_PLUGIN_EXPORT void pelagor_output(void** inst, double* /*t*/, double* values) {
    plugins::guard_call([&] { pelagor::PELAGOR_OUTPUT(body(inst), values); });
}

ARDVANE_PLUGIN_EXPORT void pelagor_visual(void** inst, std::int32_t* mode, double* values) {
    plugins::guard_call([&] {
        // For mode -1 the viewer build takes values as input, namely what mode 1 wrote, and does
        // not touch the instance. In the other build -1 reaches PELAGOR_VISUAL, which writes
        // nothing for it.
        if (ARDVANE_VIEWER_BUILD && *mode == -1)
            pelagor::PELAGOR_DRAW(values);
        else
            pelagor::PELAGOR_VISUAL(body(inst), *mode, values);
    });
}

// Each kind's init and update hand their arguments to the module code of the kind.
ARDVANE_CSTR_DEFINE(cstr_qv2_pelagor, pelagor::CSTR_QV2_PELAGOR_INIT, pelagor::CSTR_QV2_PELAGOR_UPDATE)
ARDVANE_CSTR_DEFINE(cstr_pelagor_forced_disp, pelagor::CSTR_PELAGOR_FORCED_DISP_INIT, pelagor::CSTR_PELAGOR_FORCED_DISP_UPDATE)
