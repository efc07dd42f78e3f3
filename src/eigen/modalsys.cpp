#include "eigen/modalsys.hpp"

#include <cmath>
#include <numeric>
#include <stdexcept>

#include "body/body.hpp"
#include "constraint/constraint.hpp"
#include "constraint/structure.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "eigen/modal_solution.hpp"
#include "extsys/esys.hpp"
#include "numlib/linear_solvers.hpp"

namespace ardvane::eigen {

namespace {

ModalState g_state;

// Rank tolerance of the constraint rows: absolute, on the diagonal of the pivoted R.
constexpr double RANK_TOL = 1.0e-6;

// One participant of a constraint: a body or an external system, with its coordinates, its
// save vector and its work matrix.
struct participant {
    body::body_type* b = nullptr;
    extsys::esys_type* e = nullptr;
    VecX& q() const { return b ? b->QALL : e->QALL; }
    VecX& save() const { return b ? b->WRKNDOF : e->WRKNDOF; }
    MatX& work() const { return b ? b->WRKNDOFNDOF : e->WRKNDOFNDOF; }
};

participant participant_of(const constraint::constraint_type& c, int k) {
    if (k < c.nbodies) return {c.B[static_cast<std::size_t>(k)], nullptr};
    return {nullptr, c.E[static_cast<std::size_t>(k - c.nbodies)]};
}

Eigen::Map<const VecX> multipliers(const constraint::constraint_type& c) {
    return {c.LAMBDA.data(), static_cast<Eigen::Index>(c.LAMBDA.size())};
}

// Euler parameters of a rotation by MODAL_FD_STEP about axis a (0, 1, 2) of the body frame.
Vec4 small_turn(int a) {
    Vec4 dq(std::cos(0.5 * MODAL_FD_STEP), 0.0, 0.0, 0.0);
    dq(1 + a) = std::sin(0.5 * MODAL_FD_STEP);
    return dq;
}

// The stiffness of a constraint's reactions on one participant from the coordinates of
// another: block (row participant, column participant) of the system's stiffness.
struct reaction_coupling {
    participant row, col;
    MatX K;
};

// Stiffness of the constraint reactions G lambda, by one-sided differences of each
// participant's own coordinates: the change of the reaction on the perturbed participant
// goes into its WRKNDOFNDOF, the change of the reactions on the other participants of the
// constraint (whose gradients depend on the perturbed one's turn, as a perpendicularity
// does) into `couplings`. Both are needed: a reaction moment carried through a turned joint
// gives a stiffness only when both sides turn apart, none when they turn together. Each
// constraint is evaluated again at the restored state afterwards, so that the run goes on
// with its gradients at the state of the analysis.
void reaction_stiffness(core::structure_type& s, double time, std::vector<reaction_coupling>& couplings) {
    couplings.clear();
    VecX g_lambda;
    std::vector<VecX> reaction;
    for (int ic = 0; ic < s.NCSTR; ++ic) {
        constraint::constraint_type& c = s.CSTR[static_cast<std::size_t>(ic)];
        if (!c.active || static_cast<int>(c.LAMBDA.size()) != c.neq) continue;
        const auto lambda = multipliers(c);
        const int np = c.nbodies + c.nesys;
        for (int k = 0; k < np; ++k)
            if (participant_of(c, k).e) extsys::ESYS_ALLOCATE_ADDED_STIFFNESS(*participant_of(c, k).e);
        // The reactions at the state of the analysis.
        CONSTRAINT_UPDATE_T(c, time);
        reaction.resize(static_cast<std::size_t>(np));
        for (int i = 0; i < np; ++i) {
            VecX& r = c.REACTION[static_cast<std::size_t>(i)].V;
            r.setZero(participant_of(c, i).q().size());
            constraint::gradient_product_add(c.G[static_cast<std::size_t>(i)], lambda, 1.0, r);
            reaction[static_cast<std::size_t>(i)] = r;
        }
        const std::size_t first = couplings.size();
        for (int k = 0; k < np; ++k)
            for (int i = 0; i < np; ++i)
                if (i != k) {
                    const participant row = participant_of(c, i), col = participant_of(c, k);
                    couplings.push_back({row, col, MatX::Zero(row.q().size(), col.q().size())});
                }
        for (int k = 0; k < np; ++k) {
            const participant p = participant_of(c, k);
            VecX& q = p.q();
            VecX& q0 = p.save();
            MatX& kadd = p.work();
            q0 = q;
            const Vec4 e0 = p.b ? p.b->EULER : Vec4::Zero();
            for (int j = 0; j < q.size(); ++j) {
                q = q0;
                if (p.b && j >= 3 && j < 6) {
                    p.b->EULER = core::SUMROTREL(e0, small_turn(j - 3));
                    p.b->AMAT = core::CAMAT(p.b->EULER);
                } else {
                    q(j) += MODAL_FD_STEP;
                }
                CONSTRAINT_UPDATE_T(c, time);
                for (int i = 0; i < np; ++i) {
                    const participant other = participant_of(c, i);
                    g_lambda.setZero(other.q().size());
                    constraint::gradient_product_add(c.G[static_cast<std::size_t>(i)], lambda, 1.0, g_lambda);
                    g_lambda = (g_lambda - reaction[static_cast<std::size_t>(i)]) / MODAL_FD_STEP;
                    if (i == k) {
                        kadd.col(j) += g_lambda;
                    } else {
                        // Couplings of this constraint: for column participant k, the others in order.
                        couplings[first + static_cast<std::size_t>(k * (np - 1) + (i < k ? i : i - 1))].K.col(j) = g_lambda;
                    }
                }
                if (p.b) {
                    p.b->EULER = e0;
                    p.b->AMAT = core::CAMAT(e0);
                }
            }
            q = q0;
        }
        CONSTRAINT_UPDATE_T(c, time);
    }
}

// Member positions by participant number: entry number - 1 holds the member's index in the
// record's list, -1 for a number outside the system.
std::vector<int> member_positions(const std::vector<modal_member_type>& members, int count) {
    std::vector<int> at(static_cast<std::size_t>(count), -1);
    for (std::size_t i = 0; i < members.size(); ++i)
        at[static_cast<std::size_t>(members[i].NUMBER - 1)] = static_cast<int>(i);
    return at;
}

// The constraint rows of the system: ADD_CSTR first, then one row per equation of every
// active constraint, in the structure's order.
MatX constraint_rows(const modalsys_type& sys, const core::structure_type& s, int nesys) {
    const int nadd = sys.ADD_CSTR ? static_cast<int>(sys.ADD_CSTR->rows()) : 0;
    int ncon = nadd;
    for (int ic = 0; ic < s.NCSTR; ++ic)
        if (s.CSTR[static_cast<std::size_t>(ic)].active) ncon += s.CSTR[static_cast<std::size_t>(ic)].neq;
    MatX G = MatX::Zero(ncon, sys.NDOF);
    if (nadd > 0) G.topRows(nadd) = *sys.ADD_CSTR;
    const std::vector<int> body_at = member_positions(sys.MODAL_BODIES, s.NBODY);
    const std::vector<int> esys_at = member_positions(sys.MODAL_ESYSS, nesys);
    int r0 = nadd;
    for (int ic = 0; ic < s.NCSTR; ++ic) {
        const constraint::constraint_type& c = s.CSTR[static_cast<std::size_t>(ic)];
        if (!c.active) continue;
        for (int k = 0; k < c.nbodies + c.nesys; ++k) {
            const participant p = participant_of(c, k);
            const int number = p.b ? p.b->NUMBER : p.e->NUMBER;
            const int at = (p.b ? body_at : esys_at)[static_cast<std::size_t>(number - 1)];
            if (at < 0)
                throw std::logic_error(core::cat("constraint ", ic + 1, " joins a ", p.b ? "body" : "system",
                                                 " outside the eigenanalysis system"));
            const index_range& cols = (p.b ? sys.MODAL_BODIES : sys.MODAL_ESYSS)[static_cast<std::size_t>(at)].NINDEX;
            G.block(r0, cols.first, c.neq, cols.count) = c.G[static_cast<std::size_t>(k)].V.transpose();
        }
        r0 += c.neq;
    }
    return G;
}

}  // namespace

ModalState& modal_state() { return g_state; }
void reset_modal_state() { g_state = ModalState{}; }

int MODAL_NULL_SPACE(const MatX& G, double tol, MatX& RMAT) {
    const int ncon = static_cast<int>(G.rows());
    const int n = static_cast<int>(G.cols());
    if (ncon == 0) {
        RMAT = MatX::Identity(n, n);
        return 0;
    }
    MatX QR(ncon, n);
    std::vector<int> jpvt(static_cast<std::size_t>(n), 0);
    VecX tau(std::max(std::min(ncon, n), 1));
    numlib::NUMLIB_QR_PIVOTED(ncon, n, G.data(), ncon, 1, jpvt.data(), QR.data(), ncon, tau.data());
    int r = 0;
    while (r < std::min(ncon, n) && std::abs(QR(r, r)) >= tol) ++r;
    const int nred = n - r;
    // Z = [-R11^-1 R12; I] in pivoted order, then its rows back in coordinate order.
    MatX Z(n, nred);
    Z.topRows(r) = -QR.topLeftCorner(r, r).triangularView<Eigen::Upper>().solve(QR.block(0, r, r, nred));
    Z.bottomRows(nred).setIdentity();
    RMAT.resize(n, nred);
    for (int i = 0; i < n; ++i) RMAT.row(jpvt[static_cast<std::size_t>(i)] - 1) = Z.row(i);
    return r;
}

void select_whole_model(modalsys_type& sys) {
    sys.IBODY_SUBSET.resize(static_cast<std::size_t>(core::structure_state().structure.NBODY));
    std::iota(sys.IBODY_SUBSET.begin(), sys.IBODY_SUBSET.end(), 1);
    sys.IESYS_SUBSET.resize(extsys::esys_state().ESYSS.size());
    std::iota(sys.IESYS_SUBSET.begin(), sys.IESYS_SUBSET.end(), 1);
}

void MODALSYS_DEFSYS(modalsys_type& sys) {
    core::structure_type& s = core::structure_state().structure;
    auto& esyss = extsys::esys_state().ESYSS;
    const int nesys = static_cast<int>(esyss.size());
    auto body_of = [&](int number) -> body::body_type& {
        if (number < 1 || number > s.NBODY)
            throw std::logic_error(core::cat("eigenanalysis of body ", number, " of ", s.NBODY));
        return s.BODY[static_cast<std::size_t>(number - 1)];
    };
    auto esys_of = [&](int number) -> extsys::esys_type& {
        if (number < 1 || number > nesys)
            throw std::logic_error(core::cat("eigenanalysis of external system ", number, " of ", nesys));
        return esyss[static_cast<std::size_t>(number - 1)];
    };

    // Members and their coordinates; their work matrices collect the reaction stiffness.
    sys.MODAL_BODIES.assign(sys.IBODY_SUBSET.size(), modal_member_type{});
    sys.MODAL_ESYSS.assign(sys.IESYS_SUBSET.size(), modal_member_type{});
    int o = 0;
    for (std::size_t i = 0; i < sys.IBODY_SUBSET.size(); ++i) {
        body::body_type& b = body_of(sys.IBODY_SUBSET[i]);
        modal_member_type& m = sys.MODAL_BODIES[i];
        m.NUMBER = b.NUMBER;
        m.NINDEX = {o, b.NDOF};
        m.QINIT = b.R();
        m.KADD = &b.WRKNDOFNDOF;
        m.KADD->setZero(b.NDOF, b.NDOF);
        o += b.NDOF;
    }
    for (std::size_t j = 0; j < sys.IESYS_SUBSET.size(); ++j) {
        extsys::esys_type& e = esys_of(sys.IESYS_SUBSET[j]);
        modal_member_type& m = sys.MODAL_ESYSS[j];
        m.NUMBER = e.NUMBER;
        m.NINDEX = {o, e.NTOT};
        m.QINIT = e.QALL;
        m.KADD = &e.WRKNDOFNDOF;
        m.KADD->setZero(e.NTOT, e.NTOT);
        o += e.NTOT;
    }
    sys.NDOF = o;
    if (sys.ADD_CSTR && sys.ADD_CSTR->cols() != sys.NDOF)
        throw std::logic_error(core::cat("eigenanalysis: ", sys.ADD_CSTR->cols(),
                                         " columns of extra constraint rows for ", sys.NDOF, " coordinates"));

    std::vector<reaction_coupling> couplings;
    if (sys.CSTR_STIFFNESS) reaction_stiffness(s, core::global_vars().GLOBAL_TIME, couplings);

    sys.NRED = sys.NDOF - MODAL_NULL_SPACE(constraint_rows(sys, s, nesys), RANK_TOL, sys.RMAT);

    // Full matrices: every member's own block, its added matrices and load and reaction
    // stiffness; only the reaction stiffness couples two members.
    sys.GM_FULL.setZero(sys.NDOF, sys.NDOF);
    sys.GC_FULL.setZero(sys.NDOF, sys.NDOF);
    sys.GK_FULL.setZero(sys.NDOF, sys.NDOF);
    const auto& startup = g_state.STARTUP_LOAD_STIFFNESS;
    MatX KL;
    for (const modal_member_type& m : sys.MODAL_BODIES) {
        body::body_type& b = body_of(m.NUMBER);
        auto M = member_block(sys.GM_FULL, m);
        auto C = member_block(sys.GC_FULL, m);
        auto K = member_block(sys.GK_FULL, m);
        body_own_matrices(b, M, C, K);
        if (b.CADD) C += *b.CADD;
        if (b.MHYD) M += *b.MHYD;
        if (b.KADD) {
            K += *b.KADD;
            const std::size_t at = static_cast<std::size_t>(b.NUMBER - 1);
            if (at < startup.size() && startup[at].size() > 0) K -= startup[at];
        }
        body::BODY_ADDED_STIFFNESS(b, KL);
        K += KL.topLeftCorner(b.NDOF, b.NDOF);
        K += *m.KADD;
    }
    for (const modal_member_type& m : sys.MODAL_ESYSS) {
        extsys::esys_type& e = esys_of(m.NUMBER);
        member_block(sys.GM_FULL, m) = e.MEFF;
        member_block(sys.GC_FULL, m) = e.CEFF;
        auto K = member_block(sys.GK_FULL, m);
        K = e.KEFF;
        if (e.KADD_ALLOCATED) K += e.KADD;
        K += *m.KADD;
    }

    // The reaction stiffness that couples two participants of a constraint.
    if (!couplings.empty()) {
        const std::vector<int> body_at = member_positions(sys.MODAL_BODIES, s.NBODY);
        const std::vector<int> esys_at = member_positions(sys.MODAL_ESYSS, nesys);
        const auto first = [&](const participant& p) {
            const int at = (p.b ? body_at : esys_at)[static_cast<std::size_t>((p.b ? p.b->NUMBER : p.e->NUMBER) - 1)];
            if (at < 0) throw std::logic_error("a constraint joins a member outside the eigenanalysis system");
            return (p.b ? sys.MODAL_BODIES : sys.MODAL_ESYSS)[static_cast<std::size_t>(at)].NINDEX.first;
        };
        for (const reaction_coupling& r : couplings)
            sys.GK_FULL.block(first(r.row), first(r.col), r.K.rows(), r.K.cols()) += r.K;
    }

    // Reduction onto the independent coordinates.
    const MatX RT = sys.RMAT.transpose();
    sys.M.noalias() = RT * (sys.GM_FULL * sys.RMAT);
    sys.C.noalias() = RT * (sys.GC_FULL * sys.RMAT);
    sys.K.noalias() = RT * (sys.GK_FULL * sys.RMAT);
}

void MODALSYS_DO_STRUCTURE(const std::string& file_name, bool damped, int mode_count) {
    core::message("Eigenanalysis performed on entire structure");
    modalsys_type sys;
    select_whole_model(sys);
    MODALSYS_DEFSYS(sys);
    const int count = mode_count == 0 ? sys.NRED : mode_count;
    MODALSYS_SOLVE(sys, damped, count);
    MODALSYS_OUTPUT(sys, damped, count, file_name);
}

}  // namespace ardvane::eigen
