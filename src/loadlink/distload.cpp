#include "loadlink/distload.hpp"

#include <cmath>
#include <vector>

#include "body/body.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "numlib/gauss_rules.hpp"
#include "numlib/linear_solvers.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::loadlink {

void DISTLOADFUNCTION_CREATE(distload_function_type& f) {
    f.FZ = VecX::Ones(f.NSAMPLE);
    f.C = MatX::Zero(f.NDIM, f.NSAMPLE);
    f.ZA = VecX::Zero(f.NSAMPLE);
    f.FCM = MatX::Zero(f.NSAMPLE, f.NSAMPLE);
    f.FCM_READY = false;
}

void DISTLOADFUNCTION_CALCFZ(distload_function_type& f, double z) {
    if (f.FTYPE != 1) return;
    f.FZ(0) = 1.0;
    for (int k = 1; k < f.NSAMPLE; ++k) f.FZ(k) = f.FZ(k - 1) * z;
}

void DISTLOADFUNCTION_GET(const distload_function_type& f, double /*z*/,
                          const Eigen::Ref<const VecX>& x, Eigen::Ref<VecX> y) {
    y.noalias() = f.C * x;
}

void DISTLOADFUNCTION_UPDATE(distload_function_type& f, const Eigen::Ref<const MatX>& pcm) {
    const int n = f.NSAMPLE;
    if (!f.FCM_READY) {
        // Collocation matrix A(k, j) = ZA(j)^(k-1); FCM := A^-1, column by column.
        MatX A(n, n);
        for (int j = 0; j < n; ++j) {
            DISTLOADFUNCTION_CALCFZ(f, f.ZA(j));
            A.col(j) = f.FZ;
        }
        std::vector<int> ipvt(n);
        numlib::NUMLIB_LU_FACTOR(n, A.data(), n, A.data(), n, ipvt.data());
        bool ok = numlib::numlib_status() == 0;
        VecX e = VecX::Zero(n);
        VecX x(n);
        for (int i = 0; ok && i < n; ++i) {
            e.setZero();
            e(i) = 1.0;
            numlib::NUMLIB_LU_SOLVE(n, A.data(), n, ipvt.data(), e.data(), 1, x.data());
            ok = numlib::numlib_status() == 0 && x.allFinite();
            f.FCM.col(i) = x;
        }
        if (!ok)
            throw StopRun{1, core::cat("*** ERROR *** Distributed load function cannot be fitted:"
                                       " its sample points coincide (",
                                       f.ZA.transpose(), ")")};
        f.FCM_READY = true;
    }
    if (n == 2 && f.NDIM == 6 && pcm.rows() == 6 && pcm.cols() == 2) {
        // The usual linear function as a fixed-size product (the same sums).
        Eigen::Map<Eigen::Matrix<double, 6, 2>>(f.C.data()).noalias() =
            Eigen::Map<const Eigen::Matrix<double, 6, 2>, 0, Eigen::OuterStride<>>(pcm.data(), Eigen::OuterStride<>(pcm.outerStride())) *
            Eigen::Map<const Eigen::Matrix2d>(f.FCM.data());
        return;
    }
    f.C.noalias() = pcm * f.FCM;
}

void DISTLOADLINK_INITIALISE(distload_link_type& l) {
    distload_function_type& f = *l.F;
    l.NGAUSS = (f.DEGREE + 3) / 2 + 1;
    const int ng = l.NGAUSS;
    l.ZE.setZero(ng);
    l.ZL.setZero(ng);
    l.WI.setZero(ng);
    l.FZI.setZero(f.NSAMPLE, ng);
    l.NZI.assign(ng, beam::Mat6x12::Zero());
    numlib::NUMLIB_GAUSS_RULE(ng, numlib::GAUSS_LEGENDRE, 0.0, 0.0, 0, nullptr, l.ZE.data(),
                              l.WI.data());
    const double a = l.ZE_START, b = l.ZE_END;
    for (int i = 0; i < ng; ++i) {
        l.ZE(i) = ((b + a) + (b - a) * l.ZE(i)) * 0.5;
        l.ZL(i) = l.ZSCALE * l.ZE(i) + l.ZSHIFT;
    }
    for (int i = 0; i < ng; ++i) {
        beam::element_shape_function(l.ZE(i), *l.E, l.NZI[i]);
        DISTLOADFUNCTION_CALCFZ(f, l.ZL(i));
        l.FZI.col(i) = f.FZ;
    }
    l.NFZ.assign(f.NSAMPLE, Eigen::Matrix<double, 12, 6>::Zero());
    l.NUFZ.assign(f.NSAMPLE, Eigen::Matrix<double, 3, 12>::Zero());
    l.WFZ.setZero(f.NSAMPLE);
    l.ZFZ.setZero(f.NSAMPLE);
    for (int k = 0; k < f.NSAMPLE; ++k)
        for (int i = 0; i < ng; ++i) {
            const double w = l.WI(i) * l.FZI(k, i);
            l.NFZ[k] += w * l.NZI[i].transpose();
            l.NUFZ[k] += w * l.NZI[i].topRows<3>();
            l.WFZ(k) += w;
            l.ZFZ(k) += w * l.ZE(i);
        }
}

namespace {

// The stretch's load for a function of `N` terms (0: any count, f.NSAMPLE). The usual linear
// function (two terms) gets its own instance: its loops unroll, the sums stay the same.
template <int N>
void distload_apply(distload_link_type& l) {
    body::body_type& b = *l.B;
    beam::beam_element_type& e = *l.E;
    const distload_function_type& f = *l.F;
    const int nterm = N > 0 ? N : f.NSAMPLE;
    const Mat3& A = b.AMAT;
    const Mat3& T = e.AXES;
    const double J = (l.ZE_END - l.ZE_START) * 0.5;

    // Element coordinates in element axes.
    Vec12 q;
    q.segment<3>(0) = T.transpose() * Eigen::Map<const Vec3>(e.DOF1);
    q.segment<3>(3) = T.transpose() * Eigen::Map<const Vec3>(e.DOF1 + 3);
    q.segment<3>(6) = T.transpose() * Eigen::Map<const Vec3>(e.DOF2);
    q.segment<3>(9) = T.transpose() * Eigen::Map<const Vec3>(e.DOF2 + 3);

    // Frame force, and the moment about the frame origin of the load at the deflected
    // element: the load is linear in the function's coefficients, the place linear in the
    // element coordinates, so the quadrature reduces to one term per coefficient column.
    Vec3 fsum = Vec3::Zero();
    Vec3 msum = Vec3::Zero();
    for (int k = 0; k < nterm; ++k) {
        const Vec3 fk = f.C.col(k).head<3>();
        const Vec3 mk = f.C.col(k).tail<3>();
        const double wk = l.WFZ(k);
        const Vec3 u = T * (l.NUFZ[k] * q);
        const Vec3 p = wk * e.POS1 + u + (l.ZFZ(k) / e.LENGTH) * e.CHORD;
        fsum += wk * fk;
        msum += wk * mk + (A * p).cross(fk);
    }
    b.QEXTALL.segment<3>(0) += J * fsum;
    b.QEXTALL.segment<3>(3) += J * (A.transpose() * msum);

    // Consistent nodal loads, element axes: term by term of the load function.
    const Mat3 TtAt = T.transpose() * A.transpose();  // global to element axes
    Vec12 Qe = Vec12::Zero();
    for (int k = 0; k < nterm; ++k) {
        Vec6 ck;
        ck.head<3>() = TtAt * f.C.col(k).head<3>();
        ck.tail<3>() = TtAt * f.C.col(k).tail<3>();
        Qe.noalias() += l.NFZ[k] * ck;
    }

    Vec12 g;
    g.segment<3>(0) = J * (T * Qe.segment<3>(0));
    g.segment<3>(3) = J * (T * Qe.segment<3>(3));
    g.segment<3>(6) = J * (T * Qe.segment<3>(6));
    g.segment<3>(9) = J * (T * Qe.segment<3>(9));
    Eigen::Map<Vec6>(e.QEXT1) += g.head<6>();
    Eigen::Map<Vec6>(e.QEXT2) += g.tail<6>();
    e.ELOAD += g;
}

}  // namespace

void DISTLOAD_UPDATE(distload_link_type& l) {
    if (!l.B || !l.E || !l.F) return;
    const distload_function_type& f = *l.F;
    // A stretch not yet initialised has no quadrature: it carries no load.
    if (static_cast<int>(l.NFZ.size()) != f.NSAMPLE || f.C.cols() != f.NSAMPLE || f.C.rows() < 6) return;
    if (f.NSAMPLE == 2) distload_apply<2>(l);
    else distload_apply<0>(l);
}

}  // namespace ardvane::loadlink
