/*
 * Owns the bodies, constraints and multipliers of the model and runs the whole-model steps of the
 * solver on them. Records are appended first; the multiplier vector is then sized from the
 * finished constraint list and sliced among the constraints. From there an increment of the global
 * vector is seen by the constraints without copying, and the residual pass reads the slices to add
 * constraint forces to the bodies and external systems. The body module keeps its own address
 * list, which is rebuilt whenever the body storage changes.
 */
#include "constraint/structure.hpp"

#include "extsys/esys.hpp"

namespace ardvane::core {

namespace {
StructureState g_state;

// Rebuilds the list in storage order, so entry i - 1 is body i here too.
void repoint_bodies(structure_type& s) {
    auto& bodies = body::body_state().BODIES;
    bodies.clear();
    for (auto& b : s.BODY) bodies.push_back(&b);
}
}  // namespace

StructureState& structure_state() { return g_state; }

void reset_structure_state() {
    g_state.structure.BODY.clear();
    g_state.structure.CSTR.clear();
    g_state.structure.DST.clear();
    g_state.structure.NBODY = g_state.structure.NCSTR = g_state.structure.NDST = 0;
    repoint_bodies(g_state.structure);  // the body module must not keep the freed records
    g_state.GPSTRC = nullptr;
    g_state.FULL_STRUCTURE_ACTIVE = true;
    g_state.NLAMBDA = 0;
    g_state.LAMBDA.resize(0);
    g_state.DLAMBDA.resize(0);
}

body::body_type& INC_BODY_ARRAY(structure_type& s) {
    // A deque never moves its records: constraints, links and the body module keep addresses.
    body::body_type& b = s.BODY.emplace_back();
    s.NBODY = static_cast<int>(s.BODY.size());
    repoint_bodies(s);
    return b;
}

constraint::constraint_type& INC_CONSTRAINT_ARRAY(structure_type& s) {
    constraint::constraint_type& c = s.CSTR.emplace_back();
    s.NCSTR = static_cast<int>(s.CSTR.size());
    return c;
}

body::body_type& STRUCTURE_NEW_BODY(structure_type& s) { return INC_BODY_ARRAY(s); }

constraint::constraint_type& STRUCTURE_NEW_CONSTRAINT(structure_type& s) {
    return INC_CONSTRAINT_ARRAY(s);
}

// Clearing the deques ends the life of the old records, so addresses taken before this call must
// not be used afterwards. A negative count creates nothing and comes back as 0.
void STRUCTUR_INITIALISE(structure_type& s) {
    s.BODY.clear();
    s.CSTR.clear();
    s.DST.clear();
    for (int i = 1; i <= s.NBODY; ++i) s.BODY.emplace_back().NUMBER = i;
    for (int i = 1; i <= s.NCSTR; ++i) s.CSTR.emplace_back();
    for (int i = 1; i <= s.NDST; ++i) s.DST.emplace_back();
    s.NBODY = static_cast<int>(s.BODY.size());
    s.NCSTR = static_cast<int>(s.CSTR.size());
    s.NDST = static_cast<int>(s.DST.size());
    repoint_bodies(s);
}

// Call this after the last constraint is added and its neq is set. The slices point straight into
// LAMBDA, so resizing that vector later would leave them dangling. With neq of 3, 1 and 3 the
// slices start at 0, 3 and 4 and NLAMBDA is 7.
void STRUCTURE_INITIALISE_GLOBALS(structure_type& s) {
    int n = 0;
    for (const auto& c : s.CSTR) n += c.neq;
    g_state.NLAMBDA = n;
    const int len = std::max(n, 0);
    g_state.LAMBDA = VecX::Zero(len);
    g_state.DLAMBDA = VecX::Zero(len);
    int r = 0;
    for (auto& c : s.CSTR) {
        const int m = std::max(c.neq, 0);
        c.LAMBDA = std::span<double>(g_state.LAMBDA.data() + r, static_cast<std::size_t>(m));
        r += m;
    }
}

void STRUCTURE_INCREMENT(structure_type& s, double relax) {
    for (auto& b : s.BODY) b.QALL.noalias() += relax * b.INC;
    // The constraints' slices view this same memory, so they hold the new multipliers at once.
    if (g_state.LAMBDA.size() > 0) g_state.LAMBDA.noalias() += relax * g_state.DLAMBDA;
    for (auto& e : extsys::esys_state().ESYSS) extsys::ESYS_INCREMENT(e, relax);
}

void STRUCTURE_UPDATE_PREDICTOR(structure_type& s) {
    for (auto& b : s.BODY) body::BODY_UPDATE_PREDICTOR(b);
}

// Forms the product of mass matrix and velocity block by block in WRKNDOF, overwriting what that
// work array held, and then takes half its dot product with the velocities.
double STRUCTURE_EKIN(structure_type& s) {
    double ekin = 0.0;
    for (auto& b : s.BODY) {
        const int nr = b.NR, nq = b.NQ;
        auto rdot = b.QALLDOT.head(nr);
        auto qdot = b.QALLDOT.segment(nr, nq);
        b.WRKNDOF.setZero();
        // Only the upper triangle of MRR is read; the view mirrors it.
        b.WRKNDOF.head(nr).noalias() = b.MRR.topLeftCorner(nr, nr).selfadjointView<Eigen::Upper>() * rdot;
        if (nq > 0) {
            // The coupling block is stored once, as MQR, and its transpose serves the rigid rows.
            b.WRKNDOF.head(nr).noalias() += b.MQR.transpose() * qdot;
            b.WRKNDOF.segment(nr, nq).noalias() = b.MQR * rdot;
            b.WRKNDOF.segment(nr, nq).noalias() += b.MQQ * qdot;
        }
        ekin += 0.5 * b.QALLDOT.head(b.NDOF).dot(b.WRKNDOF.head(b.NDOF));
    }
    return ekin;
}

double STRUCTURE_EPOT(structure_type& s) {
    double epot = 0.0;
    for (auto& b : s.BODY) {
        const int nq = b.NQ;
        // A body without elastic unknowns stores no strain energy.
        if (nq <= 0) continue;
        auto q = b.QALL.segment(b.NR, nq);
        b.WRKNDOF.head(nq).noalias() = b.KQQ.selfadjointView<Eigen::Upper>() * q;
        epot += 0.5 * q.dot(b.WRKNDOF.head(nq));
    }
    return epot;
}

// Constraint forces accumulate in GRES, since several constraints may act on one body; it must be
// zeroed before the constraint loop and complete before the totals are formed.
void STRUCTURE_RESIDUAL(structure_type& s) {
    auto& esyss = extsys::esys_state().ESYSS;
    for (auto& b : s.BODY) b.GRES.setZero();
    for (auto& e : esyss) e.GRES.setZero();

    // Constraint forces G lambda, released constraints included (their multipliers are being
    // driven to zero by the solver).
    for (auto& c : s.CSTR) {
        const int m = c.neq;
        if (m <= 0) continue;
        const Eigen::Map<const VecX> lambda(c.LAMBDA.data(), m);
        for (int j = 0; j < c.nbodies; ++j)
            constraint::gradient_product_add(c.G[j], lambda, 1.0, c.B[j]->GRES);
        // G holds the body gradients first and those of the external systems after them: with two
        // bodies, the first system uses G[2].
        for (int j = 0; j < c.nesys; ++j)
            constraint::gradient_product_add(c.G[c.nbodies + j], lambda, 1.0, c.E[j]->GRES);
    }

    for (auto& b : s.BODY) body::BODY_RESIDUAL(b);
    for (auto& e : esyss) extsys::ESYS_RESIDUAL(e);

    for (auto& b : s.BODY) b.TOTRES = b.QRES + b.GRES;
    for (auto& e : esyss) e.TOTRES = e.QRES + e.GRES;
}

}  // namespace ardvane::core
