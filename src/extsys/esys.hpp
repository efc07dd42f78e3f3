#pragma once
// External systems: shared libraries, named in the input, that bring degrees of freedom of
// their own into the system the Newton iterations solve (a floating body with hydrodynamic
// memory, a gearbox, a mooring line). The program knows nothing of their physics: it keeps
// one record per system with the library binding, the sizes the library declares, the state
// vectors and the effective matrices, and calls eight named procedures of the library at
// fixed points of the run (esys_plugin.h gives the procedure interface).
//
// Life of a record:
//  - input: `begin ext_sys` inside new_vrc_structure creates it (ESYS_ADD), its lines fill it
//    (ESYS_INPUT), and at its `end` the library is bound, init runs, the arrays are created
//    and initcond runs (ESYS_INITIALISE);
//  - initialisation: the structure gives it its Newmark record, POST_INIT updates it at 0;
//  - each step: predictor, then per Newton pass update, residual, condensed solve, increment;
//    after the step its output values;
//  - after the time loop (not after an early stop): its exit procedure.
// What the library returns (initial state, matrices, residual, output values) is tested
// for NaN and infinity: such a value stops the run with code 1, naming the system, the
// library, the procedure, the quantity and its entry. The matrices are tested through the
// blocks of the effective matrix, where the solve reads them (ESYS_SOLVE).
//
// The core walks ESYSS in index order. Records never move (deque): constraints keep
// references to them.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"

namespace ardvane::body { struct newmark_type; }
namespace ardvane::core {
struct output_type;
struct action_list_type;
enum class output_mode;
}  // namespace ardvane::core

namespace ardvane::extsys {

// The eight procedures of an external-system library. Every argument by address except the
// length of the data text; integers are 32-bit, reals 64-bit, matrices column by column.
// The first argument is the address of the system's instance field: init stores the
// library's own record there and every later call hands it back.
//  - init: sizes out (NR interface, NQ internal degrees of freedom, output values, visual
//    values per step and in the header), all non-negative; the data text is the data lines,
//    256 characters each, and its length.
//  - initcond: initial positions, velocities and accelerations of all NR + NQ entries.
//  - update: mass, damping and stiffness (NTOT x NTOT) at the state and time given; every
//    entry is written (the host does not clear them).
//  - residual: the system's own residual M q'' + C q' + K q - f (f the forces acting on the
//    system, without the constraint forces, which the host adds); the array holds the
//    constraint forces on entry. The host solves K^ dq = -(residual + constraint forces), so
//    a residual of the opposite sign drives the system away from equilibrium.
//  - visual (mode 2: header values, 1: the step's values), output (the output values at the
//    time given), input (a controller's values and their count), exit: optional.
using esys_init_fn = void (*)(void** inst, int32_t* nr, int32_t* nq, int32_t* nout, int32_t* nvis,
                              int32_t* nvis_header, const char* data, int32_t len);
using esys_initcond_fn = void (*)(void** inst, double* q, double* qd, double* qdd);
using esys_update_fn = void (*)(void** inst, double* t, double* q, double* qd, double* qdd,
                                double* M, double* C, double* K);
using esys_residual_fn = void (*)(void** inst, double* q, double* qd, double* qdd, double* res);
using esys_visual_fn = void (*)(void** inst, int32_t* mode, double* values);
using esys_output_fn = void (*)(void** inst, double* t, double* values);
using esys_input_fn = void (*)(void** inst, double* t, int32_t* n, double* values);
using esys_exit_fn = void (*)(void** inst);

inline constexpr int ESYS_DATA_LINE_LEN = 256;  // characters per data line in the init text

struct esys_type {
    std::string DLL_NAME;                  // library file (`dll`); empty: none given
    void* DLL_HANDLE = nullptr;
    // Procedure names, in slot order, and the addresses found (null: not found).
    std::string INIT_NAME = "init", INITCOND_NAME = "initcond", UPDATE_NAME = "update",
                RESIDUAL_NAME = "residual", VISUAL_NAME = "visual", OUTPUT_NAME = "output",
                INPUT_NAME = "input", EXIT_NAME = "exit";
    esys_init_fn INIT_PROC = nullptr;
    esys_initcond_fn INITCOND_PROC = nullptr;
    esys_update_fn UPDATE_PROC = nullptr;
    esys_residual_fn RESIDUAL_PROC = nullptr;
    esys_visual_fn VISUAL_PROC = nullptr;
    esys_output_fn OUTPUT_PROC = nullptr;
    esys_input_fn INPUT_PROC = nullptr;
    esys_exit_fn EXIT_PROC = nullptr;

    int NDATA = 0;                         // data lines (`ndata`)
    bool ndata_given = false;
    std::string SDATA;                     // the data lines back to back, NDATA x 256 characters
    int NVIS = 0, NVIS_HEADER = 0, NOUT = 0;  // set by init
    int NUMBER = 0;                        // 1-based position in ESYSS
    std::string NAME;                      // by which constraints, sensors and actions find it
    int NQ = 0;                            // internal degrees of freedom (condensed)
    int NR = 0;                            // interface degrees of freedom
    int NTOT = 0;                          // NR + NQ
    int NRHS = 12;                         // columns of WORKRN and WORKQN
    bool FIRST_UPDATE = true;              // KEFFQQ not formed and factorised yet

    // Blocks of the effective matrix K + a_M M + a_C C: R the first NR, Q the last NQ degrees
    // of freedom. Interface- and internal-sized arrays keep at least one row and column.
    MatX KEFFRR, KEFFRQ, KEFFQR, KEFFQQ;
    MatX FACKEFFRR;                        // LU of KEFFRR (no internal degrees of freedom)
    // The same LU in band storage (2 KL_RR + KU_RR + 1 rows, NR columns), used instead of
    // FACKEFFRR when KEFFRR's entries lie within a narrow band (BAND_RR): a chain of bars.
    MatX BFACKEFFRR;
    int KL_RR = 0, KU_RR = 0;              // codiagonals of KEFFRR's band below and above
    bool BAND_RR = false;
    MatX FACKEFFQQ;                        // dense factor of KEFFQQ (Cholesky or LU)
    MatX BFACKEFFQQ;                       // band Cholesky factor, BANDWIDTH x NQ
    MatX MEFF, CEFF, KEFF;                 // NTOT x NTOT, written by the library's update
    MatX KADD;                             // added stiffness of the eigenanalysis (zero)
    bool KADD_ALLOCATED = false;
    std::vector<int> IPVT;                 // pivots of the LU of KEFFQQ
    int BANDWIDTH = 0;                     // band width of KEFFQQ counting the diagonal; 0 dense
    bool FACTORISED = false;               // the factor (FACKEFFRR or BFACKEFFRR; WORKQR, WORKRR) is current
    bool MATRICES_TESTED = false;          // KEFFRR of the last update tested for NaN (SYMSYS 1, NQ 0)
    double UPDATE_TIME = 0.0;              // time of the last update
    int SYMSYS = 0;                        // 1: symmetric matrices
    MatX WORKQR;                           // KEFFQQ^-1 KEFFQR
    MatX WORKRR;                           // condensed interface matrix, then its factor
    MatX WORKRN, WORKQN;                   // right-hand-side columns, NR (NQ) x NRHS
    std::vector<int> IPVTR;                // pivots of WORKRR, FACKEFFRR or BFACKEFFRR
    VecX WRKNDOF;                          // work vector of the Newton solver
    MatX WRKNDOFNDOF;                      // work matrix of the eigenanalysis
    VecX WRKVIS;                           // visual values of the current step
    VecX OUTPUT;                           // output values of the current output step
    VecX QALL, QALLDOT, QALLDOT2;          // state, interface entries first
    VecX PREDQ, PREDQDOT;                  // Newmark predictions
    VecX QRES;                             // the system's own residual
    VecX GRES;                             // constraint forces on the system
    VecX TOTRES;                           // QRES + GRES
    VecX INC;                              // increment of the last solve
    void* INSTANCE = nullptr;              // the library's own record, written by init
    body::newmark_type* NEWMARK = nullptr; // own Newmark record, or the structure's
    std::shared_ptr<body::newmark_type> OWN_NEWMARK;  // the record of `newmark_beta_gamma`
};

struct EsysState {
    std::deque<esys_type> ESYSS;   // stable storage: constraints keep references
};
EsysState& esys_state();
void reset_esys_state();

// ---- Input and binding ------------------------------------------------------------------
// A new default record at the end of ESYSS, NUMBER set.
esys_type& ESYS_ADD();
// Reads the lines of an `ext_sys` block up to its `end` into the record.
void ESYS_INPUT(core::masterfile_type*& mf, esys_type& sys);
// Loads the library, finds the eight procedures, runs init, creates the arrays and runs
// initcond. A missing library or required procedure stops the run before any call.
void ESYS_INITIALISE(esys_type& sys);
// The part of ESYS_INITIALISE after the binding: init, the arrays, initcond.
void ESYS_START(esys_type& sys);
// The three together: what the structure reader does on `begin ext_sys`.
void ESYS_READ_BLOCK(core::masterfile_type*& mf);
// First system of that name (trailing blanks ignored, case kept); null / 0 when none.
esys_type* ESYS_GETBYNAME(const std::string& name);
int ESYS_GETINDEXBYNAME(const std::string& name);
// The library's exit procedure, when it has one.
void ESYS_EXIT(esys_type& sys);

// Stops the run when one of the `rows` x `cols` entries of `quantity` (column by column) that
// `procedure` of the system's library returned at `time` is NaN or infinite, naming the first;
// returns when none is (finite values whose sum overflowed, after a failed core::sum_finite).
void ESYS_NOT_FINITE(const esys_type& sys, const std::string& procedure, const char* quantity,
                     const double* values, int rows, int cols, double time);

// ---- Time integration -------------------------------------------------------------------
// The library's matrices at the current state; the interface blocks of the effective matrix
// on every call, the internal block formed and factorised on the first.
void ESYS_UPDATE(esys_type& sys, double time);
// QRES := the library's residual (GRES copied in first); GRES and TOTRES stay.
void ESYS_RESIDUAL(esys_type& sys);
// X(:, k) := K^-1 B(:, k) for m columns of NTOT rows, by condensation of the internal degrees
// of freedom; B is only read, rows beyond NTOT are neither read nor written. Without internal
// degrees of freedom KEFFRR is factorised once per update, within its band where that is narrow
// (SYMSYS 1: a fresh LU of a copy for each column).
void ESYS_SOLVE(esys_type& sys, int m, const double* B, int ldb, double* X, int ldx);
// PREDQ and PREDQDOT from the constants of the system's Newmark record.
void ESYS_UPDATE_PREDICTOR(esys_type& sys);
// QALL += relax * INC.
void ESYS_INCREMENT(esys_type& sys, double relax);
// Creates a zero KADD (NTOT x NTOT) when it does not exist yet.
void ESYS_ALLOCATE_ADDED_STIFFNESS(esys_type& sys);

// ---- Output values, sensors and controller actions ----------------------------------------
// The library's output values at the current time, into OUTPUT.
void ESYS_OUTPUT(esys_type& sys);
// Sensor line `esys <name>`: one channel per output value of the system.
void ESYS_OUTPUT_DEF(const core::words_type& words, core::masterfile_type& mf, core::output_type& output);
void ESYS_OUTPUT_CALC(core::output_mode mode, core::output_type& output, bool first_iteration);
// Action line `esys control <name>` (or `ext_sys ...`) of a controller.
void ESYS_ACTION_INPUT(const core::words_type& words, core::masterfile_type& mf,
                       core::action_list_type& actions);
// Action at position k: the controller's values k .. n (count n - k + 1) go to the input
// procedure of the named system.
void ESYS_ACTION_CALC(int k, core::action_list_type& actions, const double* values, int count);

}  // namespace ardvane::extsys
