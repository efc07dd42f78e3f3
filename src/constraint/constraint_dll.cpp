/*
 * Joins constraints computed by a dynamic library to the constraint records of the core. Input
 * commands fill one entry per constraint; initialisation turns each complete entry into a type 100
 * record, resolves its participants, loads the library and hands it the addresses of coordinates,
 * equation values and gradient blocks. An update refreshes the body coordinates and calls the
 * library with its slot and the time alone, so the results arrive through the addresses given at
 * initialisation. Those buffers therefore have to keep their place and size between initialisation
 * and the last update. The results are tested for NaN and infinity, and a bad one stops the run
 * with a message naming the entry.
 */
#include "constraint/constraint_dll.hpp"

#include <algorithm>

#include "body/body.hpp"
#include "body/mainbody_lookup.hpp"
#include "constraint/constraint.hpp"
#include "constraint/constraint_input.hpp"
#include "constraint/structure.hpp"
#include "core/finite.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "extsys/esys.hpp"
#include "platform/dynlib.hpp"

namespace ardvane::constraint {

namespace {

// Bounds the parsed number before narrowing it, so that the cast to int cannot overflow:
// 2000000001 is refused although it would still fit. On failure the value keeps what it held.
// Negative numbers pass, so callers that need a count test the sign themselves.
bool read_count(const std::string& word, int& value) {
    long v = 0;
    if (!core::parse_integer(word, v) || v < -2000000000L || v > 2000000000L) return false;
    value = static_cast<int>(v);
    return true;
}

// The storage that an external system's library filled with its instance in its init; a
// constraint library of the same plug-in finds its external system there.
void* esys_instance_area(extsys::esys_type& e) { return &e.INSTANCE; }

// Stops the run on an equation value or gradient entry of the library that is NaN or infinite,
// naming the first one.
void not_finite(const constraint_dll_type& D, const constraint_type& C, double time) {
    // The equation values are searched first, and the gradients only if those are all finite. An
    // empty text at the end means that no bad entry was found.
    std::string what;
    const std::size_t neq = static_cast<std::size_t>(C.GEQ.size());
    const std::size_t k = core::first_non_finite(C.GEQ.data(), neq);
    if (k < neq) {
        what = core::cat("the equation values (equation ", k + 1, ": ", C.GEQ[static_cast<Eigen::Index>(k)], ")");
    } else {
        for (std::size_t p = 0; p < C.G.size() && what.empty(); ++p) {
            const MatX& V = C.G[p].V;
            const std::size_t n = static_cast<std::size_t>(V.size());
            // The position in the block's storage, which runs down one column (equation) after
            // another. With 12 coordinates and 3 equations, i = 26 gives coordinate 26 % 12 + 1 =
            // 3 and equation 26 / 12 + 1 = 3.
            const std::size_t i = core::first_non_finite(V.data(), n);
            if (i == n) continue;
            const auto rows = static_cast<std::size_t>(V.rows());
            const bool body = static_cast<int>(p) < D.nbodies;
            const std::string who =
                body ? core::cat("main body ", D.MBDY_NAMES[p])
                     : core::cat("external system ", D.ESYS_NAMES[p - static_cast<std::size_t>(D.nbodies)]);
            what = core::cat("the gradient (", who, ", coordinate ", i % rows + 1, ", equation ",
                             i / rows + 1, ": ", V.data()[i], ")");
        }
    }
    if (what.empty()) return;  // finite entries whose sum overflows
    throw StopRun{1, core::cat("*** ERROR *** Constraint library ", D.dll_name, " (constraint ", D.cstr_number,
                               "): its procedure ", D.update_name, " returned a non-finite value in ", what,
                               " at time ", time)};
}

}  // namespace

// Growing a deque at its end leaves the existing elements in place, which matters because the
// addresses of an entry's slot and scratch go to the library.
void CONSTRAINT_DLL_INC(std::deque<constraint_dll_type>& dlls) { dlls.emplace_back(); }

// Reads commands up to "end". A bad number or a surplus participant line is reported and reading
// goes on, so that later errors show too, but the entry is then marked incomplete. An unknown
// command is reported without that effect.
void CONSTRAINT_DLL_INPUT(core::masterfile_type*& mf, constraint_dll_type& d) {
    std::string line;
    core::words_type w;
    int reset = 0;
    bool refused = false;  // a participant line beyond its count, or an unreadable number
    for (;;) {
        core::read_command(mf, line, w, reset, "dll");
        const std::string& w1 = w.word[1];
        bool bad = false;
        if (w1.empty()) {
            continue;
        } else if (w1 == "end") {
            break;
        } else if (w1 == ";") {
            command_line_ignored(*mf);
        } else if (w1 == "dll") {
            d.dll_name = w.word[2];
        } else if (w1 == "init") {
            d.init_name = w.word[2];
        } else if (w1 == "update") {
            d.update_name = w.word[2];
        } else if (w1 == "neq") {
            bad = !read_count(w.word[2], d.neq) || d.neq < 0;
        } else if (w1 == "nbodies") {
            bad = !read_count(w.word[2], d.nbodies) || d.nbodies < 0;
        } else if (w1 == "nesys") {
            bad = !read_count(w.word[2], d.nesys) || d.nesys < 0;
        } else if (w1 == "mbdy_node" || w1 == "body_node") {
            int node = 0;
            // The marker -1 stands for the last node until initialisation, when the node count of
            // the main body is looked up. External systems have no such word; their node must be a
            // number.
            if (w.word[3] == "last") {
                node = -1;
            } else if (!read_count(w.word[3], node)) {
                bad = true;
            }
            // Tested against the count as read so far, so the nbodies line has to come before the
            // participant lines. With nbodies 2 a third line is refused.
            if (!bad && d.body_lines >= d.nbodies) {
                core::msg("*** ERROR *** More body participants than nbodies (", d.nbodies, ")");
                bad = true;
            }
            if (!bad) {
                // Sizing to the full count on each line keeps the entries already stored;
                // body_lines is the index of the next free one.
                d.MBDY_NAMES.resize(static_cast<std::size_t>(d.nbodies));
                d.MBDY_NODES.resize(static_cast<std::size_t>(d.nbodies));
                d.MBDY_NAMES[static_cast<std::size_t>(d.body_lines)] = w.word[2];
                d.MBDY_NODES[static_cast<std::size_t>(d.body_lines)] = node;
                ++d.body_lines;
            }
        } else if (w1 == "esys_node") {
            int node = 0;
            bad = !read_count(w.word[3], node);
            if (!bad && d.esys_lines >= d.nesys) {
                core::msg("*** ERROR *** More external-system participants than nesys (", d.nesys, ")");
                bad = true;
            }
            if (!bad) {
                d.ESYS_NAMES.resize(static_cast<std::size_t>(d.nesys));
                d.ESYS_NODES.resize(static_cast<std::size_t>(d.nesys));
                d.ESYS_NAMES[static_cast<std::size_t>(d.esys_lines)] = w.word[2];
                d.ESYS_NODES[static_cast<std::size_t>(d.esys_lines)] = node;
                ++d.esys_lines;
            }
        } else if (w1 == "id" || w1 == "user") {
            // The words are joined again with single blanks, one in front and one after each: "id
            // 5 7" becomes " 5 7 ". A command without further words gives an all-blank field.
            std::string text = " ";
            for (int k = 2; k <= w.word_count; ++k) text += w.word[k] + " ";
            if (w.word_count < 2) text.clear();
            if (text.size() > USER_TEXT_LEN) {
                // A text that is too long is cut and reported, but does not make the entry
                // incomplete.
                core::msg("*** ERROR *** The user text is longer than ", USER_TEXT_LEN, " characters - cut");
                text.resize(USER_TEXT_LEN);
                command_line_error(*mf);
            }
            // Blanks fill the rest of the field, since the library receives the fixed length and
            // no terminator.
            d.user_text.fill(' ');
            std::copy(text.begin(), text.end(), d.user_text.begin());
        } else if (w1 == "disable_at") {
            bad = !core::parse_number(w.word[2], d.disable_at);
        } else {
            command_line_error(*mf);
        }
        if (bad) {
            command_line_error(*mf);
            refused = true;
        }
    }
    // The participant lines must match their counts exactly: nbodies 2 with a single body line
    // leaves the entry incomplete. Whether the names exist is tested only at initialisation.
    d.complete = !refused && d.esys_lines == d.nesys && d.body_lines == d.nbodies && d.neq != 0;
    core::message(d.complete ? "dll constraint input commands read with succes"
                             : "*** ERROR *** Not all needed dll constraint commands present - error");
}

// Creates the records for the first n entries, in input order. A failure throws at once, leaving
// the records made before it in the structure.
void CONSTRAINT_DLL_INIT(core::structure_type& s, std::deque<constraint_dll_type>& dlls, int n) {
    for (int k = 1; k <= n; ++k) {
        constraint_dll_type& D = dlls[static_cast<std::size_t>(k - 1)];
        if (!D.complete)
            throw StopRun{1, core::cat("*** ERROR *** The dll constraint number ", k,
                                       " of the input is incomplete - it cannot be created")};
        constraint_type& C = core::INC_CONSTRAINT_ARRAY(s);
        C.dll_index = k;
        D.cstr_number = s.NCSTR;
        // The updates reach the record through this pointer, so it must not move when further
        // constraints are added.
        D.CSTR = &C;
        C.neq = D.neq;
        C.nbodies = D.nbodies;
        C.nesys = D.nesys;
        C.release_time = D.disable_at;
        CONSTRAINT_CREATE(C, 100);
        D.Q.assign(static_cast<std::size_t>(D.nbodies), VecX{});
        D.Q0.assign(static_cast<std::size_t>(D.nbodies), VecX{});
        for (int b = 0; b < D.nbodies; ++b) {
            const std::string& name = D.MBDY_NAMES[static_cast<std::size_t>(b)];
            // A reference, so that the number found for "last" replaces the marker in the entry
            // and also appears in the error message.
            int& node = D.MBDY_NODES[static_cast<std::size_t>(b)];
            if (node == -1) node = body::MAINBODY_NODE_COUNT(name);
            int local = 0;
            body::body_type* body = body::BODY_AT_MAINBODY_NODE(name, node, 0, local);
            if (!body)
                throw StopRun{1, core::cat("*** ERROR *** Constraint node ", node,
                                           " is not a node of main body ", name)};
            C.B[static_cast<std::size_t>(b)] = body;
            // The record, and later the library, get the node number within the body found, not
            // the number within the main body given in the input.
            C.NODE[static_cast<std::size_t>(b)] = local;
            VecX& q0 = D.Q0[static_cast<std::size_t>(b)];
            q0 = VecX::Zero(body->NDOF);
            for (int e = 1; e <= body->NELEM; ++e) {
                const auto& el = body->ELEM[static_cast<std::size_t>(e - 1)];
                // The end point of element e is node e + 1, whose position rows start at 6e:
                // element 1 fills rows 6-8, element 2 rows 12-14. The frame rows 0-5 and the node
                // rotations stay zero, so adding this vector changes node positions only.
                q0.segment<3>(6 * e) = el.POS1 + el.CHORD;
            }
            VecX& q = D.Q[static_cast<std::size_t>(b)];
            q = q0;
            // Here only the six frame coordinates come from the current state; the nodes start at
            // their undeformed positions. The updates add the whole coordinate vector.
            q.head<6>() = body->QALL.head<6>();
        }
        for (int j = 0; j < D.nesys; ++j) {
            const std::string& name = D.ESYS_NAMES[static_cast<std::size_t>(j)];
            extsys::esys_type* e = extsys::ESYS_GETBYNAME(name);
            if (!e)
                throw StopRun{1, core::cat("*** ERROR *** External system ", name,
                                           " of a dll constraint not found")};
            C.E[static_cast<std::size_t>(j)] = e;
            // External systems follow the bodies: with two bodies the first system has NODE[2].
            C.NODE[static_cast<std::size_t>(D.nbodies + j)] = D.ESYS_NODES[static_cast<std::size_t>(j)];
        }
        // Has to come before the library's init calls, because it sizes the gradient blocks whose
        // addresses they pass on.
        CONSTRAINT_INITIALISE(C);

        platform::dll_handle lib = platform::LOADDLL(D.dll_name);
        if (!lib) {
            core::msg("*** ERROR *** DLL ", D.dll_name, " could not be loaded - error!");
            throw StopRun{1, core::cat("*** ERROR *** DLL ", D.dll_name, " could not be loaded - error!")};
        }
        core::msg("Succes opening external DLL ", D.dll_name);
        // Both procedures are looked up before stopping, so that one run reports both names if
        // both are missing.
        D.init_proc = platform::load_procedure<cstr_init_fn>(lib, D.init_name);
        if (!D.init_proc) core::msg("*** ERROR *** The DLL subroutine", D.init_name, " could not be loaded - error!");
        D.update_proc = platform::load_procedure<cstr_update_fn>(lib, D.update_name);
        if (!D.update_proc)
            core::msg("*** ERROR *** The DLL subroutine", D.update_name, " could not be loaded - error!");
        if (!D.init_proc || !D.update_proc)
            throw StopRun{1, core::cat("*** ERROR *** Procedures of DLL ", D.dll_name, " missing - error!")};

        // Counts, indices and nodes travel as doubles holding whole numbers.
        int index = 0;
        double a3 = D.neq, a4 = D.nbodies, a5 = D.nesys;
        // One procedure serves three kinds of call, told apart by index: 0 for the constraint as a
        // whole, b for body b, -j for external system j. Two bodies and one system give 0, 1, 2,
        // -1. Each call passes nine arguments, but their meaning from the third on depends on the
        // kind.
        D.init_proc(&D.slot, &index, &a3, &a4, &a5, C.GEQ.data(), &D.scratch, D.user_text.data(),
                    USER_TEXT_LEN);
        for (int b = 1; b <= D.nbodies; ++b) {
            body::body_type& body = *C.B[static_cast<std::size_t>(b - 1)];
            index = b;
            double n_k = body.NDOF;
            double node = C.NODE[static_cast<std::size_t>(b - 1)];
            // The library gets the entry's own copy of the coordinates, with undeformed node
            // positions added, but the body's AMAT directly.
            D.init_proc(&D.slot, &index, &n_k, D.Q[static_cast<std::size_t>(b - 1)].data(), body.AMAT.data(),
                        &node, C.G[static_cast<std::size_t>(b - 1)].V.data(), D.user_text.data(),
                        USER_TEXT_LEN);
        }
        for (int j = 1; j <= D.nesys; ++j) {
            extsys::esys_type& e = *C.E[static_cast<std::size_t>(j - 1)];
            index = -j;
            double m_j = e.NTOT;
            double node = D.ESYS_NODES[static_cast<std::size_t>(j - 1)];
            // The first argument is the system's instance area instead of the constraint's slot,
            // and the coordinates are the system's own array. That is why the updates refresh no
            // copy for external systems.
            D.init_proc(esys_instance_area(e), &index, &m_j, e.QALL.data(), &node,
                        C.G[static_cast<std::size_t>(D.nbodies + j - 1)].V.data(), &D.scratch,
                        D.user_text.data(), USER_TEXT_LEN);
        }
    }
}

// An index outside the entries, or an entry not yet initialised, is passed over silently.
void CONSTRAINT_DLL_UPDATE(double time, int index) {
    auto& dlls = constraint_module_state().CONSTRAINT_DLLS;
    if (index < 1 || index > static_cast<int>(dlls.size())) return;
    constraint_dll_type& D = dlls[static_cast<std::size_t>(index - 1)];
    constraint_type* C = D.CSTR;
    if (!C || !D.update_proc) return;
    for (int b = 0; b < D.nbodies; ++b) {
        VecX& q = D.Q[static_cast<std::size_t>(b)];
        // Must come before the library call, which reads these values through the address from
        // initialisation. The sizes are equal, so the assignment writes in place and that address
        // stays valid.
        q.noalias() = C->B[static_cast<std::size_t>(b)]->QALL + D.Q0[static_cast<std::size_t>(b)];
    }
    double t = time;
    D.update_proc(&D.slot, &t);
    // The equations and gradients enter the multiplier system of this evaluation; the blocks
    // are long (a participant's coordinates by the equations): the test of their sums.
    bool finite = core::all_finite(C->GEQ.data(), static_cast<std::size_t>(C->GEQ.size()));
    // One NaN or infinite entry makes the sum non-finite, so a single test covers a block. Two
    // finite entries of 1e308 overflow the sum as well; the detailed search then finds nothing and
    // the run goes on.
    for (const constraint_block& g : C->G) finite &= core::sum_finite(g.V.data(), static_cast<std::size_t>(g.V.size()));
    if (!finite) [[unlikely]] not_finite(D, *C, time);
}

}  // namespace ardvane::constraint
