#pragma once
// The procedures the drivetrain library exports (trandel.so), with the program's argument
// conventions: every argument by address but the length of a text, integers 32-bit, reals
// 64-bit, matrices column by column. The first argument of the gearbox's procedures is the
// address of the program's instance field. The gearbox has no exit procedure. The gear
// constraints' init and update take the constraint's slot (plugins/common/cstr_frame.hpp).
#include <cstdint>

#include "plugins/common/export.hpp"

// The build-information block, printed at every call (and at every gearbox's init).
ARDVANE_PLUGIN_EXPORT void buildinfo_echo();

// The gearbox (plugins/trandel/gearbox.hpp).
ARDVANE_PLUGIN_EXPORT void trandel_init(void** inst, std::int32_t* nr, std::int32_t* nq, std::int32_t* nout,
                                        std::int32_t* nvis, std::int32_t* nvis_header, const char* data,
                                        std::int32_t len);
ARDVANE_PLUGIN_EXPORT void trandel_initcond(void** inst, double* q, double* qd, double* qdd);
ARDVANE_PLUGIN_EXPORT void trandel_update(void** inst, double* t, double* q, double* qd, double* qdd,
                                          double* meff, double* ceff, double* keff);
ARDVANE_PLUGIN_EXPORT void trandel_residual(void** inst, double* q, double* qd, double* qdd, double* res);
ARDVANE_PLUGIN_EXPORT void trandel_visual(void** inst, std::int32_t* mode, double* values);
ARDVANE_PLUGIN_EXPORT void trandel_input(void** inst, double* t, std::int32_t* n, double* values);
ARDVANE_PLUGIN_EXPORT void trandel_output(void** inst, double* t, double* values);

// The gear constraints (plugins/trandel/gear_constraints.hpp).
ARDVANE_PLUGIN_EXPORT void esysesys96_init(void* slot, int* index, double* a3, double* a4, double* a5, double* a6,
                                           double* a7, char* text, int len);
ARDVANE_PLUGIN_EXPORT void esysesys96_update(void* slot, double* t);
ARDVANE_PLUGIN_EXPORT void constraint96_init(void* slot, int* index, double* a3, double* a4, double* a5, double* a6,
                                             double* a7, char* text, int len);
ARDVANE_PLUGIN_EXPORT void constraint96_update(void* slot, double* t);
ARDVANE_PLUGIN_EXPORT void constraint94_init(void* slot, int* index, double* a3, double* a4, double* a5, double* a6,
                                             double* a7, char* text, int len);
ARDVANE_PLUGIN_EXPORT void constraint94_update(void* slot, double* t);
