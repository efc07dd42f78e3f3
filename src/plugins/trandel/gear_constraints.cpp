#include "plugins/trandel/gear_constraints.hpp"

#include <cmath>
#include <string>

#include "core/rotations.hpp"

namespace ardvane::trandel {

using plugins::cstr_body_call;
using plugins::cstr_esys_call;
using plugins::cstr_init_args;
using plugins::cstr_lib_header;
using plugins::fail;

namespace {

constexpr const char* ESYSESYS96 = "esysesys96";
constexpr const char* CONSTRAINT96 = "constraint96";
constexpr const char* CONSTRAINT94 = "constraint94";

std::string head(const char* kind) { return std::string("*** ERROR *** ") + kind + ": "; }

// The kind's equation count and, where it has them, its body and gearbox counts (-1: any).
void require_counts(const cstr_lib_header& h, const char* kind, int neq, int nbodies, int nesys) {
    plugins::CSTR_REQUIRE_NEQ(h, neq, kind);
    if ((nbodies >= 0 && h.nbodies != nbodies) || h.nesys != nesys)
        fail(head(kind) + "nbodies " + std::to_string(h.nbodies) + " and nesys " + std::to_string(h.nesys) +
             " given, the constraint joins " + (nbodies > 0 ? "1 body node and " : "") + std::to_string(nesys) +
             (nesys == 1 ? " gearbox" : " gearboxes"));
}

gear_body_participant_type bind_body(const cstr_body_call& b, int neq, const char* kind) {
    const int k = b.node;
    if (k < 1 || 6LL * k > b.ndof)
        fail(head(kind) + "body node " + std::to_string(k) + " is not a node of a body of " + std::to_string(b.ndof) +
             " coordinates");
    plugins::CSTR_ZERO_GRADIENT(b.grad, b.ndof, neq);
    return {b.ndof, b.Q, b.amat, k, b.grad};
}

// External system j of the constraint, which must be a gearbox made by this library: its
// record is read through the instance.
gear_participant_type bind_gear(const cstr_esys_call& e, int j, int neq, const char* kind) {
    trandel_drivetrain_type* g = trandel_gearbox(e.instance);
    if (!g || e.ndof != NTOT)
        fail(head(kind) + "external system " + std::to_string(j) +
             " is not a gearbox of this library (module trandel of the same library file)");
    plugins::CSTR_ZERO_GRADIENT(e.grad, e.ndof, neq);
    return {e.ndof, e.state, e.node, e.grad, g};
}

Eigen::Map<const Mat3> body_matrix(const gear_body_participant_type& b) { return Eigen::Map<const Mat3>(b.amat); }

// The body node's position in the body frame (the frame's origin for node 1).
Vec3 node_position(const gear_body_participant_type& b) {
    return b.node >= 2 ? Vec3(Eigen::Map<const Vec3>(b.q + 6 * b.node - 6)) : Vec3::Zero();
}

// Gradient entry (row, equation), both from 0, of a block of `ndof` rows.
double& entry(double* grad, int ndof, int row, int equation) { return grad[row + equation * ndof]; }

// A turned by psi about the gearbox y axis.
Vec3 turned_about_y(const Vec3& a, double psi) {
    const double c = std::cos(psi), s = std::sin(psi);
    return Vec3(c * a(0) + s * a(2), a(1), -s * a(0) + c * a(2));
}

}  // namespace

GearConstraintState& gear_constraint_state() {
    static GearConstraintState s;
    return s;
}

void reset_gear_constraint_state() { gear_constraint_state() = GearConstraintState{}; }

// ---- stage to stage -----------------------------------------------------------------------

void ESYSESYS96_INIT(const cstr_init_args& a) {
    plugins::CSTR_INIT_DISPATCH(
        gear_constraint_state().esysesys96, ESYSESYS96, a,
        [](esysesys96_type& r) { require_counts(r.header, ESYSESYS96, 2, -1, 2); },
        [](esysesys96_type&, const cstr_body_call&) {
            plugins::console_line("**ERROR * Constraint ESYSESYS96 called with body variables");
        },
        [&](esysesys96_type& r, const cstr_esys_call& e) {
            if (a.index < -2) fail(head(ESYSESYS96) + "it joins two gearboxes, not " + std::to_string(-a.index));
            (a.index == -1 ? r.A : r.B) = bind_gear(e, -a.index, r.header.neq, ESYSESYS96);
        });
}

void ESYSESYS96_UPDATE(esysesys96_type& r) {
    const gear_participant_type &A = r.A, &B = r.B;
    r.header.GEQ[0] = A.state[8] - B.state[6];
    r.header.GEQ[1] = A.state[7] - B.state[7];
    entry(A.grad, A.ndof, 8, 0) = 1.0;
    entry(A.grad, A.ndof, 7, 1) = 1.0;
    entry(B.grad, B.ndof, 6, 0) = -1.0;
    entry(B.grad, B.ndof, 7, 1) = -1.0;
}

// ---- shaft to gear --------------------------------------------------------------------------

void CONSTRAINT96_INIT(const cstr_init_args& a) {
    plugins::CSTR_INIT_DISPATCH(
        gear_constraint_state().constraint96, CONSTRAINT96, a,
        [](constraint96_type& r) {
            require_counts(r.header, CONSTRAINT96, 1, 1, 1);
            Vec3& axis = r.axis;
            plugins::CSTR_READ_TEXT(r.header, CONSTRAINT96, axis(0), axis(1), axis(2));
            if (!(axis.norm() > core::ZERO_LENGTH))
                fail(head(CONSTRAINT96) + "the axis '" + std::string(r.header.user_text()) + "' has no length");
        },
        [](constraint96_type& r, const cstr_body_call& b) { r.body = bind_body(b, r.header.neq, CONSTRAINT96); },
        [&](constraint96_type& r, const cstr_esys_call& e) {
            if (!r.body.q) fail(head(CONSTRAINT96) + "the gearbox is bound before the body node");
            if (e.node < 0 || e.node > 3)
                fail(head(CONSTRAINT96) + "gear node " + std::to_string(e.node) +
                     " is none of 0 (frame), 1 (carrier), 2 (ring), 3 (sun)");
            r.gear = bind_gear(e, -a.index, r.header.neq, CONSTRAINT96);
            // Two unit vectors normal to the axis and to each other: p carried by the body
            // node, s by the gear.
            const Mat3& G = r.gear.instance->AMAT;
            Vec3 v = G * r.axis, p = Vec3::Zero(), s;
            core::GET_TWO_PLANE_VECTORS(v, p, s);
            r.ref_body = body_matrix(r.body).transpose() * p;
            r.ref_gear = G.transpose() * s;
        });
}

void CONSTRAINT96_UPDATE(constraint96_type& r) {
    const gear_body_participant_type& b = r.body;
    const gear_participant_type& g = r.gear;
    const Eigen::Map<const Mat3> Ab = body_matrix(b);
    const Mat3& G = g.instance->AMAT;
    const int k = b.node;
    const Vec3 a1 = k >= 2 ? Vec3(r.ref_body + Eigen::Map<const Vec3>(b.q + 6 * k - 3).cross(r.ref_body)) : r.ref_body;
    const Vec3 nb = Ab * a1;
    const double psi = g.node != 0 ? g.state[g.node + 5] : 0.0;
    const Vec3 a2 = turned_about_y(r.ref_gear, psi);
    const Vec3 ng = G * a2;
    r.header.GEQ[0] = nb.dot(ng);

    // Body: the frame's small rotations, and the node's rotation vector (the frame's rows again
    // for node 1, where a1 is ref_body).
    const Vec3 t1 = Ab.transpose() * ng;
    Eigen::Map<Vec3>(b.grad + 3) = a1.cross(t1);
    if (k >= 2) Eigen::Map<Vec3>(b.grad + 6 * k - 3) = r.ref_body.cross(t1);
    // Gearbox: the frame's small rotations and the gear angle.
    Eigen::Map<Vec3>(g.grad + 3) = a2.cross(G.transpose() * nb);
    if (g.node != 0) g.grad[g.node + 5] = (G * turned_about_y(Vec3::UnitY().cross(r.ref_gear), psi)).dot(nb);
}

// ---- node to gearbox ------------------------------------------------------------------------

void CONSTRAINT94_INIT(const cstr_init_args& a) {
    // Once both are bound: the gearbox point the body node occupies now.
    auto take_offset = [](constraint94_type& r) {
        if (!r.body.q || !r.gear.state) return;
        const Vec3 x = Eigen::Map<const Vec3>(r.body.q) + body_matrix(r.body) * node_position(r.body);
        r.offset = r.gear.instance->AMAT.transpose() * (x - Eigen::Map<const Vec3>(r.gear.state));
    };
    plugins::CSTR_INIT_DISPATCH(
        gear_constraint_state().constraint94, CONSTRAINT94, a,
        [](constraint94_type& r) { require_counts(r.header, CONSTRAINT94, 3, 1, 1); },
        [&](constraint94_type& r, const cstr_body_call& b) {
            r.body = bind_body(b, r.header.neq, CONSTRAINT94);
            take_offset(r);
        },
        [&](constraint94_type& r, const cstr_esys_call& e) {
            r.gear = bind_gear(e, -a.index, r.header.neq, CONSTRAINT94);
            take_offset(r);
        });
}

void CONSTRAINT94_UPDATE(constraint94_type& r) {
    const gear_body_participant_type& b = r.body;
    const gear_participant_type& g = r.gear;
    const Eigen::Map<const Mat3> Ab = body_matrix(b);
    const Mat3& G = g.instance->AMAT;
    const Vec3 d = node_position(b);
    Eigen::Map<Vec3>(r.header.GEQ) = Eigen::Map<const Vec3>(b.q) + Ab * d - Eigen::Map<const Vec3>(g.state) -
                                     G * r.offset;
    // Rows: body origin 1-3, frame rotation 4-6, node position; gearbox point 1-3 and frame
    // rotation 4-6. Columns: the three equations.
    const Mat3 frame_b = core::ASYM(d) * Ab.transpose(), frame_g = -core::ASYM(r.offset) * G.transpose();
    for (int e = 0; e < 3; ++e) {
        entry(b.grad, b.ndof, e, e) = 1.0;
        entry(g.grad, g.ndof, e, e) = -1.0;
        for (int i = 0; i < 3; ++i) {
            entry(b.grad, b.ndof, 3 + i, e) = frame_b(i, e);
            entry(g.grad, g.ndof, 3 + i, e) = frame_g(i, e);
            if (b.node >= 2) entry(b.grad, b.ndof, 6 * b.node - 6 + i, e) = Ab(e, i);
        }
    }
}

}  // namespace ardvane::trandel
