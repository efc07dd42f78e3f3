// The reduced model of a superelement: its mass, damping and stiffness on the basis, and the
// section loads at its output nodes per unit amplitude of each shape.
#include <string>

#include "body/body.hpp"
#include "constraint/structure.hpp"
#include "core/messages.hpp"
#include "superelement/superelement_build.hpp"

namespace ardvane::superelement {

void reduced_matrices(superelement_type& se) {
    eigen::modalsys_type& ms = se.member_system;
    if (se.exclude_mhyd) {
        const core::structure_type& s = core::structure_state().structure;
        for (const eigen::modal_member_type& m : ms.MODAL_BODIES) {
            const body::body_type& b = s.BODY[static_cast<std::size_t>(m.NUMBER - 1)];
            if (b.MHYD) eigen::member_block(ms.GM_FULL, m) -= *b.MHYD;
        }
    }
    const MatX& R = se.RMATR;
    se.MR = R.transpose() * (ms.GM_FULL * R);
    se.CR = R.transpose() * (ms.GC_FULL * R);
    se.KR = R.transpose() * (ms.GK_FULL * R);
}

void output_transformation(superelement_type& se) {
    const core::structure_type& s = core::structure_state().structure;
    const MatX& R = se.RMATR;
    se.OUTPUT_T.resize(6 * static_cast<Eigen::Index>(se.OUTPUT_NODE.size()), se.nshapes);
    for (std::size_t io = 0; io < se.OUTPUT_NODE.size(); ++io) {
        const std::string& name = se.OUTPUT_BODY[io];
        const int n = se.OUTPUT_NODE[io];
        // The body's rows of the basis follow those of every body before it.
        Eigen::Index r0 = 0;
        const body::body_type* b = nullptr;
        for (const body::body_type& candidate : s.BODY) {
            if (candidate.NAME == name) {
                b = &candidate;
                break;
            }
            r0 += candidate.NDOF;
        }
        if (!b) build_error(se, "output node body " + name + " is not a body of the structure");
        if (b->NELEM < 1 || n < 1 || n > b->NELEM + 1)
            build_error(se, core::cat("output node ", n, " of body ", name, " is not one of the nodes 1 .. ",
                                      b->NELEM + 1, " of its elements"));
        // The section loads of the adjacent element at the node: its first-node rows (the
        // element that starts there), or the second-node rows of the last element. Node 1
        // carries the frame, whose coordinates are not node displacements: only the second
        // node of element 1 enters.
        auto T = se.OUTPUT_T.middleRows(6 * static_cast<Eigen::Index>(io), 6);
        if (n == 1) {
            T.noalias() = -b->ELEM[0].KBODY.block<6, 6>(0, 6) * R.middleRows(r0 + 6, 6);
        } else if (n <= b->NELEM) {
            T.noalias() = -b->ELEM[static_cast<std::size_t>(n - 1)].KBODY.topRows<6>() * R.middleRows(r0 + 6 * (n - 1), 12);
        } else {
            const int e = b->NELEM;
            T.noalias() = -b->ELEM[static_cast<std::size_t>(e - 1)].KBODY.bottomRows<6>() *
                          R.middleRows(r0 + 6 * (e - 1), 12);
        }
    }
}

}  // namespace ardvane::superelement
