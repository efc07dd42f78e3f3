// Added stiffness, damping and mass of a load link by one-sided finite differences of the
// generalised loads that the link's load model puts on each of its bodies.
#include <cmath>

#include "body/body.hpp"
#include "body/newmark.hpp"
#include "core/rotations.hpp"
#include "loadlink/genlink.hpp"

namespace ardvane::loadlink {

namespace {

enum class added_kind { stiffness, damping, mass };

// One evaluation of the link: motion out, loads of the model, loads back into the bodies.
void evaluate(genlink_type& link, getload_fn getload) {
    GENLINK_UPDATE_INPUT(link);
    if (getload) getload();
    GENLINK_UPDATE_DISTFORCE(link);
    GENLINK_UPDATE_CFORCE(link);
}

void numerical_update(genlink_type& link, getload_fn getload, added_kind kind) {
    // Steps: coordinates 1e-8 (frame rotations by an Euler increment of 5e-9, about 1e-8 rad
    // about the body's own axis), velocities and accelerations 1e-6.
    const double h = kind == added_kind::stiffness ? 1.0e-8 : 1.0e-6;
    const bool symmetric = body::newmark_state().NEWMARK.symmetry == 1;
    if (link.ADDED_KCM.size() != link.BODY.size()) link.ADDED_KCM.assign(link.BODY.size(), {});

    for (std::size_t ib = 0; ib < link.BODY.size(); ++ib) {
        body::body_type& b = *link.BODY[ib];
        const int n = b.NDOF;
        added_kcm_type& entry = link.ADDED_KCM[ib];
        std::optional<MatX>& mine = kind == added_kind::stiffness ? entry.KADD
                                    : kind == added_kind::damping ? entry.CADD
                                                                  : entry.MADD;
        // The body's matrix of this kind; the bodies keep no added mass of this kind, so
        // the mass stays in the link's record.
        std::optional<MatX>* theirs = nullptr;
        if (kind == added_kind::stiffness) {
            body::BODY_ALLOCATE_ADDITIONAL_STIFFNESS(b);
            theirs = &b.KADD;
        } else if (kind == added_kind::damping) {
            body::BODY_ALLOCATE_ADDITIONAL_DAMPING(b);
            theirs = &b.CADD;
        }
        if (mine) {
            // A second call takes out what the first one added.
            if (theirs) {
                if (symmetric)
                    **theirs -= 0.5 * (*mine + mine->transpose());
                else
                    **theirs -= *mine;
            }
            mine->setZero();
        } else {
            mine = MatX::Zero(n, n);
        }
        MatX& K = *mine;

        VecX& state = kind == added_kind::stiffness ? b.QALL
                      : kind == added_kind::damping ? b.QALLDOT
                                                    : b.QALLDOT2;
        const VecX qext0 = b.QEXTALL;
        evaluate(link, getload);
        const VecX qextini = b.QEXTALL;
        const Vec4 euler0 = b.EULER;
        b.WRKNDOF = state;

        for (int k = 0; k < n; ++k) {
            b.QEXTALL = qext0;
            state = b.WRKNDOF;
            if (kind == added_kind::stiffness && k >= 3 && k < 6) {
                Vec4 d(1.0, 0.0, 0.0, 0.0);
                d(k - 2) = 5.0e-9;
                b.EULER = core::SUMROTREL(euler0, d);
                b.AMAT = core::CAMAT(b.EULER);
            } else {
                state(k) += h;
            }
            evaluate(link, getload);
            K.col(k) = -(b.QEXTALL - qextini) / h;
            b.AMAT = core::CAMAT(euler0);
        }

        if (theirs) {
            if (symmetric)
                **theirs += 0.5 * (K + K.transpose());
            else
                **theirs += K;
        }
        state = b.WRKNDOF;
        b.EULER = euler0;
        b.QEXTALL = qext0;
    }
}

}  // namespace

void NUMERICAL_UPDATE_ADDED_STIFFNESS(genlink_type& link, getload_fn getload) {
    numerical_update(link, getload, added_kind::stiffness);
}

void NUMERICAL_UPDATE_ADDED_DAMPING(genlink_type& link, getload_fn getload) {
    numerical_update(link, getload, added_kind::damping);
}

void NUMERICAL_UPDATE_ADDED_MASS(genlink_type& link, getload_fn getload) {
    numerical_update(link, getload, added_kind::mass);
}

}  // namespace ardvane::loadlink
