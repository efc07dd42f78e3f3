/*
 * Constraint equations that hold a bar node in space, move it to a target, along a sine or by a
 * file, tie it to another bar node or to a body, or move a body's frame. Each INIT goes through a
 * shared dispatcher and is told by its index what to bind: 1 is the body, -j the bar j. Binding
 * stores pointers to live coordinates and gradients. Each UPDATE reads through those pointers and
 * writes the residuals into GEQ and the entries of the gradients that are not zero. Everything
 * must therefore be bound before the first update, which in several kinds also reads the data text
 * or fixes reference positions.
 */
#include "plugins/tethrin/bar_constraints.hpp"

#include <cmath>
#include <fstream>

#include "core/rotations.hpp"
#include "platform/files.hpp"
#include "platform/list_reader.hpp"
#include "plugins/common/stop_rule.hpp"

namespace ardvane::tethrin {

namespace {

using plugins::cstr_body_call;
using plugins::cstr_esys_call;
using plugins::cstr_init_args;
using plugins::fail;

// Each name goes to the dispatcher and the text reader of its kind and heads that kind's error
// messages.
constexpr const char* FIXEDTOGLOBAL = "cstrbarfixedtoglobal";
constexpr const char* INITPOSITION = "cstrbarinitposition";
constexpr const char* LINPOS = "cstrbarlinpos";
constexpr const char* POSFROMFILE = "cstrbarposfromfile";
constexpr const char* BODYPOSFROMFILE = "cstrbodyposfromfile";
constexpr const char* FIXEDTOBAR = "cstrbarfixedtobar";
constexpr const char* FIXEDTOBODY = "cstrbarsfixedtobody";
constexpr const char* FIXEDTOBODYRELATIVE = "cstrbarsfixedtobodyrelative";
constexpr const char* FIXEDTOBODYFORCED = "cstrbarsfixedtobodyforced";

// Node 1 of a body lies at its frame's origin, without a rotation of its own.
const double ZERO3[3] = {0.0, 0.0, 0.0};

std::string head(const char* kind) { return std::string("*** ERROR *** ") + kind + ": "; }

// Stores pointers, not values, so every later update sees the current state. The product is taken
// in 64 bits so that a huge node number cannot overflow and pass the test.
void bind_bar(bar_participant_type& p, const cstr_esys_call& e, int neq, const char* kind) {
    if (e.node < 1 || 3LL * e.node > e.ndof)
        fail(head(kind) + "bar node " + std::to_string(e.node) + " is not a node of its external system (nodes 1 to " +
             std::to_string(e.ndof / 3) + ")");
    p.ndof = e.ndof;
    p.state = e.state;
    p.node = e.node;
    p.grad = e.grad;
    p.instance = e.instance;
    // Updates write only the entries that depend on the node and count on the zeros set here for
    // the rest.
    plugins::CSTR_ZERO_GRADIENT(p.grad, p.ndof, neq);
}

void bind_body(body_participant_type& p, const cstr_body_call& b, int neq, const char* kind) {
    const int m = b.node;
    // Node 1 needs only the six frame coordinates. From node 2 on, node m needs coordinates up to
    // 6m: a body of 18 coordinates has nodes 1 to 3.
    if (b.ndof < 6 || m < 1 || (m >= 2 && 6LL * m > b.ndof))
        fail(head(kind) + "body node " + std::to_string(m) + " is not a node of a body of " + std::to_string(b.ndof) +
             " coordinates");
    p.ndof = b.ndof;
    p.coords = b.Q;
    p.origin = b.Q;
    // Node m >= 2 keeps its position, then its rotation, in its own six coordinates. For m = 3
    // they start at Q + 12 and Q + 15.
    p.node_pos = m >= 2 ? b.Q + 6 * m - 6 : ZERO3;
    p.node_rot = m >= 2 ? b.Q + 6 * m - 3 : ZERO3;
    p.amat = b.amat;
    p.node = m;
    p.grad = b.grad;
    plugins::CSTR_ZERO_GRADIENT(p.grad, p.ndof, neq);
}

void require_bound(bool bound, const char* kind, const char* what) {
    if (!bound) fail(head(kind) + what + " was never bound: check nbodies, nesys and the node lines");
}

// A view into the live state, not a copy; node 2 starts at state + 3. Callers that need a
// reference position must assign it to a Vec3.
Eigen::Map<const Vec3> position(const bar_participant_type& p) { return Eigen::Map<const Vec3>(p.state + 3 * p.node - 3); }

// value into grad(3n - 3 + k, e0 + k), k = 1, 2, 3: the node's three coordinates in three
// consecutive equations from e0 + 1 on.
void set_bar_gradient(const bar_participant_type& p, int e0, double value) {
    // The gradient is stored by columns, one column of ndof entries per equation. Node 2 of a
    // system with 12 coordinates and e0 = 3 gets its first value at 3 + 3 * 12 = 39.
    for (int k = 0; k < 3; ++k)
        p.grad[static_cast<std::size_t>(3 * p.node - 3 + k) + static_cast<std::size_t>(e0 + k) * p.ndof] = value;
}

// Reads the records of a position file, `width` numbers each (the rest of a record's last
// line skipped). A record cut short by the end of the file ends the records.
void read_position_file(position_file_type& f, int width, const char* kind) {
    std::ifstream in(platform::resolve_path(f.file_name));
    if (!in) fail(head(kind) + "the position file " + f.file_name + " cannot be opened");
    platform::list_reader reader(in);
    // Room for the widest record, so width must not exceed 6.
    double v[6];
    for (;;) {
        const platform::list_status s = reader.read_array(v, width);
        if (s == platform::list_status::end_of_file) return;
        if (s != platform::list_status::ok)
            fail(head(kind) + "position file " + f.file_name + ", line " + std::to_string(reader.line_number()) + ": " +
                 plugins::read_failure({s, reader.item()}));
        // Records are appended back to back without a separator, and take_record finds them by the
        // same width.
        f.records.insert(f.records.end(), v, v + width);
    }
}

// The file's values of time t: the next record when t is a new time and records remain.
template <int N>
void take_record(position_file_type& f, double t, double& last_time, Eigen::Matrix<double, N, 1>& values) {
    // Repeated calls at one time, as in an iteration, keep the same record. Records are counted by
    // changes of time, not looked up by it. With N = 3 and six numbers there are two records; once
    // next is 2, 9 > 6 and the last values stay in force.
    if (!(t == last_time) && static_cast<std::size_t>(f.next + 1) * N <= f.records.size()) {
        values = Eigen::Map<const Eigen::Matrix<double, N, 1>>(f.records.data() + static_cast<std::size_t>(f.next) * N);
        ++f.next;
    }
    last_time = t;
}

// The init of a kind of one bar node (index -1) and three equations; other participants are
// not accepted.
template <class R>
void single_bar_init(plugins::cstr_kind_state<R>& kind, const char* name, const cstr_init_args& a) {
    plugins::CSTR_INIT_DISPATCH(
        kind, name, a, [&](R& r) { plugins::CSTR_REQUIRE_NEQ(r.header, 3, name); }, [](R&, const cstr_body_call&) {},
        [&](R& r, const cstr_esys_call& e) {
            if (a.index == -1) bind_bar(r.bar, e, r.header.neq, name);
        });
}

// ---- bars to a body -------------------------------------------------------------------------

// The offset factor of the plain and relative kinds: 1 while the ramp has not started (and
// for ever when T < 0 or is not a number), falling linearly to 0 at t = T.
double offset_factor(double T, double t) {
    if (!(T >= 0.0)) return 1.0;
    // Treated apart because the quotient below would be 0/0 at t = 0.
    if (T == 0.0) return 0.0;
    // With T = 10 the factor at t = 4 is 0.6.
    return t <= T ? (T - t) / T : 0.0;
}

// The index-0 work of the three bars-to-body kinds: the count and the list of bars.
template <class R>
void start_bars_to_body(R& r, int extra_equations, const char* kind) {
    if (r.header.nesys < 1) fail(head(kind) + "nesys " + std::to_string(r.header.nesys) + ": no bar to attach");
    // Three equations per bar plus the kind's own: the forced kind with four bars needs 12 + 6 =
    // 18.
    plugins::CSTR_REQUIRE_NEQ(r.header, 3 * r.header.nesys + extra_equations, kind);
    // The list gets its full length here, before a bar is bound, so each index finds its place
    // whatever order the bars come in.
    r.bars.assign(static_cast<std::size_t>(r.header.nesys), bar_attachment_type{});
}

// The bar of index -j, with j up to nesys; other indices are not accepted.
template <class R>
bar_attachment_type* bind_attached_bar(R& r, const cstr_esys_call& e, int index, const char* kind) {
    // Index -1 is the first bar, bars[0]. The caller gets a null pointer when there is no such bar
    // and must test it before use.
    const int j = -index;
    if (j > static_cast<int>(r.bars.size())) return nullptr;
    bar_attachment_type& a = r.bars[static_cast<std::size_t>(j - 1)];
    bind_bar(a.bar, e, r.header.neq, kind);
    return &a;
}

template <class R>
void require_bars_to_body_bound(const R& r, const char* kind) {
    require_bound(r.body.coords != nullptr, kind, "the body");
    for (const bar_attachment_type& a : r.bars) require_bound(a.bar.state != nullptr, kind, "a bar");
}

// The three equations of bar `a` (equations e0 + 1 .. e0 + 3) at the body point p + v + theta
// x v, with S = skew(v), and their gradients. The forced kind's first update (`fix_offset`)
// fixes v where the bar node is and makes the equations zero.
void attach_bar(const body_participant_type& B, bar_attachment_type& a, int e0, const Vec3& v, const Mat3& S,
                bool fix_offset, double* GEQ) {
    const Eigen::Map<const Mat3> A(B.amat);
    const Eigen::Map<const Vec3> O(B.origin), p(B.node_pos), theta(B.node_rot);
    // S * theta is v x theta, so subtracting it adds theta x v, the shift of the offset by a small
    // rotation of the node.
    const Vec3 P = p + v - S * theta;
    // The gap from the bar node to the body point, in global axes; A turns the body-frame vector P
    // into them.
    Vec3 g = O - position(a.bar) + A * P;
    const Mat3* skew_v = &S;
    if (fix_offset) {
        // The gap turned back into the body frame. If the offset was zero before, this gives A^T
        // (x - O) - p for a bar node at x, its place as seen from the body node.
        a.offset = -A.transpose() * g;
        a.offset_skew = core::ASYM(a.offset);
        skew_v = &a.offset_skew;
        g.setZero();
    }
    Eigen::Map<Vec3>(GEQ + e0) = g;

    const std::size_t nb = static_cast<std::size_t>(B.ndof);
    auto grad_b = [&](int row, int eq) -> double& {
        return B.grad[static_cast<std::size_t>(row) + static_cast<std::size_t>(eq) * nb];
    };
    // For a small turn f about the body axes, d(A P) = A (f x P) = -A skew(P) f, and the transpose
    // of -A skew(P) is skew(P) A^T. The transpose is needed because rows are coordinates and
    // columns are equations.
    const Mat3 rotation = core::ASYM(P) * A.transpose();  // d(A P) / d(frame rotation), transposed
    for (int i = 0; i < 3; ++i) {
        grad_b(i, e0 + i) = 1.0;
        for (int r = 0; r < 3; ++r) grad_b(3 + r, e0 + i) = rotation(r, i);
    }
    // Node 1 has no coordinates of its own; its row would be 0 and the entries would overwrite
    // those of the frame.
    if (B.node >= 2) {
        const int row = 6 * B.node - 6;
        const Mat3 node_rotation = *skew_v * A.transpose();
        for (int i = 0; i < 3; ++i)
            for (int r = 0; r < 3; ++r) {
                grad_b(row + r, e0 + i) = A(i, r);
                grad_b(row + 3 + r, e0 + i) = node_rotation(r, i);
            }
    }
    // The bar node enters the gap with a minus sign.
    set_bar_gradient(a.bar, e0, -1.0);
}

void fixedtobody_init(plugins::cstr_kind_state<cstrbarsfixedtobody_type>& kind, const cstr_init_args& args,
                      bool relative, const char* name) {
    plugins::CSTR_INIT_DISPATCH(
        kind, name, args,
        [&](cstrbarsfixedtobody_type& r) {
            // No extra equations: the body stays free and only the bars are tied to it.
            start_bars_to_body(r, 0, name);
            if (relative) {
                plugins::CSTR_READ_TEXT(r.header, name, r.rel_offset(0), r.rel_offset(1), r.rel_offset(2), r.ramp_time);
            } else {
                plugins::CSTR_READ_TEXT(r.header, name, r.ramp_time);
            }
        },
        [&](cstrbarsfixedtobody_type& r, const cstr_body_call& b) {
            if (args.index == 1) bind_body(r.body, b, r.header.neq, name);
        },
        [&](cstrbarsfixedtobody_type& r, const cstr_esys_call& e) {
            // The offset below needs the body's frame and node, so the body has to come first.
            require_bound(r.body.coords != nullptr, name, "the body (bound before the bars)");
            bar_attachment_type* a = bind_attached_bar(r, e, args.index, name);
            if (!a) return;
            // The bar node's offset from the body node (and D) in the body frame, now.
            const Eigen::Map<const Mat3> A(r.body.amat);
            // Taking D off leaves the part that the ramp removes, so that at factor 1 the sum D +
            // offset is the bar node's initial place. In the plain kind nothing is read into
            // rel_offset.
            a->offset = A.transpose() * (position(a->bar) - Eigen::Map<const Vec3>(r.body.origin)) -
                        Eigen::Map<const Vec3>(r.body.node_pos) - r.rel_offset;
        });
}

void fixedtobody_update(cstrbarsfixedtobody_type& r, double t, const char* name) {
    if (r.first_update) require_bars_to_body_bound(r, name);
    const double b = offset_factor(r.ramp_time, t);
    for (std::size_t j = 0; j < r.bars.size(); ++j) {
        bar_attachment_type& a = r.bars[j];
        // The attachment point moves in a straight line in the body frame from where the bar was
        // bound to D. With 3 m at the start and D at 1 m on one axis, the offset is 2 m, and
        // halfway through the ramp v is 1 + 0.5 * 2 = 2 m.
        const Vec3 v = r.rel_offset + b * a.offset;
        // The skew matrix is built anew each time because v changes during the ramp.
        attach_bar(r.body, a, 3 * static_cast<int>(j), v, core::ASYM(v), false, r.header.GEQ);
    }
    r.first_update = false;
}

}  // namespace

BarConstraintState& bar_constraint_state() {
    static BarConstraintState s;
    return s;
}

// Assigning a fresh state drops the records of every kind together.
void reset_bar_constraint_state() { bar_constraint_state() = BarConstraintState{}; }

// ---- a bar node fixed in space --------------------------------------------------------------

void CSTRBARFIXEDTOGLOBAL_INIT(const cstr_init_args& a) {
    plugins::CSTR_INIT_DISPATCH(
        bar_constraint_state().fixedtoglobal, FIXEDTOGLOBAL, a,
        [](cstrbarfixedtoglobal_type& r) { plugins::CSTR_REQUIRE_NEQ(r.header, 3, FIXEDTOGLOBAL); },
        [](cstrbarfixedtoglobal_type&, const cstr_body_call&) {
            // A body only causes a message and is not bound; the set-up goes on.
            plugins::console_line("ERROR from constraint \"CSTRBarFixedToGlobal\" - no bodies allowed!");
        },
        [&](cstrbarfixedtoglobal_type& r, const cstr_esys_call& e) {
            // A second bar is reported and left out, and the first one stays bound.
            if (a.index < -1) {
                plugins::console_line("ERROR from constraint \"CSTRBarFixedToGlobal\" - only one bar allowed!");
                return;
            }
            bind_bar(r.bar, e, r.header.neq, FIXEDTOGLOBAL);
        });
}

void CSTRBARFIXEDTOGLOBAL_UPDATE(void* slot, double /*t*/) {
    auto& r = plugins::CSTR_RECORD<cstrbarfixedtoglobal_type>(slot);
    if (r.first_update) {
        require_bound(r.bar.state != nullptr, FIXEDTOGLOBAL, "the bar");
        // The reference is the position at the first update, not at binding, so the equations
        // start at zero.
        r.x0 = position(r.bar);
    }
    Eigen::Map<Vec3>(r.header.GEQ) = r.x0 - position(r.bar);
    set_bar_gradient(r.bar, 0, -1.0);
    r.first_update = false;
}

// ---- a bar node moved to a target -----------------------------------------------------------

void CSTRBARINITPOSITION_INIT(const cstr_init_args& a) {
    // Only the bar is bound here. Target and ramp time are read at the first update.
    single_bar_init(bar_constraint_state().initposition, INITPOSITION, a);
}

void CSTRBARINITPOSITION_UPDATE(void* slot, double t) {
    auto& r = plugins::CSTR_RECORD<cstrbarinitposition_type>(slot);
    if (r.first_update) {
        require_bound(r.bar.state != nullptr, INITPOSITION, "the bar");
        plugins::CSTR_READ_TEXT(r.header, INITPOSITION, r.target(0), r.target(1), r.target(2), r.ramp_time);
        // The starting distance from the target, kept because the ramp scales this fixed vector
        // and not the current gap.
        r.offset0 = position(r.bar) - r.target;
    }
    Vec3 g = position(r.bar) - r.target;
    // A ramp time of zero skips this branch for t >= 0, so the division below is not reached and
    // the target holds at once.
    if (t < r.ramp_time) {
        const double u = t / r.ramp_time;
        // The cubic falls from 1 at u = 0 to 0 at u = 1 with zero slope at both ends, so the
        // prescribed motion starts and stops without a jump in velocity. At u = 0.5 it is 0.5: a
        // node that began 4 m away is held at 2 m.
        g -= (1.0 - 3.0 * u * u + 2.0 * u * u * u) * r.offset0;
    }
    Eigen::Map<Vec3>(r.header.GEQ) = g;
    set_bar_gradient(r.bar, 0, 1.0);
    r.first_update = false;
}

// ---- a bar node in harmonic motion ----------------------------------------------------------

void CSTRBARLINPOS_INIT(const cstr_init_args& a) {
    single_bar_init(bar_constraint_state().linpos, LINPOS, a);
}

void CSTRBARLINPOS_UPDATE(void* slot, double t) {
    auto& r = plugins::CSTR_RECORD<cstrbarlinpos_type>(slot);
    if (r.first_update) {
        require_bound(r.bar.state != nullptr, LINPOS, "the bar");
        plugins::CSTR_READ_TEXT(r.header, LINPOS, r.amplitude(0), r.amplitude(1), r.amplitude(2), r.omega);
        r.x0 = position(r.bar);
    }
    // Zero residual puts the node at x0 + amplitude * sin(omega t). omega is used as read, in
    // radians per unit of time, and one frequency and phase serve all three directions.
    Eigen::Map<Vec3>(r.header.GEQ) = position(r.bar) - r.x0 - std::sin(r.omega * t) * r.amplitude;
    set_bar_gradient(r.bar, 0, 1.0);
    r.first_update = false;
}

// ---- a bar node or a body moved by a position file ------------------------------------------

void CSTRBARPOSFROMFILE_INIT(const cstr_init_args& a) {
    auto& kind = bar_constraint_state().posfromfile;
    single_bar_init(kind, POSFROMFILE, a);
    // Must follow the call above, which binds the bar and so makes position() usable.
    if (a.index == -1) kind.current->x0 = position(kind.current->bar);  // where it is when bound
}

void CSTRBARPOSFROMFILE_UPDATE(void* slot, double t) {
    auto& r = plugins::CSTR_RECORD<cstrbarposfromfile_type>(slot);
    if (r.first_update) {
        r.first_update = false;
        require_bound(r.bar.state != nullptr, POSFROMFILE, "the bar");
        plugins::CSTR_READ_TEXT(r.header, POSFROMFILE, r.scale, r.position_file.file_name);
        // Done once, as the reader appends to the records: a second pass would double them.
        read_position_file(r.position_file, 3, POSFROMFILE);
    }
    take_record(r.position_file, t, r.last_time, r.file_values);
    // The file's numbers are displacements from x0, multiplied by the scale, not absolute
    // positions.
    Eigen::Map<Vec3>(r.header.GEQ) = position(r.bar) - r.x0 - r.scale * r.file_values;
    set_bar_gradient(r.bar, 0, 1.0);
}

void CSTRBODYPOSFROMFILE_INIT(const cstr_init_args& a) {
    plugins::CSTR_INIT_DISPATCH(
        bar_constraint_state().bodyposfromfile, BODYPOSFROMFILE, a,
        [](cstrbodyposfromfile_type& r) { plugins::CSTR_REQUIRE_NEQ(r.header, 6, BODYPOSFROMFILE); },
        [&](cstrbodyposfromfile_type& r, const cstr_body_call& b) {
            if (a.index != 1) return;
            if (b.ndof < 6)
                fail(head(BODYPOSFROMFILE) + "a body of " + std::to_string(b.ndof) + " coordinates has no frame to move");
            // The body's six frame coordinates are used directly, without bind_body, as no node or
            // rotation matrix is needed.
            r.ndof = b.ndof;
            r.coords = b.Q;
            r.grad = b.grad;
            plugins::CSTR_ZERO_GRADIENT(r.grad, r.ndof, r.header.neq);
            // A copy of the frame coordinates at binding, while coords goes on following the body.
            r.x0 = Eigen::Map<const Vec6>(r.coords);
        },
        [](cstrbodyposfromfile_type&, const cstr_esys_call&) {});
}

void CSTRBODYPOSFROMFILE_UPDATE(void* slot, double t) {
    auto& r = plugins::CSTR_RECORD<cstrbodyposfromfile_type>(slot);
    if (r.first_update) {
        r.first_update = false;
        require_bound(r.coords != nullptr, BODYPOSFROMFILE, "the body");
        plugins::CSTR_READ_TEXT(r.header, BODYPOSFROMFILE, r.scale, r.position_file.file_name);
        read_position_file(r.position_file, 6, BODYPOSFROMFILE);
    }
    take_record(r.position_file, t, r.last_time, r.file_values);
    Eigen::Map<Vec6>(r.header.GEQ) = Eigen::Map<const Vec6>(r.coords) - r.x0 - r.scale * r.file_values;
    // Equation k depends on frame coordinate k alone, so only the diagonal of the first six rows
    // is written.
    for (int k = 0; k < 6; ++k) r.grad[static_cast<std::size_t>(k) + static_cast<std::size_t>(k) * r.ndof] = 1.0;
}

// ---- a bar node tied to a bar node ----------------------------------------------------------

void CSTRBARFIXEDTOBAR_INIT(const cstr_init_args& a) {
    plugins::CSTR_INIT_DISPATCH(
        bar_constraint_state().fixedtobar, FIXEDTOBAR, a,
        [](cstrbarfixedtobar_type& r) { plugins::CSTR_REQUIRE_NEQ(r.header, 3, FIXEDTOBAR); },
        [](cstrbarfixedtobar_type&, const cstr_body_call&) {},
        [&](cstrbarfixedtobar_type& r, const cstr_esys_call& e) {
            // The two indices fill separate slots, so the bars may be bound in either order.
            if (a.index == -1) bind_bar(r.bar1, e, r.header.neq, FIXEDTOBAR);
            if (a.index == -2) bind_bar(r.bar2, e, r.header.neq, FIXEDTOBAR);
        });
}

void CSTRBARFIXEDTOBAR_UPDATE(void* slot, double /*t*/) {
    auto& r = plugins::CSTR_RECORD<cstrbarfixedtobar_type>(slot);
    // Tested at every update, since this kind uses no first-update step.
    require_bound(r.bar1.state != nullptr && r.bar2.state != nullptr, FIXEDTOBAR, "a bar");
    // No starting offset is taken out: nodes that begin apart are required to coincide from the
    // first update on.
    Eigen::Map<Vec3>(r.header.GEQ) = position(r.bar1) - position(r.bar2);
    set_bar_gradient(r.bar1, 0, 1.0);
    set_bar_gradient(r.bar2, 0, -1.0);
}

// ---- bar nodes tied to a body node ----------------------------------------------------------

void CSTRBARSFIXEDTOBODY_INIT(const cstr_init_args& a) {
    fixedtobody_init(bar_constraint_state().fixedtobody, a, false, FIXEDTOBODY);
}

void CSTRBARSFIXEDTOBODY_UPDATE(void* slot, double t) {
    fixedtobody_update(plugins::CSTR_RECORD<cstrbarsfixedtobody_type>(slot), t, FIXEDTOBODY);
}

void CSTRBARSFIXEDTOBODYRELATIVE_INIT(const cstr_init_args& a) {
    // The relative kind shares record type and code with the plain one. The flag adds the three
    // numbers of D before the ramp time in the text, while the record list stays its own.
    fixedtobody_init(bar_constraint_state().fixedtobodyrelative, a, true, FIXEDTOBODYRELATIVE);
}

void CSTRBARSFIXEDTOBODYRELATIVE_UPDATE(void* slot, double t) {
    fixedtobody_update(plugins::CSTR_RECORD<cstrbarsfixedtobody_type>(slot), t, FIXEDTOBODYRELATIVE);
}

void CSTRBARSFIXEDTOBODYFORCED_INIT(const cstr_init_args& a) {
    const char* name = FIXEDTOBODYFORCED;
    plugins::CSTR_INIT_DISPATCH(
        bar_constraint_state().fixedtobodyforced, name, a,
        [&](cstrbarsfixedtobodyforced_type& r) {
            // The six extra equations prescribe the body's frame coordinates.
            start_bars_to_body(r, 6, name);
            double frequency = 0.0, phase_deg = 0.0;
            plugins::CSTR_READ_TEXT(r.header, name, r.forced_coordinate, r.amplitude, frequency, phase_deg);
            // The number is used as an index into a six-vector at each update, so it is checked
            // once here.
            if (r.forced_coordinate < 1 || r.forced_coordinate > 6)
                fail(head(name) + "forced coordinate " + std::to_string(r.forced_coordinate) +
                     ": the body frame's coordinates are 1 to 6");
            // Frequency is read in cycles per unit of time and phase in degrees: a phase of 90
            // becomes about 1.5708 rad.
            r.omega = 6.283185307179586 * frequency;
            r.phase = phase_deg / 180.0 * 3.141592653589793;
        },
        [&](cstrbarsfixedtobodyforced_type& r, const cstr_body_call& b) { bind_body(r.body, b, r.header.neq, name); },
        [&](cstrbarsfixedtobodyforced_type& r, const cstr_esys_call& e) { bind_attached_bar(r, e, a.index, name); });
}

void CSTRBARSFIXEDTOBODYFORCED_UPDATE(void* slot, double t) {
    auto& r = plugins::CSTR_RECORD<cstrbarsfixedtobodyforced_type>(slot);
    if (r.first_update) require_bars_to_body_bound(r, FIXEDTOBODYFORCED);
    for (std::size_t j = 0; j < r.bars.size(); ++j) {
        bar_attachment_type& a = r.bars[j];
        // On the first update attach_bar overwrites the very offset and skew matrix passed in here
        // by reference. Later updates use the stored values unchanged.
        attach_bar(r.body, a, 3 * static_cast<int>(j), a.offset, a.offset_skew, r.first_update, r.header.GEQ);
    }
    // The frame equations follow those of the bars: with four bars m0 is 12 and they are equations
    // 13 to 18.
    const int m0 = 3 * r.header.nesys;
    const Eigen::Map<const Vec6> Q(r.body.coords);
    if (r.first_update) r.q0 = Q;
    Eigen::Map<Vec6> g(r.header.GEQ + m0);
    g = Q - r.q0;
    // Since the sine is added to the residual, the forced coordinate is held at q0 - amplitude *
    // sin(omega t + phase). The other five stay at q0.
    g(r.forced_coordinate - 1) += r.amplitude * std::sin(r.omega * t + r.phase);
    for (int s = 0; s < 6; ++s)
        r.body.grad[static_cast<std::size_t>(s) + static_cast<std::size_t>(m0 + s) * r.body.ndof] = 1.0;
    // Cleared last, because the bar offsets and q0 above must both be taken in the same first
    // update.
    r.first_update = false;
}

}  // namespace ardvane::tethrin
