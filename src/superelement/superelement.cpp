/*
 * Builds a superelement once from the whole linearised model, changing its coordinates so that the
 * interface ones come first. SUPERELEMENT_INITIALISE runs the steps in a fixed order, and they
 * pass their results on through the superelement record. interface_dofs turns names into rows of
 * RMAT, interface_transformation finds T from those rows, and interface_coordinates applies it to
 * the member system. Bad input ends in build_error, which throws, so no later step runs on it.
 */
#include "superelement/superelement.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "body/body.hpp"
#include "constraint/structure.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "extsys/esys.hpp"
#include "numlib/linear_solvers.hpp"
#include "numlib/numlib_state.hpp"
#include "platform/files.hpp"
#include "superelement/superelement_build.hpp"
#include "topology/mainbody.hpp"

namespace ardvane::superelement {

namespace {

SuperelementState g_state;

// EXCLUDE_IBODY: the bodies of the excluded main bodies, main body by main body. An unknown
// main body stops the run (the topology's lookup).
void excluded_bodies(superelement_type& se) {
    se.EXCLUDE_IBODY.clear();
    for (const std::string& name : se.EXCLUDE_BODY) {
        const topology::mainbody_type& mb = topology::GET_MAIN_BODY_INPUT_BY_NAME(name);
        se.EXCLUDE_IBODY.insert(se.EXCLUDE_IBODY.end(), mb.BODY_NR_VEC.begin(), mb.BODY_NR_VEC.end());
    }
}

// The member system in interface coordinates: K, C, M := T^T X T and RMAT := RMAT T.
void interface_coordinates(superelement_type& se) {
    eigen::modalsys_type& ms = se.member_system;
    const int niface = static_cast<int>(se.IFACE_GLOBAL_DOFS.size());
    if (niface == 0) return;  // T = I
    // More rows than columns cannot be independent, and the leading square block that
    // interface_transformation takes from G would not exist.
    if (niface > ms.NRED)
        build_error(se, core::cat(niface, " interface degrees of freedom, but the member system has only ", ms.NRED,
                                  " independent coordinates"));
    MatX G(niface, ms.NRED);
    for (int i = 0; i < niface; ++i) G.row(i) = ms.RMAT.row(se.IFACE_GLOBAL_DOFS[static_cast<std::size_t>(i)]);
    MatX T;
    if (!interface_transformation(G, T))
        build_error(se, "the interface degrees of freedom are not independent (one is named twice, or constraints"
                        " tie them together or hold them)");
    // K, C, M and RMAT have to change together, since they refer to the same coordinates.
    // Afterwards the interface rows of RMAT are [I 0]: with NRED = 5, the first one reads 1 0 0 0
    // 0.
    for (MatX* X : {&ms.K, &ms.C, &ms.M}) *X = T.transpose() * (*X * T);
    ms.RMAT = ms.RMAT * T;
}

}  // namespace

SuperelementState& superelement_state() { return g_state; }
void reset_superelement_state() { g_state = SuperelementState{}; }

void build_error(const superelement_type& se, std::string_view text) {
    throw StopRun{1, core::cat("*** ERROR *** Superelement ", se.number, ": ", text)};
}

bool regular(const MatX& A) {
    const int n = static_cast<int>(A.rows());
    if (n == 0) return true;
    MatX a = A;
    VecX s(n);
    MatX u(n, n), v(n, n);
    int rank = 0;
    numlib::NUMLIB_SVD_RANK(n, n, a.data(), n, 0, 0.0, rank, s.data(), u.data(), n, v.data(), n);
    // Relies on singular values sorted from largest to smallest. For s(0) = 1000 the bound is
    // 1e-7; for s(0) = 0.001 it stays at 1e-10.
    return s(n - 1) > 1.0e-10 * std::max(1.0, s(0));
}

void interface_dofs(superelement_type& se) {
    const core::structure_type& s = core::structure_state().structure;
    const auto& esyss = extsys::esys_state().ESYSS;
    const eigen::modalsys_type& ms = se.member_system;
    std::vector<int>& iface = se.IFACE_GLOBAL_DOFS;
    iface.clear();
    std::vector<bool> body_found(se.BODY_IFACE_BODY.size()), esys_found(se.ESYS_IFACE_BODY.size());
    // Offset of the current member's first coordinate. It advances past every member, with or
    // without an interface, and runs on from the bodies into the external systems.
    int o = 0;
    for (int number : ms.IBODY_SUBSET) {
        const body::body_type& b = s.BODY[static_cast<std::size_t>(number - 1)];
        for (std::size_t j = 0; j < se.BODY_IFACE_BODY.size(); ++j) {
            if (se.BODY_IFACE_BODY[j] != b.NAME) continue;
            const int node = se.BODY_IFACE_NODE[j];
            if (node < 1 || node > b.NELEM + 1)
                build_error(se, core::cat("interface node ", node, " of body ", b.NAME, " is not one of its nodes 1 .. ",
                                          b.NELEM + 1));
            // Behind a first body with NDOF = 18, node 2 of the second body gives 18 + 6 = 24 up
            // to 29. A node named twice is entered twice here and rejected later in
            // interface_coordinates.
            for (int k = 0; k < 6; ++k) iface.push_back(o + 6 * (node - 1) + k);
            body_found[j] = true;
        }
        o += b.NDOF;
    }
    for (int number : ms.IESYS_SUBSET) {
        const extsys::esys_type& e = esyss[static_cast<std::size_t>(number - 1)];
        for (std::size_t i = 0; i < se.ESYS_IFACE_BODY.size(); ++i) {
            if (se.ESYS_IFACE_BODY[i] != e.NAME) continue;
            const int dof = se.ESYS_IFACE_NODE[i];
            if (dof < 1 || dof > e.NTOT)
                build_error(se, core::cat("interface degree of freedom ", dof, " of external system ", e.NAME,
                                          " is not one of its degrees of freedom 1 .. ", e.NTOT));
            iface.push_back(o + dof - 1);
            esys_found[i] = true;
        }
        o += e.NTOT;
    }
    // An unmatched name shows only after all members have been passed.
    for (std::size_t j = 0; j < body_found.size(); ++j)
        if (!body_found[j]) build_error(se, "interface body " + se.BODY_IFACE_BODY[j] + " is not a body of the structure");
    for (std::size_t i = 0; i < esys_found.size(); ++i)
        if (!esys_found[i]) build_error(se, "interface system " + se.ESYS_IFACE_BODY[i] + " is not an external system");
}

bool leading_block_solution(const MatX& A, MatX& S) {
    const int m = static_cast<int>(A.rows());
    const int n = static_cast<int>(A.cols());
    MatX F(m, m);
    std::vector<int> ipiv(static_cast<std::size_t>(m));
    // Columns are stored one after another, so this hands over just the leading m x m block; A
    // needs at least m columns.
    numlib::NUMLIB_LU_FACTOR(m, A.data(), m, F.data(), m, ipiv.data());
    if (numlib::numlib_status() != 0) return false;
    S.resize(m, n);
    VecX rhs(m);
    for (int j = 0; j < n; ++j) {
        // One factorisation serves all columns: unit vectors give A1^-1, the negated remaining
        // columns give -A1^-1 A2. For A = [2 0 4; 0 1 3] the third column of S is -2, -3.
        if (j < m) {
            rhs.setZero();
            rhs(j) = 1.0;
        } else {
            rhs = -A.col(j);
        }
        numlib::NUMLIB_LU_SOLVE(m, F.data(), m, ipiv.data(), rhs.data(), 1, S.col(j).data());
    }
    return true;
}

bool interface_transformation(const MatX& G, MatX& T) {
    const int m = static_cast<int>(G.rows());
    const int n = static_cast<int>(G.cols());
    std::vector<int> jpvt(static_cast<std::size_t>(n), 0);
    MatX QR(m, n);
    VecX tau(std::max(std::min(m, n), 1));
    numlib::NUMLIB_QR_PIVOTED(m, n, G.data(), m, 1, jpvt.data(), QR.data(), m, tau.data());
    // The columns in pivot order: G1 = the leading m columns, G2 the others.
    MatX P(m, n);
    for (int j = 0; j < n; ++j) P.col(j) = G.col(jpvt[static_cast<std::size_t>(j)] - 1);
    // A zero pivot alone would miss a nearly singular block, whose inverse would fill T with huge
    // entries.
    if (!regular(P.leftCols(m))) return false;
    MatX S;
    if (!leading_block_solution(P, S)) return false;
    // x = P [S; 0 I] z: row jpvt(i) of T is row i of [S; 0 I].
    T.setZero(n, n);
    // For G = [1 4] the pivot order is 2, 1, so S = [0.25 -0.25] goes to row 2 of T and the unit
    // to row 1: T = [0 1; 0.25 -0.25] and G T = [1 0].
    for (int i = 0; i < n; ++i) {
        const int r = jpvt[static_cast<std::size_t>(i)] - 1;
        if (i < m) {
            T.row(r) = S.row(i);
        } else {
            T(r, i) = 1.0;
        }
    }
    return true;
}

void SUPERELEMENT_INITIALISE(superelement_type& se, double time) {
    if (se.initialised || se.init_at > time) return;
    se.initialised = true;
    core::msg("*** INFO *** Superelement ", se.number, " is built at time ", time);
    eigen::modalsys_type& ms = se.member_system;
    eigen::select_whole_model(ms);
    if (!se.basic_se.empty() && platform::FILE_EXISTS(se.basic_se)) {
        read_basic_superelement(se);
    } else {
        // Order matters: interface_coordinates needs both the interface numbers and the system
        // from MODALSYS_DEFSYS, and the reduced matrices and output loads need the basis RMATR.
        interface_dofs(se);
        excluded_bodies(se);
        eigen::MODALSYS_DEFSYS(ms);
        interface_coordinates(se);
        shape_families(se);
        reduction_basis(se);
        write_shape_file(se);
        reduced_matrices(se);
        output_transformation(se);
        write_build_files(se);
    }
    // The loads of this step, in storage that the later steps reuse.
    se.FEXT.resize(ms.NDOF);
    se.FR.resize(se.nshapes);
    SUPERELEMENT_UPDATE(se);
}

}  // namespace ardvane::superelement
