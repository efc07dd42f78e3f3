#pragma once
// The procedures the mooring library exports (tethrin.so, and its viewer twin
// tethrin_viewer.so), with the program's argument conventions: every argument by address but
// the length of a text, integers 32-bit, reals 64-bit, matrices column by column. The first
// argument of an external system's procedures is the address of the program's instance field.
#include <cstdint>

#include "plugins/common/export.hpp"

// The build-information block, printed once in the life of the library.
ARDVANE_PLUGIN_EXPORT void buildinfo_echo();

// The buoy (plugins/tethrin/buoy.hpp).
ARDVANE_PLUGIN_EXPORT void buoyesys_init(void** inst, std::int32_t* nr, std::int32_t* nq, std::int32_t* nout,
                                         std::int32_t* nvis, std::int32_t* nvis_header, const char* data,
                                         std::int32_t len);
ARDVANE_PLUGIN_EXPORT void buoyesys_initcond(void** inst, double* q, double* qd, double* qdd);
ARDVANE_PLUGIN_EXPORT void buoyesys_update(void** inst, double* t, double* q, double* qd, double* qdd,
                                           double* meff, double* ceff, double* keff);
ARDVANE_PLUGIN_EXPORT void buoyesys_residual(void** inst, double* q, double* qd, double* qdd, double* res);
ARDVANE_PLUGIN_EXPORT void buoyesys_exit(void** inst);
// The viewer twin only.
ARDVANE_PLUGIN_EXPORT void buoyesys_visual(void** inst, std::int32_t* mode, double* values);

// The elastic-bar mooring line (plugins/tethrin/elasticbar.hpp). Its visual procedure serves
// the program's modes 1 and 2 in both builds, and the viewer's modes -2 and -1 in the viewer
// twin.
ARDVANE_PLUGIN_EXPORT void elasticbar_init(void** inst, std::int32_t* nr, std::int32_t* nq, std::int32_t* nout,
                                           std::int32_t* nvis, std::int32_t* nvis_header, const char* data,
                                           std::int32_t len);
ARDVANE_PLUGIN_EXPORT void elasticbar_initcond(void** inst, double* q, double* qd, double* qdd);
ARDVANE_PLUGIN_EXPORT void elasticbar_update(void** inst, double* t, double* q, double* qd, double* qdd,
                                             double* meff, double* ceff, double* keff);
ARDVANE_PLUGIN_EXPORT void elasticbar_residual(void** inst, double* q, double* qd, double* qdd, double* res);
ARDVANE_PLUGIN_EXPORT void elasticbar_output(void** inst, double* t, double* values);
ARDVANE_PLUGIN_EXPORT void elasticbar_visual(void** inst, std::int32_t* mode, double* values);
ARDVANE_PLUGIN_EXPORT void elasticbar_exit(void** inst);

// The anchor line from a force table (plugins/tethrin/anchorline.hpp); its visual procedure
// only in the viewer twin.
ARDVANE_PLUGIN_EXPORT void anchorlinelookup_init(void** inst, std::int32_t* nr, std::int32_t* nq, std::int32_t* nout,
                                                 std::int32_t* nvis, std::int32_t* nvis_header, const char* data,
                                                 std::int32_t len);
ARDVANE_PLUGIN_EXPORT void anchorlinelookup_initcond(void** inst, double* q, double* qd, double* qdd);
ARDVANE_PLUGIN_EXPORT void anchorlinelookup_update(void** inst, double* t, double* q, double* qd, double* qdd,
                                                   double* meff, double* ceff, double* keff);
ARDVANE_PLUGIN_EXPORT void anchorlinelookup_residual(void** inst, double* q, double* qd, double* qdd, double* res);
ARDVANE_PLUGIN_EXPORT void anchorlinelookup_output(void** inst, double* t, double* values);
ARDVANE_PLUGIN_EXPORT void anchorlinelookup_visual(void** inst, std::int32_t* mode, double* values);

// The bar constraints (plugins/tethrin/bar_constraints.hpp): for each kind the init procedure
// that the program calls 1 + nbodies + nesys times and the update procedure.
ARDVANE_CSTR_EXPORTS(cstrbarfixedtoglobal)
ARDVANE_CSTR_EXPORTS(cstrbarinitposition)
ARDVANE_CSTR_EXPORTS(cstrbarlinpos)
ARDVANE_CSTR_EXPORTS(cstrbarposfromfile)
ARDVANE_CSTR_EXPORTS(cstrbodyposfromfile)
ARDVANE_CSTR_EXPORTS(cstrbarfixedtobar)
ARDVANE_CSTR_EXPORTS(cstrbarsfixedtobody)
ARDVANE_CSTR_EXPORTS(cstrbarsfixedtobodyrelative)
ARDVANE_CSTR_EXPORTS(cstrbarsfixedtobodyforced)
