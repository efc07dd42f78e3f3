// The shape families of a superelement and its reduction basis.
//
// Families, in the order they run (each only when selected):
//   static    the deflection under a unit load on each interface coordinate (the member
//             system's flexibility at the interface, with the interface free);
//   eigen     undamped modes of the member system with the interface free;
//   internal  undamped modes with every interface coordinate held (Craig-Bampton); the member
//             system keeps this fixed-interface form for the rest of the build;
//   gravity   the static deflection under the loads of the build step, scaled by 1000, on
//             the member system as the families before left it.
// The basis RMATR spans the same space as the shapes, its first niface columns moving one
// interface coordinate by 1 and the others not at all, the further columns none of them.
#include <algorithm>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "body/body.hpp"
#include "constraint/structure.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "extsys/esys.hpp"
#include "numlib/linear_solvers.hpp"
#include "numlib/numlib_state.hpp"
#include "superelement/superelement_build.hpp"

namespace ardvane::superelement {

namespace {

// The LU factors of the member stiffness K. A rigid-body motion that neither the constraints
// nor the interface hold leaves K singular: the build stops naming the family.
struct stiffness_factors {
    MatX F;
    std::vector<int> ipiv;
};

stiffness_factors factorise_stiffness(const superelement_type& se, const char* family) {
    const eigen::modalsys_type& ms = se.member_system;
    const int n = ms.NRED;
    stiffness_factors f{MatX(n, n), std::vector<int>(static_cast<std::size_t>(n))};
    numlib::NUMLIB_LU_FACTOR(n, ms.K.data(), n, f.F.data(), n, f.ipiv.data());
    // A zero pivot, or one at rounding level of the largest stiffness.
    const double noise = 1.0e-13 * (n > 0 ? ms.K.cwiseAbs().maxCoeff() : 0.0);
    if (numlib::numlib_status() != 0 || (n > 0 && !(f.F.diagonal().cwiseAbs().minCoeff() > noise)))
        build_error(se, core::cat("the member stiffness is singular: a rigid-body motion is held neither by constraints"
                                  " nor by the interface; no ", family, " shape can be computed"));
    return f;
}

// x = K^-1 b with the factors.
void solve(const stiffness_factors& f, const VecX& b, VecX& x) {
    const int n = static_cast<int>(b.size());
    x.resize(n);
    numlib::NUMLIB_LU_SOLVE(n, f.F.data(), n, f.ipiv.data(), b.data(), 1, x.data());
}

// The undamped modes of the member system as it stands, reported under `report`; the selected
// ones as shapes of all member coordinates: column l is the real part of RMAT times mode
// index[l]. A number that is not a computed mode stops.
MatX mode_shapes(superelement_type& se, const std::vector<int>& index, const char* family, const char* report) {
    eigen::modalsys_type& ms = se.member_system;
    eigen::MODALSYS_SOLVE(ms, false, ms.NRED);
    const int nmodes = static_cast<int>(ms.EVEC.cols());
    MatX shapes(ms.NDOF, static_cast<Eigen::Index>(index.size()));
    for (std::size_t l = 0; l < index.size(); ++l) {
        const int m = index[l];
        if (m < 1 || m > nmodes)
            build_error(se, core::cat(family, " shape ", m, " is not a mode of the member system: ", nmodes,
                                      " modes were computed for its ", ms.NRED, " independent coordinates"));
        shapes.col(static_cast<Eigen::Index>(l)) = ms.RMAT * ms.EVEC.col(m - 1).real();
    }
    eigen::MODALSYS_OUTPUT(ms, false, *std::max_element(index.begin(), index.end()), report);
    return shapes;
}

void static_family(superelement_type& se, int ns) {
    eigen::modalsys_type& ms = se.member_system;
    const int n = ms.NRED;
    const stiffness_factors f = factorise_stiffness(se, "static");
    se.SEVEC.resize(ms.NDOF, ns);
    // The report lists the shapes as modes: each with the eigenvalue i (1/2 pi Hz).
    ms.EVEC.setZero(n, n);
    ms.EVAL.setConstant(n, std::complex<double>(0.0, 1.0));
    VecX rhs, sol;
    for (int i = 0; i < ns; ++i) {
        rhs = ms.RMAT.row(se.IFACE_GLOBAL_DOFS[static_cast<std::size_t>(i)]).transpose();
        solve(f, rhs, sol);
        ms.EVEC.col(i) = sol.cast<std::complex<double>>();
        se.SEVEC.col(i) = ms.RMAT * sol;
    }
    eigen::MODALSYS_OUTPUT(ms, false, ns, ".\\modes_static\\static.dat");
    ms.EVEC.resize(0, 0);
    ms.EVAL.resize(0);
}

// The member system with every interface coordinate held by an added constraint row: its
// fixed-interface modes.
void internal_family(superelement_type& se) {
    eigen::modalsys_type& ms = se.member_system;
    const int niface = static_cast<int>(se.IFACE_GLOBAL_DOFS.size());
    ms.ADD_CSTR = MatX::Zero(niface, ms.NDOF);
    for (int i = 0; i < niface; ++i) (*ms.ADD_CSTR)(i, se.IFACE_GLOBAL_DOFS[static_cast<std::size_t>(i)]) = 1.0;
    eigen::MODALSYS_DEFSYS(ms);
    se.CEVEC = mode_shapes(se, se.CSHAPE_INDEX, "internal", ".\\modes_internal\\internal.dat");
}

void gravity_family(superelement_type& se) {
    eigen::modalsys_type& ms = se.member_system;
    const stiffness_factors f = factorise_stiffness(se, "gravity");
    VecX gext(ms.NDOF), sol;
    member_loads(se, 1000.0, gext);
    solve(f, VecX(ms.RMAT.transpose() * gext), sol);
    se.GEVEC = ms.RMAT * sol;
    ms.EVEC.resize(0, 0);
    ms.EVAL.resize(0);
}

}  // namespace

void member_loads(const superelement_type& se, double factor, VecX& loads) {
    const core::structure_type& s = core::structure_state().structure;
    const auto& esyss = extsys::esys_state().ESYSS;
    const eigen::modalsys_type& ms = se.member_system;
    Eigen::Index o = 0;
    for (int number : ms.IBODY_SUBSET) {
        const body::body_type& b = s.BODY[static_cast<std::size_t>(number - 1)];
        loads.segment(o, b.NDOF) = factor * b.QEXTALL;
        o += b.NDOF;
    }
    for (int number : ms.IESYS_SUBSET) {
        const extsys::esys_type& e = esyss[static_cast<std::size_t>(number - 1)];
        loads.segment(o, e.NTOT) = -factor * e.QRES;
        o += e.NTOT;
    }
}

void shape_families(superelement_type& se) {
    const int ns = static_cast<int>(std::min(se.IFACE_GLOBAL_DOFS.size(), se.SSHAPE_INDEX.size()));
    if (ns > 0) static_family(se, ns);
    if (!se.DSHAPE_INDEX.empty()) se.DEVEC = mode_shapes(se, se.DSHAPE_INDEX, "eigen", ".\\modes_eigen\\eigen.dat");
    if (!se.CSHAPE_INDEX.empty()) internal_family(se);
    if (!se.GSHAPE_INDEX.empty()) gravity_family(se);
}

void reduction_basis(superelement_type& se) {
    const eigen::modalsys_type& ms = se.member_system;
    const int niface = static_cast<int>(se.IFACE_GLOBAL_DOFS.size());
    // The internal block before the eigen block.
    const MatX* blocks[] = {&se.SEVEC, &se.CEVEC, &se.DEVEC, &se.GEVEC};
    se.nshapes = 0;
    for (const MatX* b : blocks) se.nshapes += static_cast<int>(b->cols());
    se.SHAPES.resize(ms.NDOF, se.nshapes);
    Eigen::Index c = 0;
    for (const MatX* b : blocks) {
        se.SHAPES.middleCols(c, b->cols()) = *b;
        c += b->cols();
    }
    if (se.nshapes < niface)
        throw StopRun{1, "ERROR: NOF deflection shapes must be GE to NOF interface nodes (STOP in MODULE SUPERELEMENT)"};

    // T = [B^-1, -B^-1 R; 0, I] with [B R] the interface rows of the shapes.
    MatX T = MatX::Identity(se.nshapes, se.nshapes);
    if (niface > 0) {
        MatX G(niface, se.nshapes);
        for (int i = 0; i < niface; ++i) G.row(i) = se.SHAPES.row(se.IFACE_GLOBAL_DOFS[static_cast<std::size_t>(i)]);
        // B with each shape scaled to a largest motion of 1, so that a shape that hardly moves
        // the interface counts as not moving it.
        MatX B = G.leftCols(niface);
        for (int j = 0; j < niface; ++j) {
            const double size = se.SHAPES.col(j).cwiseAbs().maxCoeff();
            if (size > 0.0) B.col(j) /= size;
        }
        MatX S;
        if (!regular(B) || !leading_block_solution(G, S))
            build_error(se, "the selected shapes do not move the interface degrees of freedom independently of each"
                            " other; select other shapes");
        T.topRows(niface) = S;
    }
    se.RMATR = se.SHAPES * T;
    // Excluded bodies take part in the shapes but not in the reduced model.
    for (int number : se.EXCLUDE_IBODY) {
        const eigen::index_range& r = ms.MODAL_BODIES[static_cast<std::size_t>(number - 1)].NINDEX;
        se.RMATR.middleRows(r.first, r.count).setZero();
    }
}

}  // namespace ardvane::superelement
