#pragma once
// Library constraints (`dll` kind): a joint whose equations and gradients a shared library
// computes. The host declares its size and participants, hands the library the addresses
// of the arrays it works on (equation values, gradient blocks, body coordinates, rotation
// matrices, external-system states) once at initialisation, and calls its update procedure
// at every evaluation of the constraint while it is active.
//
// Library interface (extern "C", every argument by address except the text length):
//   init(slot, index, a3, a4, a5, a6, a7, text[256], 256), called 1 + nbodies + nesys times:
//     index 0  (header):   a3 neq, a4 nbodies, a5 nesys (doubles), a6 GEQ, a7 scratch
//     index k  (body k):   a3 n_k, a4 Q_k (n_k), a5 AMAT (3x3 column-major), a6 local node,
//                          a7 gradient block G_k (n_k x neq, column-major)
//     index -j (system j): slot is the system's instance area; a3 m_j, a4 its QALL,
//                          a5 node index, a6 gradient block, a7 scratch
//   update(slot, time)
// Q_k: the body's QALL plus the undeformed node positions (so entries 6k-5 .. 6k-3, 1-based,
// are node k's position in the body frame), refreshed before every update.
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"

namespace ardvane::core { struct structure_type; }

namespace ardvane::constraint {

struct constraint_type;

using cstr_init_fn = void (*)(void* slot, int* index, double* a3, double* a4, double* a5,
                              double* a6, double* a7, char* text, int text_len);
using cstr_update_fn = void (*)(void* slot, double* time);

inline constexpr int USER_TEXT_LEN = 256;

struct constraint_dll_type {
    std::string dll_name;                   // library file name
    std::string init_name = "init";         // init procedure
    cstr_init_fn init_proc = nullptr;
    std::string update_name = "update";     // update procedure
    cstr_update_fn update_proc = nullptr;
    int neq = 0;
    int nbodies = 0;
    int nesys = 0;
    std::vector<std::string> MBDY_NAMES;    // per body participant
    std::vector<int> MBDY_NODES;            // node along the main body; -1: the last node
    std::vector<VecX> Q0;                   // undeformed node positions, laid out like QALL
    std::vector<VecX> Q;                    // coordinates handed to the library
    std::vector<std::string> ESYS_NAMES;    // per external-system participant
    std::vector<int> ESYS_NODES;
    int cstr_number = 0;                    // the joint's constraint (1-based number)
    constraint_type* CSTR = nullptr;        // that constraint
    void* slot = nullptr;                   // the library's instance word, never touched here
    std::array<char, USER_TEXT_LEN> user_text;  // blank-padded free text for the library
    double scratch = 0.0;                   // scratch argument (carries no value)
    double disable_at = -1.0;               // release time [s]
    // Input bookkeeping.
    int body_lines = 0;                     // participant lines read
    int esys_lines = 0;
    bool complete = false;                  // the sub-block's end found all it needs

    constraint_dll_type() { user_text.fill(' '); }
};

// Appends one default record to `dlls`.
void CONSTRAINT_DLL_INC(std::deque<constraint_dll_type>& dlls);

// Reads one `dll` sub-block (the line after its begin up to its end) into `d`.
void CONSTRAINT_DLL_INPUT(core::masterfile_type*& mf, constraint_dll_type& d);

// Creates the constraint of every record, resolves its participants, loads its library and
// calls init. A library that does not load or lacks a procedure stops the run.
void CONSTRAINT_DLL_INIT(core::structure_type& s, std::deque<constraint_dll_type>& dlls, int n);

// Refreshes Q of record `index` (1-based) and calls its update procedure with the time.
void CONSTRAINT_DLL_UPDATE(double time, int index);

}  // namespace ardvane::constraint
