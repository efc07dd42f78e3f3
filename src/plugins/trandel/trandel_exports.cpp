// The exported procedures of the drivetrain library: each hands its arguments to the module
// code under the plug-ins' stop rule (plugins/common/stop_rule.hpp).
#include "plugins/trandel/trandel_exports.hpp"

#include "plugins/common/buildinfo.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/trandel/gear_constraints.hpp"
#include "plugins/trandel/gearbox.hpp"

namespace {

using namespace ardvane;

// The instance field carries no type, so this cast is right only while the field holds the address
// that trandel_init stored there. Each later procedure calls it inside its guarded lambda, and so
// depends on trandel_init having completed for the same field.
trandel::trandel_drivetrain_type& gearbox(void** inst) {
    return *static_cast<trandel::trandel_drivetrain_type*>(*inst);
}

}  // namespace

ARDVANE_PLUGIN_EXPORT void buildinfo_echo() {
    plugins::BUILDINFO_ECHO({"Trandel.DLL (SVN)", true, plugins::block_form::short_utc},
                            plugins::generated_build_values());
}

// The five counts reach the module code as the caller's own integers, dereferenced, while data and
// len go through unchanged. The instance field is assigned after TRANDEL_INIT returns, so an
// exception thrown there leaves the field as it was.
ARDVANE_PLUGIN_EXPORT void trandel_init(void** inst, std::int32_t* nr, std::int32_t* nq, std::int32_t* nout,
                                        std::int32_t* nvis, std::int32_t* nvis_header, const char* data,
                                        std::int32_t len) {
    plugins::guard_init(nr, [&] {
        // Echoing before the module's init means that the build block is printed even when that
        // init stops.
        buildinfo_echo();
        *inst = &trandel::TRANDEL_INIT(data, len, *nr, *nq, *nout, *nvis, *nvis_header);
    });
}

ARDVANE_PLUGIN_EXPORT void trandel_initcond(void** inst, double* q, double* qd, double* qdd) {
    plugins::guard_call([&] { trandel::TRANDEL_INITCOND(gearbox(inst), q, qd, qdd); });
}

// The motion arguments stay unnamed because the calling convention passes them but TRANDEL_UPDATE
// takes only the time, by value, and the three matrices to fill.
ARDVANE_PLUGIN_EXPORT void trandel_update(void** inst, double* t, double* /*q*/, double* /*qd*/, double* /*qdd*/,
                                          double* meff, double* ceff, double* keff) {
    plugins::guard_call([&] { trandel::TRANDEL_UPDATE(gearbox(inst), *t, meff, ceff, keff); });
}

// None of q, qd and qdd is forwarded; the module code receives the instance and the array for the
// result.
ARDVANE_PLUGIN_EXPORT void trandel_residual(void** inst, double* /*q*/, double* /*qd*/, double* /*qdd*/,
                                            double* res) {
    plugins::guard_call([&] { trandel::TRANDEL_RESIDUAL(gearbox(inst), res); });
}

ARDVANE_PLUGIN_EXPORT void trandel_visual(void** inst, std::int32_t* mode, double* values) {
    plugins::guard_call([&] { trandel::TRANDEL_VISUAL(gearbox(inst), *mode, values); });
}

ARDVANE_PLUGIN_EXPORT void trandel_input(void** inst, double* /*t*/, std::int32_t* n, double* values) {
    plugins::guard_call([&] { trandel::TRANDEL_INPUT(gearbox(inst), *n, values); });
}

ARDVANE_PLUGIN_EXPORT void trandel_output(void** inst, double* /*t*/, double* values) {
    plugins::guard_call([&] { trandel::TRANDEL_OUTPUT(gearbox(inst), values); });
}

// Each gear constraint's init and update hand their arguments to the module code of the kind;
// the time of the update is not used.
#define TRANDEL_CONSTRAINT(kind, INIT, UPDATE)                                                                   \
    ARDVANE_PLUGIN_EXPORT void kind##_init(void* slot, int* index, double* a3, double* a4, double* a5,          \
                                           double* a6, double* a7, char* text, int len) {                       \
        plugins::guard_call([&] { trandel::INIT({slot, *index, a3, a4, a5, a6, a7, text, len}); });           \
    }                                                                                                            \
    ARDVANE_PLUGIN_EXPORT void kind##_update(void* slot, double* /*t*/) {                                      \
        plugins::guard_call([&] { trandel::UPDATE(plugins::CSTR_RECORD<trandel::kind##_type>(slot)); });       \
    }
// The first word becomes both the prefix of the exported names and the record type: esysesys96
// gives esysesys96_init, esysesys96_update and trandel::esysesys96_type. It must therefore match
// the declarations in the header. Init passes the raw slot on, while update first turns the slot
// into that record.
TRANDEL_CONSTRAINT(esysesys96, ESYSESYS96_INIT, ESYSESYS96_UPDATE)
TRANDEL_CONSTRAINT(constraint96, CONSTRAINT96_INIT, CONSTRAINT96_UPDATE)
TRANDEL_CONSTRAINT(constraint94, CONSTRAINT94_INIT, CONSTRAINT94_UPDATE)
#undef TRANDEL_CONSTRAINT
