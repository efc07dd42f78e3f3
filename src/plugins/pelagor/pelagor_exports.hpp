#pragma once
// The procedures the wave-body library exports (pelagor.so, and its viewer twin
// pelagor_viewer.so), with the program's argument conventions: every argument by address but
// the length of a text, integers 32-bit, reals 64-bit, matrices column by column. The first
// argument of an external system's procedures is the address of the program's instance field.
#include <cstdint>

#include "plugins/common/export.hpp"

// The build-information block, printed once in the life of the library.
ARDVANE_PLUGIN_EXPORT void buildinfo_echo();

// The wave body (plugins/pelagor/pelagor_body.hpp, pelagor_motion.hpp). Its visual values
// serve both builds; the viewer's also draws the body's axes (mode -1).
ARDVANE_PLUGIN_EXPORT void pelagor_init(void** inst, std::int32_t* nr, std::int32_t* nq, std::int32_t* nout,
                                        std::int32_t* nvis, std::int32_t* nvis_header, const char* data,
                                        std::int32_t len);
ARDVANE_PLUGIN_EXPORT void pelagor_initcond(void** inst, double* q, double* qd, double* qdd);
ARDVANE_PLUGIN_EXPORT void pelagor_update(void** inst, double* t, double* q, double* qd, double* qdd, double* meff,
                                          double* ceff, double* keff);
ARDVANE_PLUGIN_EXPORT void pelagor_residual(void** inst, double* q, double* qd, double* qdd, double* res);
ARDVANE_PLUGIN_EXPORT void pelagor_output(void** inst, double* t, double* values);
ARDVANE_PLUGIN_EXPORT void pelagor_visual(void** inst, std::int32_t* mode, double* values);

// The constraint libraries (plugins/pelagor/pelagor_constraints.hpp): init(slot, index, a3 .. a7,
// text, length) and update(slot, time) of each kind.
ARDVANE_CSTR_EXPORTS(cstr_qv2_pelagor)
ARDVANE_CSTR_EXPORTS(cstr_pelagor_forced_disp)
