// The exported procedures of the mooring library: each hands its arguments to the module
// code under the plug-ins' stop rule (plugins/common/stop_rule.hpp).
#include "plugins/tethrin/tethrin_exports.hpp"

#include "plugins/common/buildinfo.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/tethrin/bar_constraints.hpp"
#include "plugins/tethrin/buoy.hpp"
#include "plugins/tethrin/elasticbar.hpp"

namespace {

using namespace ardvane;

tethrin::buoy_type& buoy(void** inst) { return *static_cast<tethrin::buoy_type*>(*inst); }
tethrin::elastic_bar_type& bar(void** inst) { return *static_cast<tethrin::elastic_bar_type*>(*inst); }

}  // namespace

ARDVANE_PLUGIN_EXPORT void buildinfo_echo() {
    plugins::BUILDINFO_ECHO_ONCE({"Tethrin.DLL (SVN)", !ARDVANE_VIEWER_BUILD, plugins::block_form::full},
                                 plugins::generated_build_values());
}

ARDVANE_PLUGIN_EXPORT void buoyesys_init(void** inst, std::int32_t* nr, std::int32_t* nq, std::int32_t* nout,
                                         std::int32_t* nvis, std::int32_t* nvis_header, const char* data,
                                         std::int32_t len) {
    plugins::guard_init(nr, [&] { *inst = &tethrin::BUOY_INIT(data, len, *nr, *nq, *nout, *nvis, *nvis_header); });
}

ARDVANE_PLUGIN_EXPORT void buoyesys_initcond(void** inst, double* q, double* qd, double* qdd) {
    plugins::guard_call([&] { tethrin::BUOY_INITCOND(buoy(inst), q, qd, qdd); });
}

ARDVANE_PLUGIN_EXPORT void buoyesys_update(void** inst, double* /*t*/, double* /*q*/, double* /*qd*/,
                                           double* /*qdd*/, double* meff, double* ceff, double* keff) {
    plugins::guard_call([&] { tethrin::BUOY_UPDATE(buoy(inst), meff, ceff, keff); });
}

ARDVANE_PLUGIN_EXPORT void buoyesys_residual(void** inst, double* /*q*/, double* /*qd*/, double* qdd, double* res) {
    plugins::guard_call([&] { tethrin::BUOY_RESIDUAL(buoy(inst), qdd, res); });
}

ARDVANE_PLUGIN_EXPORT void buoyesys_exit(void** inst) {
    plugins::guard_call([&] { tethrin::BUOY_EXIT(buoy(inst)); });
}

#if ARDVANE_VIEWER_BUILD
ARDVANE_PLUGIN_EXPORT void buoyesys_visual(void** inst, std::int32_t* mode, double* values) {
    plugins::guard_call([&] { tethrin::BUOY_VISUAL(buoy(inst), *mode, values); });
}
#endif

ARDVANE_PLUGIN_EXPORT void elasticbar_init(void** inst, std::int32_t* nr, std::int32_t* nq, std::int32_t* nout,
                                           std::int32_t* nvis, std::int32_t* nvis_header, const char* data,
                                           std::int32_t len) {
    buildinfo_echo();
    plugins::guard_init(nr, [&] {
        *inst = &tethrin::ELASTICBAR_INIT(data, len, *nr, *nq, *nout, *nvis, *nvis_header);
    });
}

ARDVANE_PLUGIN_EXPORT void elasticbar_initcond(void** inst, double* q, double* qd, double* qdd) {
    plugins::guard_call([&] { tethrin::ELASTICBAR_INITCOND(bar(inst), q, qd, qdd); });
}

ARDVANE_PLUGIN_EXPORT void elasticbar_update(void** inst, double* t, double* /*q*/, double* /*qd*/,
                                             double* /*qdd*/, double* meff, double* ceff, double* keff) {
    plugins::guard_call([&] { tethrin::ELASTICBAR_UPDATE(bar(inst), *t, meff, ceff, keff); });
}

ARDVANE_PLUGIN_EXPORT void elasticbar_residual(void** inst, double* /*q*/, double* qd, double* qdd, double* res) {
    plugins::guard_call([&] { tethrin::ELASTICBAR_RESIDUAL(bar(inst), qd, qdd, res); });
}

ARDVANE_PLUGIN_EXPORT void elasticbar_output(void** inst, double* /*t*/, double* values) {
    plugins::guard_call([&] { tethrin::ELASTICBAR_OUTPUT(bar(inst), values); });
}

ARDVANE_PLUGIN_EXPORT void elasticbar_visual(void** inst, std::int32_t* mode, double* values) {
    plugins::guard_call([&] {
#if ARDVANE_VIEWER_BUILD
        if (*mode == -2) {
            *inst = &tethrin::ELASTICBAR_VIEWER_START(values);
            return;
        }
        if (*mode == -1) {
            tethrin::ELASTICBAR_DRAW(*static_cast<const tethrin::elastic_bar_viewer_type*>(*inst), values);
            return;
        }
#endif
        tethrin::ELASTICBAR_VISUAL(bar(inst), *mode, values);
    });
}

ARDVANE_PLUGIN_EXPORT void elasticbar_exit(void** inst) {
    plugins::guard_call([&] { tethrin::ELASTICBAR_EXIT(bar(inst)); });
}

// Each kind's init and update hand their arguments to the module code of the kind.
#define TETHRIN_CONSTRAINT(kind, INIT, UPDATE)                                                                    \
    ARDVANE_PLUGIN_EXPORT void kind##_init(void* slot, int* index, double* a3, double* a4, double* a5,            \
                                           double* a6, double* a7, char* text, int len) {                        \
        plugins::guard_call([&] { tethrin::INIT({slot, *index, a3, a4, a5, a6, a7, text, len}); });            \
    }                                                                                                             \
    ARDVANE_PLUGIN_EXPORT void kind##_update(void* slot, double* t) {                                            \
        plugins::guard_call([&] { tethrin::UPDATE(slot, *t); });                                                  \
    }
TETHRIN_CONSTRAINT(cstrbarfixedtoglobal, CSTRBARFIXEDTOGLOBAL_INIT, CSTRBARFIXEDTOGLOBAL_UPDATE)
TETHRIN_CONSTRAINT(cstrbarinitposition, CSTRBARINITPOSITION_INIT, CSTRBARINITPOSITION_UPDATE)
TETHRIN_CONSTRAINT(cstrbarlinpos, CSTRBARLINPOS_INIT, CSTRBARLINPOS_UPDATE)
TETHRIN_CONSTRAINT(cstrbarposfromfile, CSTRBARPOSFROMFILE_INIT, CSTRBARPOSFROMFILE_UPDATE)
TETHRIN_CONSTRAINT(cstrbodyposfromfile, CSTRBODYPOSFROMFILE_INIT, CSTRBODYPOSFROMFILE_UPDATE)
TETHRIN_CONSTRAINT(cstrbarfixedtobar, CSTRBARFIXEDTOBAR_INIT, CSTRBARFIXEDTOBAR_UPDATE)
TETHRIN_CONSTRAINT(cstrbarsfixedtobody, CSTRBARSFIXEDTOBODY_INIT, CSTRBARSFIXEDTOBODY_UPDATE)
TETHRIN_CONSTRAINT(cstrbarsfixedtobodyrelative, CSTRBARSFIXEDTOBODYRELATIVE_INIT, CSTRBARSFIXEDTOBODYRELATIVE_UPDATE)
TETHRIN_CONSTRAINT(cstrbarsfixedtobodyforced, CSTRBARSFIXEDTOBODYFORCED_INIT, CSTRBARSFIXEDTOBODYFORCED_UPDATE)
#undef TETHRIN_CONSTRAINT
