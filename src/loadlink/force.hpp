#pragma once
// Applied forces of the `force` blocks: each block holds one force, either a fixed force and
// moment in global components at one node of a main body ("base"), or a force and moment
// that a user library computes at every residual evaluation from the motion of the node
// ("dll"). All forces of a run form the list FORCE_CLASSS, in input order.
//
// Force library interface (extern "C", every argument by address except text lengths, which
// follow their 256-character blank-padded text by value as 32-bit integers):
//   init(char text[256], int32 len)                    optional, named by `init`
//   update(double* time, double r[3], double v[3], double a[3], double R[9], double w[3],
//          double alpha[3], double F[3], double M[3])  required, default name "update"
//   output(int32* n, double* values)                   optional, default name "output";
//                                                      n = 0 on entry: the channel count query
//   output_label(int32* i, char label[256], int32 len) optional, named by `output_label`
// r, v, a, w, alpha, F and M are global components; R (by columns) is the rotation of the
// force point from its orientation at initialisation.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"
#include "core/types.hpp"

namespace ardvane::body { struct body_type; }

namespace ardvane::loadlink {

// Base record of every force (a library force carries one of its own).
struct force_base_type {
    int ID = 0;                      // running number among base forces; 0 for library forces
    std::string NAME;                // sensors find the force by it; empty: unnamed
    std::string MBDY_NAME;           // main body that carries the force
    bool NAME_SET = false;           // a `name` line was read (an empty name matches nothing)
    bool MBDY_SET = false;           // a `mbdy` line was read
    int NODE = 0;                    // node along the main body (1-based)
    bool NODE_LAST = false;          // `node last`: the main body's last node
    body::body_type* BODY = nullptr; // set at initialisation
    int BODY_NODE = 0;               // node within BODY
    int ELEM_NR = 0;                 // element of BODY carrying the force point (1-based)
    double ELEM_POS = 0.0;           // distance from that element's node 1
    Vec3 FORCE = Vec3::Zero();       // global components
    Vec3 MOMENT = Vec3::Zero();      // global components
    int32_t NOUT = 0;                // output channels (library forces only)
    std::vector<double> OUT;
    std::vector<std::string> OUTLABEL;
};

using force_init_fn = void (*)(char* text, int32_t len);
using force_update_fn = void (*)(double* time, double* r, double* v, double* a, double* R,
                                 double* omega, double* alpha, double* F, double* M);
using force_output_fn = void (*)(int32_t* n, double* values);
using force_output_label_fn = void (*)(int32_t* i, char* label, int32_t len);

struct force_dll_type {
    force_base_type* BASE = nullptr;
    std::string DLL_NAME;
    std::string INIT_NAME;               // empty: no init procedure
    std::string UPDATE_NAME = "update";
    std::string OUTPUT_NAME = "output";
    std::string OUTPUT_LABEL_NAME;       // empty: no output-label procedure
    void* HANDLE = nullptr;
    force_init_fn INIT_PROC = nullptr;
    force_update_fn UPDATE_PROC = nullptr;
    force_output_fn OUTPUT_PROC = nullptr;
    force_output_label_fn OUTPUT_LABEL_PROC = nullptr;
    std::string INIT_STRING;             // handed to init, blank-padded to 256 characters
    bool LOADED = false;
    Mat3 ORIENT_REF = Mat3::Zero();      // (A_b E)^T at initialisation
};

// One list entry; at most one reference is set, neither for an unknown kind word.
struct force_class_type {
    int ID = 0;
    force_base_type* PBASE = nullptr;
    force_dll_type* PDLL = nullptr;
};

struct ForceState {
    std::vector<force_class_type> FORCE_CLASSS;   // in input order
    std::deque<force_base_type> FORCE_BASES;      // base forces
    std::deque<force_dll_type> FORCE_DLLS;        // library forces
    std::deque<force_base_type> DLL_BASES;        // the base records of library forces
    int NBASE = 0;                                // base forces so far
    int bad_lines = 0;   // lines of the block being read whose numbers could not be read
};
ForceState& force_state();
void reset_force_state();

// ---- The list ----
// Reads one `force` block after its `begin force` line, up to and including its `end`.
void FORCE_CLASS_INPUT(core::masterfile_type*& mf);
force_class_type& FORCE_CLASS_ADD();
void FORCE_CLASS_INTERPRET_LINE(force_class_type& fc, const core::words_type& w,
                                const core::masterfile_type& mf);
void FORCE_CLASS_INITIALISE(force_class_type& fc);
void FORCE_CLASS_UPDATE(force_class_type& fc, double time);
// Every force of the list at `time`, added to its body's loads.
void FORCE_CLASS_UPDATE_ALL(double time);
void FORCE_CLASS_OUTPUT(force_class_type& fc);
// Name of the force; empty for an inert entry or an unnamed force.
std::string FORCE_CLASS_GETNAME(const force_class_type& fc);
force_base_type* FORCE_CLASS_GETBASE(force_class_type& fc);
void FORCE_CLASS_APPARENT_STIFFNESS(force_class_type& fc, MatX& K);
void FORCE_CLASS_APPARENT_DAMPING(force_class_type& fc, MatX& C);
void FORCE_CLASS_DUMP(const force_class_type& fc);
[[noreturn]] void FORCE_CLASS_ERROR(const force_class_type& fc, const std::string& message);
// `force` sensor lines of an output block: definition and values.
void FORCE_CLASS_OUTPUT_DEF(const core::words_type& words, core::masterfile_type& mf,
                            core::output_type& output);
void FORCE_CLASS_OUTPUT_CALC(core::output_mode mode, core::output_type& output,
                             bool first_iteration);

// ---- Base forces ----
force_base_type& FORCE_BASE_ADD();
void FORCE_BASE_INTERPRET_LINE(force_base_type& f, const core::words_type& w,
                               const core::masterfile_type& mf);
void FORCE_BASE_INITIALISE(force_base_type& f);
void FORCE_BASE_UPDATE(force_base_type& f);
void FORCE_BASE_OUTPUT(force_base_type& f);
void FORCE_BASE_DUMP(const force_base_type& f);
[[noreturn]] void FORCE_BASE_ERROR(const force_base_type& f, const std::string& message);
void FORCE_BASE_APPARENT_STIFFNESS(force_base_type& f, MatX& K);
void FORCE_BASE_APPARENT_DAMPING(force_base_type& f, MatX& C);

// ---- Library forces ----
force_dll_type& FORCE_DLL_ADD();
void FORCE_DLL_INTERPRET_LINE(force_dll_type& f, const core::words_type& w,
                              const core::masterfile_type& mf);
void FORCE_DLL_LOADDLL(force_dll_type& f);
// Loads the library, asks for its channels and adds the symmetric parts of its apparent
// stiffness and damping (finite differences of the update at time 0) to the body's KADD, CADD.
void FORCE_DLL_INITIALISE(force_dll_type& f);
void FORCE_DLL_UPDATE(force_dll_type& f, double time);
void FORCE_DLL_OUTPUT(force_dll_type& f);
// dQ/dq and dQ/dq' of the library's load on its body's coordinates, by finite differences.
void FORCE_DLL_APPARENT_STIFFNESS(force_dll_type& f, MatX& K);
void FORCE_DLL_APPARENT_DAMPING(force_dll_type& f, MatX& C);
void FORCE_DLL_DUMP(const force_dll_type& f);
[[noreturn]] void FORCE_DLL_ERROR(const force_dll_type& f, const std::string& message);

}  // namespace ardvane::loadlink
