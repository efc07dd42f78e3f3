#pragma once
// The frame of the constraint libraries a plug-in exports (mooring bar constraints, wave-body
// constraints, gear constraints).
//
// The program binds a `dll` constraint by calling the library's init procedure 1 + nbodies +
// nesys times with nine arguments (every one by address but the text length), told apart by
// the second, the index:
//   index 0       slot (out: the record's address), neq, nbodies, nesys (reals), GEQ (neq),
//                 scratch, the user text (256 characters), its length
//   index i >= 1  slot (not used), the body's ndof (real), its coordinates Q, its AMAT
//                 (3 x 3 by columns, body frame to global), the body node (real), its gradient
//                 block (ndof x neq, by columns), text, length
//   index -j      the external system's instance area (holding its instance record), its
//                 ndof (real), its states QALL, the node (real), its gradient block, scratch,
//                 text, length
// and then its update procedure (slot, time) whenever the constraint is evaluated. All the
// calls of one constraint come before those of the next, so a participant call completes
// the kind's current record: the one the latest index-0 call created. Every array belongs to
// the program and stays in place for the run; records keep their addresses.
//
// A kind's code:
//
//     struct my_type { plugins::cstr_lib_header header; /* participants, parameters */ };
//     plugins::cstr_kind_state<my_type> kind;
//     void MY_INIT(const plugins::cstr_init_args& a) {
//         plugins::CSTR_INIT_DISPATCH(kind, "my_kind", a,
//             [](my_type& r) { plugins::CSTR_REQUIRE_NEQ(r.header, 3, "my_kind"); },
//             [](my_type& r, const plugins::cstr_body_call& b) { /* bind the body */ },
//             [](my_type& r, const plugins::cstr_esys_call& e) { /* bind the system */ });
//     }
//     void MY_UPDATE(void* slot, double t) { my_type& r = plugins::CSTR_RECORD<my_type>(slot); ... }
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "plugins/common/data_lines.hpp"
#include "plugins/common/export.hpp"
#include "plugins/common/stop_rule.hpp"

namespace ardvane::plugins {

inline constexpr int CSTR_TEXT_LEN = 256;

// The leading fields of every constraint-library record.
struct cstr_lib_header {
    std::array<char, CSTR_TEXT_LEN> text;  // the user text, blank-padded
    int neq = 0, nbodies = 0, nesys = 0;   // the counts of the index-0 call
    double* GEQ = nullptr;                 // the program's equation values (neq)

    cstr_lib_header() { text.fill(' '); }
    // The user text without its trailing blanks.
    std::string_view user_text() const;
};

// The nine arguments of an init call (the second dereferenced).
struct cstr_init_args {
    void* a1;  // slot (index >= 0) or the external system's instance area (index < 0)
    int index;
    double* a3;
    double* a4;
    double* a5;
    double* a6;
    double* a7;
    const char* text;
    std::int32_t len;
};

// A main-program body as an index i >= 1 hands it.
struct cstr_body_call {
    int ndof = 0;
    double* Q = nullptr;            // its coordinates, refreshed by the program before each update
    const double* amat = nullptr;   // its orientation matrix, kept current by the program
    int node = 0;                   // the participating node of the body (1-based)
    double* grad = nullptr;         // its gradient block, ndof x neq
};

// An external system as an index -j hands it.
struct cstr_esys_call {
    int ndof = 0;
    double* state = nullptr;        // its states QALL, interface states first
    int node = 0;                   // the number given for it in the constraint's input
    double* grad = nullptr;         // its gradient block, ndof x neq
    void* instance = nullptr;       // its instance record (of the same library)
};

// A count or node number that arrives as a real: the nearest integer, halves away from zero.
// A value that is not a number in the range of the integers stops with an error.
int CSTR_ROUND(double x);

cstr_body_call CSTR_BODY_CALL(const cstr_init_args& a);
cstr_esys_call CSTR_ESYS_CALL(const cstr_init_args& a);

// Sets a gradient block of ndof x neq to zero (nothing for a negative size).
void CSTR_ZERO_GRADIENT(double* grad, int ndof, int neq);

// Stops unless the constraint was given the `neq` its kind writes: a kind writes exactly that
// many equations and gradient columns.
void CSTR_REQUIRE_NEQ(const cstr_lib_header& h, int neq, const char* kind);

// The error line of a failed read of the user text: the kind and the text.
std::string cstr_text_error(const cstr_lib_header& h, const char* kind, const line_read& r);

// One free-format read of the user text (the plug-ins' reader: a file name keeps its slashes,
// double quotes around an item are removed, a lone slash ends the read); too few items or one
// that is not a number where a number is asked for stops with the kind and the text.
template <class... T>
void CSTR_READ_TEXT(const cstr_lib_header& h, const char* kind, T&... values) {
    const line_read r = read_line_values(h.user_text(), values...);
    if (!r.ok()) fail(cstr_text_error(h, kind, r));
}

// The records of one kind (never moved, never freed) and its current record.
template <class R>
struct cstr_kind_state {
    std::deque<R> records;
    R* current = nullptr;
};

// The record whose address the slot holds.
template <class R>
R& CSTR_RECORD(void* slot) {
    return *static_cast<R*>(*static_cast<void**>(slot));
}

// The header of a new record from an index-0 call.
void CSTR_READ_HEADER(cstr_lib_header& h, const cstr_init_args& a);

// One init call of a kind: index 0 creates a record from the kind's default image, fills its
// header, writes its address into the slot and hands it to `on_header`; a participant call
// hands the current record and the decoded participant to `on_body` or `on_esys`.
template <class R, class Header, class Body, class Esys>
void CSTR_INIT_DISPATCH(cstr_kind_state<R>& kind, const char* name, const cstr_init_args& a, Header&& on_header,
                        Body&& on_body, Esys&& on_esys) {
    if (a.index == 0) {
        R& r = kind.records.emplace_back();
        kind.current = &r;
        CSTR_READ_HEADER(r.header, a);
        *static_cast<void**>(a.a1) = &r;
        on_header(r);
    } else if (!kind.current) {
        fail("*** ERROR *** " + std::string(name) + ": a participant is bound before the constraint itself");
    } else if (a.index > 0) {
        on_body(*kind.current, CSTR_BODY_CALL(a));
    } else {
        on_esys(*kind.current, CSTR_ESYS_CALL(a));
    }
}

}  // namespace ardvane::plugins

// The exported init and update of a kind (declared by ARDVANE_CSTR_EXPORTS), handing their
// arguments to the kind's module code under the stop rule:
//     ARDVANE_CSTR_DEFINE(cstrbarlinpos, tethrin::CSTRBARLINPOS_INIT, tethrin::CSTRBARLINPOS_UPDATE)
#define ARDVANE_CSTR_DEFINE(kind, INIT, UPDATE)                                                                  \
    ARDVANE_PLUGIN_EXPORT void kind##_init(void* slot, int* index, double* a3, double* a4, double* a5,           \
                                           double* a6, double* a7, char* text, int len) {                       \
        ardvane::plugins::guard_call([&] { INIT({slot, *index, a3, a4, a5, a6, a7, text, len}); });             \
    }                                                                                                            \
    ARDVANE_PLUGIN_EXPORT void kind##_update(void* slot, double* t) {                                           \
        ardvane::plugins::guard_call([&] { UPDATE(slot, *t); });                                                 \
    }

