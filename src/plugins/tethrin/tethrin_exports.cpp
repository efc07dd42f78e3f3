// The exported procedures of the mooring library: each hands its arguments to the module
// code under the plug-ins' stop rule (plugins/common/stop_rule.hpp).
#include "plugins/tethrin/tethrin_exports.hpp"

#include "plugins/common/buildinfo.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/tethrin/anchorline.hpp"
#include "plugins/tethrin/bar_constraints.hpp"
#include "plugins/tethrin/buoy.hpp"
#include "plugins/tethrin/elasticbar.hpp"

namespace {

using namespace ardvane;

// The instance field is an untyped pointer filled by init, and the cast is unchecked. Each
// procedure must therefore use the accessor of its own kind, and only after that kind's init has
// succeeded.
tethrin::buoy_type& buoy(void** inst) { return *static_cast<tethrin::buoy_type*>(*inst); }
tethrin::elastic_bar_type& bar(void** inst) { return *static_cast<tethrin::elastic_bar_type*>(*inst); }
tethrin::anchor_line_type& anchor(void** inst) { return *static_cast<tethrin::anchor_line_type*>(*inst); }

}  // namespace

// Can be called by the program directly and is also called by elasticbar_init; the block still
// appears only once.
ARDVANE_PLUGIN_EXPORT void buildinfo_echo() {
    plugins::BUILDINFO_ECHO_ONCE({"Tethrin.DLL (SVN)", !ARDVANE_VIEWER_BUILD, plugins::block_form::full},
                                 plugins::generated_build_values());
}

ARDVANE_PLUGIN_EXPORT void buoyesys_init(void** inst, std::int32_t* nr, std::int32_t* nq, std::int32_t* nout,
                                         std::int32_t* nvis, std::int32_t* nvis_header, const char* data,
                                         std::int32_t len) {
    // The sizes go straight into the program's integers by reference. The instance field is set
    // last, from the returned record, so it keeps its old value if the init leaves by an
    // exception.
    plugins::guard_init(nr, [&] { *inst = &tethrin::BUOY_INIT(data, len, *nr, *nq, *nout, *nvis, *nvis_header); });
}

ARDVANE_PLUGIN_EXPORT void buoyesys_initcond(void** inst, double* q, double* qd, double* qdd) {
    plugins::guard_call([&] { tethrin::BUOY_INITCOND(buoy(inst), q, qd, qdd); });
}

// The commented-out names are arguments that the fixed calling convention delivers but the buoy's
// update does not take. They must stay in the list, or the later arguments would shift.
ARDVANE_PLUGIN_EXPORT void buoyesys_update(void** inst, double* /*t*/, double* /*q*/, double* /*qd*/,
                                           double* /*qdd*/, double* meff, double* ceff, double* keff) {
    plugins::guard_call([&] { tethrin::BUOY_UPDATE(buoy(inst), meff, ceff, keff); });
}

// Only the accelerations are handed on, so anything that depends on position or velocity has to
// come from what the instance already holds.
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
    // Runs ahead of the data lines, so the block is printed even when the input is then refused.
    buildinfo_echo();
    // A line of 10 elements returns nr = 33, nq = 0, 33 visual values per step and 1 header value.
    plugins::guard_init(nr, [&] {
        *inst = &tethrin::ELASTICBAR_INIT(data, len, *nr, *nq, *nout, *nvis, *nvis_header);
    });
}

// The line keeps these three addresses and reads its state through them later, so the arrays must
// outlive this call and stay where they are.
ARDVANE_PLUGIN_EXPORT void elasticbar_initcond(void** inst, double* q, double* qd, double* qdd) {
    plugins::guard_call([&] { tethrin::ELASTICBAR_INITCOND(bar(inst), q, qd, qdd); });
}

// The state arguments are left unnamed because the line reads the arrays whose addresses it kept
// at the initial state. Calling this before elasticbar_initcond would leave it with null pointers.
ARDVANE_PLUGIN_EXPORT void elasticbar_update(void** inst, double* t, double* /*q*/, double* /*qd*/,
                                             double* /*qdd*/, double* meff, double* ceff, double* keff) {
    plugins::guard_call([&] { tethrin::ELASTICBAR_UPDATE(bar(inst), *t, meff, ceff, keff); });
}

// Multiplies the velocities and accelerations given here by the matrices of the latest update and
// combines them with that update's force vectors, so an update must come first. The positions
// enter only through those stored forces.
ARDVANE_PLUGIN_EXPORT void elasticbar_residual(void** inst, double* /*q*/, double* qd, double* qdd, double* res) {
    plugins::guard_call([&] { tethrin::ELASTICBAR_RESIDUAL(bar(inst), qd, qdd, res); });
}

ARDVANE_PLUGIN_EXPORT void elasticbar_output(void** inst, double* /*t*/, double* values) {
    plugins::guard_call([&] { tethrin::ELASTICBAR_OUTPUT(bar(inst), values); });
}

// The mode decides what the instance field refers to: a viewer record for -2 and -1 in the viewer
// build, the line itself for the other modes.
ARDVANE_PLUGIN_EXPORT void elasticbar_visual(void** inst, std::int32_t* mode, double* values) {
    plugins::guard_call([&] {
#if ARDVANE_VIEWER_BUILD
        // Start of the viewer: the field receives a new viewer record, whose element count comes
        // from the first value. It has to precede any drawing call, which casts the field to that
        // type.
        if (*mode == -2) {
            *inst = &tethrin::ELASTICBAR_VIEWER_START(values);
            // Leaves only the lambda, but that is enough to keep the new viewer record from being
            // cast to a line below.
            return;
        }
        if (*mode == -1) {
            tethrin::ELASTICBAR_DRAW(*static_cast<const tethrin::elastic_bar_viewer_type*>(*inst), values);
            return;
        }
#endif
        // Without the viewer branches, modes -2 and -1 also arrive here and write nothing.
        tethrin::ELASTICBAR_VISUAL(bar(inst), *mode, values);
    });
}

// Stores the end positions if asked to, and frees nothing: the record stays in the library's own
// list and the field keeps its address.
ARDVANE_PLUGIN_EXPORT void elasticbar_exit(void** inst) {
    plugins::guard_call([&] { tethrin::ELASTICBAR_EXIT(bar(inst)); });
}

ARDVANE_PLUGIN_EXPORT void anchorlinelookup_init(void** inst, std::int32_t* nr, std::int32_t* nq, std::int32_t* nout,
                                                 std::int32_t* nvis, std::int32_t* nvis_header, const char* data,
                                                 std::int32_t len) {
    plugins::guard_init(nr, [&] {
        *inst = &tethrin::ANCHORLINE_INIT(data, len, *nr, *nq, *nout, *nvis, *nvis_header);
    });
}

ARDVANE_PLUGIN_EXPORT void anchorlinelookup_initcond(void** inst, double* q, double* qd, double* qdd) {
    plugins::guard_call([&] { tethrin::ANCHORLINE_INITCOND(anchor(inst), q, qd, qdd); });
}

// Unlike the elastic bar, the anchor line takes its positions from the argument at each update.
ARDVANE_PLUGIN_EXPORT void anchorlinelookup_update(void** inst, double* /*t*/, double* q, double* /*qd*/,
                                                   double* /*qdd*/, double* meff, double* ceff, double* keff) {
    plugins::guard_call([&] { tethrin::ANCHORLINE_UPDATE(anchor(inst), q, meff, ceff, keff); });
}

// Receives no state at all, so the forces must follow from what earlier calls left in the
// instance.
ARDVANE_PLUGIN_EXPORT void anchorlinelookup_residual(void** inst, double* /*q*/, double* /*qd*/, double* /*qdd*/,
                                                     double* res) {
    plugins::guard_call([&] { tethrin::ANCHORLINE_RESIDUAL(anchor(inst), res); });
}

ARDVANE_PLUGIN_EXPORT void anchorlinelookup_output(void** inst, double* /*t*/, double* values) {
    // The output channels are the residual itself, so a change to that routine changes both, and
    // the output array needs room for a full residual vector.
    plugins::guard_call([&] { tethrin::ANCHORLINE_RESIDUAL(anchor(inst), values); });
}

#if ARDVANE_VIEWER_BUILD
ARDVANE_PLUGIN_EXPORT void anchorlinelookup_visual(void** inst, std::int32_t* mode, double* values) {
    plugins::guard_call([&] {
        // Drawing works from the values alone. The instance field is not looked at in this mode,
        // so it need not point to an anchor line; the other modes do need one.
        if (*mode == -1) {
            tethrin::ANCHORLINE_DRAW(values);
        } else {
            tethrin::ANCHORLINE_VISUAL(anchor(inst), *mode, values);
        }
    });
}
#endif

// Each kind's init and update hand their arguments to the module code of the kind.
ARDVANE_CSTR_DEFINE(cstrbarfixedtoglobal, tethrin::CSTRBARFIXEDTOGLOBAL_INIT, tethrin::CSTRBARFIXEDTOGLOBAL_UPDATE)
ARDVANE_CSTR_DEFINE(cstrbarinitposition, tethrin::CSTRBARINITPOSITION_INIT, tethrin::CSTRBARINITPOSITION_UPDATE)
ARDVANE_CSTR_DEFINE(cstrbarlinpos, tethrin::CSTRBARLINPOS_INIT, tethrin::CSTRBARLINPOS_UPDATE)
ARDVANE_CSTR_DEFINE(cstrbarposfromfile, tethrin::CSTRBARPOSFROMFILE_INIT, tethrin::CSTRBARPOSFROMFILE_UPDATE)
ARDVANE_CSTR_DEFINE(cstrbodyposfromfile, tethrin::CSTRBODYPOSFROMFILE_INIT, tethrin::CSTRBODYPOSFROMFILE_UPDATE)
ARDVANE_CSTR_DEFINE(cstrbarfixedtobar, tethrin::CSTRBARFIXEDTOBAR_INIT, tethrin::CSTRBARFIXEDTOBAR_UPDATE)
ARDVANE_CSTR_DEFINE(cstrbarsfixedtobody, tethrin::CSTRBARSFIXEDTOBODY_INIT, tethrin::CSTRBARSFIXEDTOBODY_UPDATE)
ARDVANE_CSTR_DEFINE(cstrbarsfixedtobodyrelative, tethrin::CSTRBARSFIXEDTOBODYRELATIVE_INIT, tethrin::CSTRBARSFIXEDTOBODYRELATIVE_UPDATE)
ARDVANE_CSTR_DEFINE(cstrbarsfixedtobodyforced, tethrin::CSTRBARSFIXEDTOBODYFORCED_INIT, tethrin::CSTRBARSFIXEDTOBODYFORCED_UPDATE)
