// Elastic bodies: creation, frame transformations, update (element stiffness, damping, inertia,
// effective matrix), residual, condensed solve, predictor, rigid mass, loads, state queries and
// added matrices.
#include "body/body.hpp"
#include "body/body_text.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

#include "beam/timoshenko.hpp"
#include "body/newmark.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "numlib/linear_solvers.hpp"
#include "numlib/eigen_solvers.hpp"
#include "numlib/numlib_state.hpp"
#include "numlib/small_kernels.hpp"

namespace ardvane::body {

namespace {

using Map6 = Eigen::Map<Vec6>;
using CMap6 = Eigen::Map<const Vec6>;

// Work storage of the update, sized once (the update is not re-entrant).
struct UpdateWork {
    Mat12 K;      // element stiffness, element axes
    Mat12 W;      // product buffer
    Mat12 Mt;     // element mass, element axes
    Mat12 C;      // element damping, element axes
    Vec12 q1;     // element 1: (0, Q(1:6))
    Vec12 qdot1;  // element 1: (0, QDOT(1:6))
};
UpdateWork& work() {
    static UpdateWork w;
    return w;
}

const newmark_type& NM() { return newmark_state().NEWMARK; }

// B X B^T for B = diag(AXES, AXES, AXES, AXES), formed block by block.
void rotate_to_body(const Mat3& axes, const Mat12& X, Mat12& out) {
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            out.block<3, 3>(3 * a, 3 * b).noalias() =
                axes * (X.block<3, 3>(3 * a, 3 * b) * axes.transpose());
}
// B^T X B.
void rotate_to_element(const Mat3& axes, const Mat12& X, Mat12& out) {
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            out.block<3, 3>(3 * a, 3 * b).noalias() =
                axes.transpose() * (X.block<3, 3>(3 * a, 3 * b) * axes);
}

// 0-based row in Q of element coordinate r (0..11) of element e (1-based); -1 for node 1.
inline int elastic_row(int e, int r) { return 6 * (e - 2) + r; }

// Sign pattern of the real parts of the eigenvalues of A. Real parts within a relative
// 1e-10 of the largest one count as zero, which goes with the positive ones, so that the
// rounding of a semi-definite matrix's zero eigenvalues does not decide its definiteness.
struct EigenSigns {
    bool mixed = false;     // real parts on both sides of zero
    bool negative = false;  // all real parts below zero
};
EigenSigns eigen_signs(const MatX& A) {
    EigenSigns s;
    const int n = static_cast<int>(A.rows());
    if (n < 1) return s;
    // Real parts of the eigenvalues: by the symmetric solver where A is exactly symmetric
    // (the assembled body matrices), else from the real Schur form.
    std::vector<double> re(n);
    if (A == A.transpose()) {
        numlib::NUMLIB_EIGENVALUES_SYMMETRIC(n, A.data(), n, re.data());
    } else {
        std::vector<std::complex<double>> ev(n);
        numlib::NUMLIB_EIGENVALUES_SCHUR(n, A.data(), n, ev.data());  // values only
        for (int i = 0; i < n; ++i) re[i] = ev[i].real();
    }
    if (numlib::numlib_status() != 0)
        throw StopRun{1, core::cat("*** ERROR *** Eigenvalues of a body matrix could not be "
                                   "computed, status ", numlib::numlib_status())};
    double scale = 0.0;
    for (const double v : re) scale = std::max(scale, std::abs(v));
    const double tol = 1e-10 * scale;
    int npos = 0, nneg = 0;
    for (const double v : re) (v < -tol ? nneg : npos)++;
    s.mixed = npos > 0 && nneg > 0;
    s.negative = nneg == n;
    return s;
}

}  // namespace

BodyState& body_state() {
    static BodyState s;
    return s;
}
void reset_body_state() { body_state() = BodyState{}; }

// ---- Creation ------------------------------------------------------------------------------

void BODY_INITIALISE(body_type& b) {
    auto& st = body_state();
    b.NUMBER = ++st.body_counter;
    if (b.NELEM < 0 || static_cast<int>(b.ELEM.size()) != b.NELEM)
        throw StopRun{1, core::cat("*** ERROR *** Body ", b.NAME, " has ", b.ELEM.size(),
                                   " elements where ", b.NELEM, " were announced")};
    b.NR = b.NPOS + b.NROT;
    b.NQ = 6 * b.NELEM;
    b.NDOF = b.NR + b.NQ;
    const int nr = b.NR, nq = b.NQ, n = b.NDOF;

    b.KQQ.setZero(nq, nq);
    b.CQQ.setZero(nq, nq);
    b.MRR.setZero(nr, nr);
    b.MQR.setZero(nq, nr);
    b.MQQ.setZero(nq, nq);
    b.QVALL.setZero(n);
    b.QEXTALL.setZero(n);
    b.KEFFRR.setZero(nr, nr);
    b.KEFFQR.setZero(nq, nr);
    b.KEFFRQ.setZero(nr, nq);
    b.KEFFQQ.setZero(nq, nq);
    b.FACKEFFQQ.setZero(nq, nq);
    b.IPVT.assign(nq, 0);
    b.WORKQR.setZero(nq, nr);
    b.WORKRR.setZero(nr, nr);
    b.WORKRN.setZero(nr, b.NWORKCOL);
    b.WORKQN.setZero(nq, b.NWORKCOL);
    b.IPVTR.assign(nr, 0);
    b.WRKNDOF.setZero(n);
    b.WRKNDOFNDOF.setZero(n, n);
    b.QALL.setZero(n);
    b.QALLDOT.setZero(n);
    b.QALLDOT2.setZero(n);
    b.TDOTOLD.setZero();
    b.PREDQ.setZero(n);
    b.PREDQDOT.setZero(n);
    b.QRES.setZero(n);
    b.GRES.setZero(n);
    b.TOTRES.setZero(n);
    b.INC.setZero(n);
    b.KADD.reset();
    b.CADD.reset();
    b.MHYD.reset();
    b.MHYDC.reset();
    b.EULER = Vec4(1, 0, 0, 0);
    b.EULERDOT.setZero();
    b.EULERDOT2.setZero();
    b.EULEROLD = b.EULER;
    b.PREDEULER = b.EULER;
    b.PREDEULERDOT.setZero();
    b.EULERSTEP = b.EULER;
    b.AMAT = core::CAMAT(b.EULER);
    b.AMATSTEP = b.AMAT;

    // Node views: element e's second node is Q(6e-5 : 6e) (1-based); its first node is the
    // previous element's second, or for element 1 the frame origin, which has no elastic
    // coordinates (zeros to read, a sink for loads).
    double* dof = st.zero_node.data();
    double* dofdot = st.zero_node.data();
    double* dofdot2 = st.zero_node.data();
    double* qext = st.discard_node.data();
    for (int e = 1; e <= b.NELEM; ++e) {
        auto& el = b.ELEM[e - 1];
        beam::MBE_TIMOSHENKO_INITIALISE(el, b.NROT, b.AMAT, b.NAME, e);
        if (beam::is_fpm(el.SECTION))
            beam::NBE_NITIALISE(el.SECTION, el.LENGTH, el.FPM,
                                core::cat("element ", e, " of body ", b.NAME));
        beam::CREATEINERTIASHAPEINTEGRALS(el);
        const int off = nr + 6 * (e - 1);
        el.DOF1 = dof;
        el.DOFDOT1 = dofdot;
        el.DOFDOT21 = dofdot2;
        el.QEXT1 = qext;
        el.DOF2 = dof = b.QALL.data() + off;
        el.DOFDOT2 = dofdot = b.QALLDOT.data() + off;
        el.DOFDOT22 = dofdot2 = b.QALLDOT2.data() + off;
        el.QEXT2 = qext = b.QEXTALL.data() + off;
        el.INDEX_IN_BODY = e;
    }
    b.BANDWIDTH = std::min(nq, 12);
}

void INC_BODY_CONC_MASS_ARRAY(std::vector<body_conc_mass_type>& CONC_MASS, int& N) {
    if (N < 1) {
        N = 1;
        CONC_MASS.assign(1, body_conc_mass_type{});
        return;
    }
    CONC_MASS.resize(N);
    CONC_MASS.emplace_back();
    N = static_cast<int>(CONC_MASS.size());
}

// ---- Frame transformations -----------------------------------------------------------------

namespace {

// A turn by the rotation vector r: its angle phi = |r| and the cosine and sine of phi/2.
struct Turn {
    Vec3 r = Vec3::Zero();
    double phi = 0.0, ch = 1.0, sh = 0.0;
};
Turn make_turn(const Vec3& r) {
    Turn t;
    t.r = r;
    t.phi = r.norm();
    if (t.phi > 0.0) {
        t.ch = std::cos(0.5 * t.phi);
        t.sh = std::sin(0.5 * t.phi);
    }
    return t;
}

// Path of the origin over a step of constant body-axes velocity v and angular velocity w:
// R1 - R0 = A0 J(r) (dt v) with r = dt w and J(r) = int_0^1 exp(s S(r)) ds, so
// J(r) v = v + c1 r x v + c2 r x (r x v).
Vec3 screw_times(const Turn& t, const Vec3& v) {
    const double phi = t.phi;
    double c1, c2;  // (1 - cos phi)/phi^2, (phi - sin phi)/phi^3
    if (phi < 1e-4) {
        const double p2 = phi * phi;
        c1 = 0.5 - p2 / 24.0;
        c2 = 1.0 / 6.0 - p2 / 120.0;
    } else {
        // 1 - cos phi = 2 sin^2(phi/2), sin phi = 2 sin(phi/2) cos(phi/2).
        c1 = 2.0 * t.sh * t.sh / (phi * phi);
        c2 = (phi - 2.0 * t.sh * t.ch) / (phi * phi * phi);
    }
    const Vec3 rv = t.r.cross(v);
    return v + c1 * rv + c2 * t.r.cross(rv);
}

// Omega(w) e of the Euler parameters' kinematic relation e' = 1/2 Omega(w) e, w the angular
// velocity in body axes (scalar part first).
Vec4 omega_times(const Vec3& w, const Vec4& e) {
    return Vec4(-w(0) * e(1) - w(1) * e(2) - w(2) * e(3),
                w(0) * e(0) + w(2) * e(2) - w(1) * e(3),
                w(1) * e(0) - w(2) * e(1) + w(0) * e(3),
                w(2) * e(0) + w(1) * e(1) - w(0) * e(2));
}

Mat4 omega_matrix(const Vec3& w) {
    Mat4 Om;
    Om << 0, -w(0), -w(1), -w(2),
          w(0), 0, w(2), -w(1),
          w(1), -w(2), 0, w(0),
          w(2), w(1), -w(0), 0;
    return Om;
}

// Rotation vector of the turn from the orientation e0 to e1, in the axes of e0.
Vec3 rotation_between(const Vec4& e0, const Vec4& e1) {
    Vec4 q = core::SUMROTREL(Vec4(e0(0), -e0(1), -e0(2), -e0(3)), e1);
    if (q(0) < 0.0) q = -q;
    const double s = q.tail<3>().norm();
    if (s == 0.0) return Vec3::Zero();
    return (2.0 * std::atan2(s, q(0)) / s) * q.tail<3>();
}

// Rates of the frame origin from its position, once the orientation of the iterate is known.
// The Newmark relations act on the origin's departure d from the path it would take if it
// kept its start velocity VSTEP in the frame's axes while the frame makes the step's turn
// (for a steady turn: a steady screw motion, R - RSTEP = A0 J(r) dt VSTEP with r the turn's
// rotation vector). d and its rate are zero at the start of the step, its acceleration there
// is DACC. A rigid motion of constant body-axes velocities, a steady rotation about any fixed
// axis among them, is then followed exactly: the numerical damping of the scheme does not act
// on the circle of an origin off the axis (in plain global terms it would, and the circle
// would need a driving force in step with its velocity: a torque on a rotor in proportion to
// the time step). Without rotation these are the plain global relations.
void frame_origin_rates(body_type& b, const Turn& r) {
    const auto& nm = NM();
    const Vec3 w = b.TDOT();
    const Vec3 d = Vec3(b.R()) - b.RSTEP - b.AMATSTEP * screw_times(r, nm.deltat * b.VSTEP);
    const Vec3 dd2 = nm.acc_factor * (d - nm.pred_pos_factor * b.DACC);
    const Vec3 dd1 = nm.pred_vel_factor * b.DACC + nm.vel_factor * dd2;
    b.RDOT() = b.AMAT * b.VSTEP + dd1;
    b.RDOT2() = b.AMAT * w.cross(b.VSTEP) + dd2;
}

// Rotation vector of the step's turn, dT + dt^2/12 w0 x w1 (second term of the Magnus series
// of R' = R skew(w) for w linear over the step).
Vec3 step_rotation(const Vec3& dT, const Vec3& w0, const Vec3& w1, double dt) {
    return dT + (dt * dt / 12.0) * w0.cross(w1);
}

// Euler parameters of the turn.
Vec4 turn_parameters(const Turn& t) {
    Vec4 e(1.0, 0.0, 0.0, 0.0);
    if (t.phi > 0.0) e << t.ch, (t.sh / t.phi) * t.r;
    return e;
}

}  // namespace

Vec4 step_turn(const Vec3& dT, const Vec3& w0, const Vec3& w1, double dt) {
    return turn_parameters(make_turn(step_rotation(dT, w0, w1, dt)));
}

void BODY_NEWMARK_RATES(body_type& b) {
    const auto& nm = NM();
    b.QALLDOT2 = nm.acc_factor * (b.QALL - b.PREDQ);
    b.QALLDOT = b.PREDQDOT + nm.vel_factor * b.QALLDOT2;
    // The frame origin's rates follow in the body update, from the orientation of the iterate.
    b.RATES_FRESH = b.IN_STEP;
}

void BODY_CORRECT_RATES(body_type& b, const double* dqdot, const double* dqdot2) {
    const Vec3 w0 = b.TDOT();
    const Vec4 edot0 = b.EULERDOT;
    Vec3 dwdot = Vec3::Zero();
    if (dqdot) b.QALLDOT += Eigen::Map<const VecX>(dqdot, b.NDOF);
    if (dqdot2) {
        b.QALLDOT2 += Eigen::Map<const VecX>(dqdot2, b.NDOF);
        dwdot = Eigen::Map<const Vec3>(dqdot2 + 3);
    }
    // e' = 1/2 Omega(w) e, e'' = 1/2 Omega(w') e + 1/2 Omega(w) e': the changes of both.
    const Vec3 w = b.TDOT();
    b.EULERDOT += 0.5 * omega_times(w - w0, b.EULER);
    b.EULERDOT2 += 0.5 * (omega_times(dwdot, b.EULER) + omega_times(w, b.EULERDOT) -
                          omega_times(w0, edot0));
}

void BODY_TRANSFORMATIONS_T(body_type& b, bool update_euler) {
    Turn turn;  // the step's turn (body axes at its start)
    bool turn_known = false;
    if (update_euler && b.IN_STEP && b.TURN_BY_ROTATION) {
        // The step's turn: the increment of the rotation coordinates, whose rates are the
        // angular velocity in body axes, with the second-order term of a turning axis,
        // r = (T - T0) + dt^2/12 w0 x w (exact for a steady rotation about any axis). The
        // orientation then follows the angular velocity as the Newmark relations integrate
        // it, which is what the joints' velocity level, written with that angular velocity,
        // needs (see SOLVER_PROJECT_RATES).
        const Vec3 w = b.TDOT();
        turn = make_turn(step_rotation(Vec3(b.T()) - b.TSTEP, b.WSTEP, w, NM().deltat));
        turn_known = true;
        // The turn's axis into global axes (AMATSTEP = CAMAT(EULERSTEP)), then composed.
        Vec4 tg = turn_parameters(turn);
        tg.tail<3>() = b.AMATSTEP * Vec3(tg.tail<3>());
        b.EULER = core::SUMROT(b.EULERSTEP, tg);
        b.EULER /= b.EULER.norm();
        b.EULERDOT = 0.5 * omega_times(w, b.EULER);
        b.EULERDOT2 = 0.5 * (omega_times(b.TDOT2(), b.EULER) + omega_times(w, b.EULERDOT));
    } else if (update_euler) {
        const auto& nm = NM();
        const double c = nm.damp_factor;
        // e_dot = 1/2 Omega(w) e, with w the angular velocity in body axes.
        const Mat4 Om = omega_matrix(b.TDOT());
        // Newmark: e_dot = PREDEULERDOT + c (e - PREDEULER), solved together with the
        // kinematic relation, implicitly in e.
        const Mat4 S = c * Mat4::Identity() - 0.5 * Om;
        const Vec4 rhs = c * b.PREDEULER - b.PREDEULERDOT;
        numlib::NUMLIB_SOLVE_IPATH(4, S.data(), 4, rhs.data(), 1, b.EULER.data());
        if (numlib::numlib_status() != 0)
            throw StopRun{1, "*** ERROR *** Euler parameters could not be updated in body: " +
                                 b.NAME};
        b.EULER /= b.EULER.norm();
        b.EULERDOT2 = nm.acc_factor * (b.EULER - b.PREDEULER);
        b.EULERDOT = b.PREDEULERDOT + nm.vel_factor * b.EULERDOT2;
    } else {
        // Orientation written from outside (placement, start-up, perturbations): no step of
        // the time loop is under way.
        b.IN_STEP = false;
        b.RATES_FRESH = false;
    }
    b.AMAT = core::CAMAT(b.EULER);
    if (update_euler && b.RATES_FRESH) {
        b.RATES_FRESH = false;
        frame_origin_rates(b, turn_known ? turn : make_turn(rotation_between(b.EULERSTEP, b.EULER)));
    }
}

// ---- Concentrated masses -------------------------------------------------------------------

void BODY_UPDATE_CONCENTRATED_MASS(body_type& b) {
    for (auto& cm : b.CONC_MASS) {
        const double m = cm.MASS;
        if (!cm.PREPARED) {
            if (cm.NODE < 1 || cm.NODE > b.NELEM + 1)
                throw StopRun{1, core::cat("*** ERROR *** Concentrated mass on node ", cm.NODE,
                                           " outside the nodes 1 to ", b.NELEM + 1,
                                           " of body ", b.NAME)};
            cm.INERTIA0 = cm.INERTIA;
            cm.OFFSET0 = cm.OFFSET;
            cm.PREPARED = true;
            if (b.NELEM == 0)
                cm.NODE_POS.setZero();
            else if (cm.NODE == b.NELEM + 1)
                cm.NODE_POS = b.ELEM[b.NELEM - 1].POS1 + b.ELEM[b.NELEM - 1].CHORD;
            else
                cm.NODE_POS = b.ELEM[cm.NODE - 1].POS1;
            cm.IQPOS = 6 * cm.NODE - 5;
            cm.IQROT = 6 * cm.NODE - 2;
            cm.POS0 = cm.NODE_POS + cm.OFFSET0;
            cm.SKEW_OFFSET = core::ASYM(cm.OFFSET0);
            cm.CMRR = m * Mat3::Identity();
            const Mat3& J = cm.INERTIA0;
            cm.CMQQ.block<3, 3>(0, 0) = m * Mat3::Identity();
            cm.CMQQ.block<3, 3>(0, 3) = -m * cm.SKEW_OFFSET;
            cm.CMQQ.block<3, 3>(3, 0) = m * cm.SKEW_OFFSET;
            cm.CMQQ.block<3, 3>(3, 3) = J - m * cm.SKEW_OFFSET * cm.SKEW_OFFSET;
        }
        const Mat3& J0 = cm.INERTIA0;
        const Mat3& A = b.AMAT;
        cm.POS = cm.POS0;
        Vec3 th = Vec3::Zero(), thdot = Vec3::Zero();
        if (cm.NODE >= 2) {
            const Vec3 u = b.QALL.segment<3>(cm.IQPOS - 1);
            th = b.QALL.segment<3>(cm.IQROT - 1);
            thdot = b.QALLDOT.segment<3>(cm.IQROT - 1);
            cm.POS += u + th.cross(cm.OFFSET0);
        }
        // The mass turns with its node: its inertia tensor in body axes is R J0 R^T with
        // R = I + S(theta), to first order J0 + S(theta) J0 - J0 S(theta).
        const Mat3 St = core::ASYM(th);
        cm.INERTIA_TURNED.noalias() = St * J0;
        cm.INERTIA_TURNED -= J0 * St;
        cm.INERTIA_TURNED += J0;
        const Mat3& J = cm.INERTIA_TURNED;
        cm.SKEW_POS = core::ASYM(cm.POS);
        cm.CMRT.noalias() = -m * A * cm.SKEW_POS;
        cm.CMTT.noalias() = -m * cm.SKEW_POS * cm.SKEW_POS;
        cm.CMTT += J;
        cm.CMRQ.block<3, 3>(0, 0) = m * A;
        cm.CMRQ.block<3, 3>(0, 3).noalias() = -m * A * cm.SKEW_OFFSET;
        cm.CMTQ.block<3, 3>(0, 0) = m * cm.SKEW_POS;
        cm.CMTQ.block<3, 3>(0, 3).noalias() = -m * cm.SKEW_POS * cm.SKEW_OFFSET;
        cm.CMTQ.block<3, 3>(0, 3) += J;
        // Centrifugal force m w x (w x p), Coriolis force 2 m w x p' of the node's own motion
        // p' = u' + theta' x d, and the gyroscopic moment, body axes. Without the Coriolis
        // force a mass on a deflecting node of a spinning body gains or loses energy and its
        // whirl does not split into the forward and backward frequencies.
        const Vec3 w = b.TDOT();
        const Mat3 W = core::ASYM(w);
        cm.PDOT.setZero();
        if (cm.NODE >= 2) cm.PDOT = b.QALLDOT.segment<3>(cm.IQPOS - 1) + thdot.cross(cm.OFFSET0);
        const Vec3 a = m * (W * (W * cm.POS) + 2.0 * w.cross(cm.PDOT));
        // The mass turns at w + theta' (body axes), so the rate of its angular momentum
        // J (w + theta') has, besides the inertia terms, w x J (w + theta') + J' w with
        // J' = S(theta') J0 - J0 S(theta'), to first order in the node's rotation and its rate:
        // the moment a spinning disc needs to be tilted, without which a disc on a bending
        // shaft whirls as if it did not spin.
        const Vec3 J0w = J0 * w;
        const Vec3 g = w.cross(J * w) + w.cross(J0 * thdot) + thdot.cross(J0w) - J0 * thdot.cross(w);
        cm.CQVR = A * a;
        cm.CQVT = cm.POS.cross(a) + g;
        cm.CQVQ.head<3>() = a;
        cm.CQVQ.tail<3>() = cm.OFFSET0.cross(a) + g;
    }
}

// ---- Update --------------------------------------------------------------------------------

bool CHECK_DEF(const MatX& A) { return eigen_signs(A).mixed; }

namespace {

// Every entry of the square matrix A farther than kd from the diagonal is zero.
bool within_band(const MatX& A, int kd) {
    int kl = 0, ku = 0;
    numlib::band_widths(static_cast<int>(A.rows()), A.data(), static_cast<int>(A.rows()), kl, ku);
    return kl <= kd && ku <= kd;
}

void elastic_forward(const body_type& b, int q0, int ncol, double* x, int ldx);
void elastic_back(const body_type& b, int ncol, double* x, int ldx, int row0);

// X := KEFFQQ^-1 X for ncol columns of leading dimension ldx, with the factor the general solve
// finds: the band Cholesky factor of an exactly symmetric block, else the LU factors.
void elastic_general_solve(const body_type& b, int ncol, double* X, int ldx) {
    const int nq = b.NQ, kd = b.BANDWIDTH - 1;
    if (b.BAND_CHOLESKY) {
        elastic_forward(b, 0, ncol, X, ldx);
        elastic_back(b, ncol, X, ldx, 0);
        return;
    }
    if (b.BAND_LU) {
        numlib::band_lu_solve_many(nq, kd, kd, b.BLUFACKEFFQQ.data(), 3 * kd + 1, b.IPVT.data(), ncol, X, ldx);
        return;
    }
    for (int j = 0; j < ncol; ++j) {
        double* x = X + static_cast<long>(j) * ldx;
        numlib::NUMLIB_LU_SOLVE(nq, b.FACKEFFQQ.data(), nq, b.IPVT.data(), x, 1, x);  // in place
    }
}

}  // namespace

void BODY_FACTORISE_ELASTIC_BLOCK(body_type& b) {
    const int nq = b.NQ;
    if (nq == 0) return;  // a body without elements has no elastic block
    int status = 0;
    // The general solve takes the band Cholesky factor too where it solves the same equations:
    // an exactly symmetric block within the band (no unsymmetric added matrix entered it).
    // Should that block not be positive definite, the LU factors stand in.
    const bool general = NM().symmetry != 1;
    bool cholesky = !general || (within_band(b.KEFFQQ, b.BANDWIDTH - 1) && b.KEFFQQ == b.KEFFQQ.transpose());
    if (cholesky) {
        const int bw = b.BANDWIDTH;
        // The upper band (row bw - 1 + i - j of column j): the band storage without rows below.
        b.BFACKEFFQQ.resize(bw, nq);
        numlib::band_lu_pack(nq, 0, bw - 1, b.KEFFQQ.data(), nq, b.BFACKEFFQQ.data(), bw);
        numlib::NUMLIB_BAND_CHOLESKY_FACTOR(nq, b.BFACKEFFQQ.data(), bw, bw - 1,
                                            b.BFACKEFFQQ.data(), bw);
        status = numlib::numlib_status();
        b.NODE_BLOCKS = status == 0 && numlib::node_band_pattern(nq, bw - 1, b.BFACKEFFQQ.data(), bw);
        if (general && status != 0) cholesky = false;
    }
    b.BAND_CHOLESKY = cholesky;
    if (!cholesky) {
        b.NODE_BLOCKS = false;
        // A matrix within the band takes the band LU, whose factors are those of the full LU
        // with partial pivoting at the band's cost; any entry outside the band, the full LU.
        const int kd = b.BANDWIDTH - 1;
        b.BAND_LU = within_band(b.KEFFQQ, kd);
        if (b.BAND_LU) {
            const int ld = 3 * kd + 1;
            b.BLUFACKEFFQQ.resize(ld, nq);
            numlib::band_lu_pack(nq, kd, kd, b.KEFFQQ.data(), nq, b.BLUFACKEFFQQ.data(), ld);
            numlib::NUMLIB_BAND_LU_FACTOR(nq, kd, kd, b.BLUFACKEFFQQ.data(), ld, b.IPVT.data());
        } else {
            numlib::NUMLIB_LU_FACTOR(nq, b.KEFFQQ.data(), nq, b.FACKEFFQQ.data(), nq, b.IPVT.data());
        }
        status = numlib::numlib_status();
    }
    ++b.FACTOR_COUNT;
    if (status != 0)
        throw StopRun{1, core::cat("*** ERROR *** Effective matrix of the elastic coordinates "
                                   "is singular or not positive definite (status ", status,
                                   ") in body: ", b.NAME)};
}

namespace {

// Element stiffness, damping and mass of the body, the elastic effective block and its factor,
// once in the life of a body.
void first_update(body_type& b) {
    const auto& nm = NM();
    auto& wk = work();
    if (b.MHYD) *b.MHYD = *b.MHYDC;
    b.MHYD_SYMMETRIC = b.MHYD && *b.MHYDC == b.MHYDC->transpose();
    b.KQQ.setZero();
    b.CQQ.setZero();
    b.MQQ.setZero();
    for (int e = 1; e <= b.NELEM; ++e) {
        auto& el = b.ELEM[e - 1];
        if (e == 1)
            beam::CALCMASSMATRICES(el, wk.q1, wk.qdot1);
        else
            beam::CALCMASSMATRICES(el, b.QALL.segment<12>(b.NR + 6 * (e - 2)),
                                   b.QALLDOT.segment<12>(b.NR + 6 * (e - 2)));
        if (beam::is_fpm(el.SECTION)) {
            beam::FPM_TIMOSHENKO_CREATE(el.FPM);
            wk.K = el.FPM.KFPM;
        } else {
            beam::ELSTIF_SYM(el.SECTION, el.LENGTH, wk.K);
        }
        rotate_to_body(el.AXES, wk.K, el.KBODY);
        rotate_to_element(el.AXES, el.MQQ_E, wk.Mt);
        const Vec6 c = beam::damping_coefficients(el.SECTION);
        const std::string& code = b.DAMPING_CODE;
        if (code == "ray")
            beam::ELDAMP_SYM(c, wk.Mt, wk.K, wk.C);
        else if (code == "pos")
            beam::MHH_DAMP(wk.Mt, wk.K, c, wk.C, el.SECTION, el.LENGTH);
        else if (code == "ani")
            beam::CPAV_DAMP(wk.Mt, wk.K, c, wk.C, el.SECTION, el.LENGTH);
        else if (code == "stf")
            beam::STIFFDAMP(wk.K, c, wk.C);  // element axes; turned into body axes below
        else
            wk.C.setZero();
        rotate_to_body(el.AXES, wk.C, el.CBODY);
        // Upper triangle of the element matrices, mirrored; node 1 of element 1 dropped.
        for (int r = 0; r < 12; ++r) {
            const int i = elastic_row(e, r);
            if (i < 0) continue;
            for (int cc = r; cc < 12; ++cc) {
                const int j = elastic_row(e, cc);
                b.KQQ(i, j) += el.KBODY(r, cc);
                b.KQQ(j, i) = b.KQQ(i, j);
                b.CQQ(i, j) += el.CBODY(r, cc);
                b.CQQ(j, i) = b.CQQ(i, j);
                b.MQQ(i, j) += el.MQQ_E(r, cc);
                b.MQQ(j, i) = b.MQQ(i, j);
            }
        }
    }
    for (const auto& cm : b.CONC_MASS)
        if (cm.NODE >= 2) b.MQQ.block<6, 6>(6 * (cm.NODE - 2), 6 * (cm.NODE - 2)) += cm.CMQQ;

    const double c_mass = nm.bdynamic * nm.acc_factor;
    const double c_damp = nm.bdynamic * nm.damp_factor;
    b.KEFFQQ = b.KQQ + c_mass * b.MQQ + c_damp * b.CQQ;
    if (b.KADD) b.KEFFQQ += b.KADDQQ();
    if (b.CADD) b.KEFFQQ += c_damp * b.CADDQQ();
    if (b.MHYD) b.KEFFQQ += c_mass * b.MHYDQQ();
    if (b.NQ == 0) return;  // a body without elements has no elastic block
    // Mass and stiffness must be positive (semi-)definite, damping of one sign. Checked before
    // the factorisation, so that a spoilt matrix is named rather than a failed factor.
    struct Check {
        const MatX* A;
        const char* text;
        bool refuse_negative;
    };
    const Check checks[] = {
        {&b.MQQ, "*** ERROR *** MATRIX IS NOT DEFINITE: MASS MATRIX IN BODY: ", true},
        {&b.CQQ, "*** ERROR *** MATRIX IS NOT DEFINITE: DAMPING MATRIX IN BODY: ", false},
        {&b.KQQ, "*** ERROR *** MATRIX IS NOT DEFINITE: STIFNESS MATRIX IN BODY: ", true},
    };
    for (const auto& ck : checks) {
        const EigenSigns s = eigen_signs(*ck.A);
        if (s.mixed || (ck.refuse_negative && s.negative))
            throw StopRun{1, std::string(ck.text) + b.NAME};
    }
    BODY_FACTORISE_ELASTIC_BLOCK(b);
}

// Reference and coupling mass, quadratic-velocity forces, weight and the orientation-dependent
// partitions of the hydrodynamic added mass, for the current configuration.
void inertia_phase(body_type& b, bool update_inertia) {
    auto& wk = work();
    constexpr int NPOS = 3;
    // The frame blocks are summed over the elements in fixed-size storage first (MRR and
    // QVALL are zero on entry, so the sums are the same).
    Mat3 mrt = Mat3::Zero(), mtt = Mat3::Zero();
    Vec3 mass = Vec3::Zero(), qvr = Vec3::Zero(), qvt = Vec3::Zero();
    for (int e = 1; e <= b.NELEM; ++e) {
        auto& el = b.ELEM[e - 1];
        if (update_inertia) {
            if (e == 1)
                beam::CALCMASSMATRICES(el, wk.q1, wk.qdot1);
            else
                beam::CALCMASSMATRICES(el, b.QALL.segment<12>(b.NR + 6 * (e - 2)),
                                       b.QALLDOT.segment<12>(b.NR + 6 * (e - 2)));
        }
        mrt += el.MRT;
        mass += el.MRR_E.diagonal();
        mtt += el.MTT;
        // Element rows into the elastic rows (node 1 of element 1 is the frame origin).
        if (e == 1) {
            b.MQR.block<6, NPOS>(0, 0) += el.MRQ_E.rightCols<6>().transpose();
            b.MQR.block<6, 3>(0, NPOS) += el.MTQ.rightCols<6>().transpose();
            b.QVALL.segment<6>(b.NR) += el.QVQ_E.tail<6>();
        } else {
            const int p = elastic_row(e, 0);
            b.MQR.block<12, NPOS>(p, 0) += el.MRQ_E.transpose();
            b.MQR.block<12, 3>(p, NPOS) += el.MTQ.transpose();
            b.QVALL.segment<12>(b.NR + p) += el.QVQ_E;
        }
        qvr += el.QVR_E;
        qvt += el.QVT;
        // the element's share of the weight along +z global (see below)
        el.ELOAD += b.GRAVITY * el.MRQ_E.row(2).transpose();
    }
    b.MRR.block<3, 3>(0, 3) += mrt;
    b.MRR.block<3, 3>(3, 0) += mrt.transpose();
    for (int k = 0; k < 3; ++k) b.MRR(k, k) += mass(k);
    b.MRR.block<3, 3>(3, 3) += mtt;
    b.QVALL.segment<3>(0) += qvr;
    b.QVALL.segment<3>(3) += qvt;
    for (const auto& cm : b.CONC_MASS) {
        b.MRR.block<3, 3>(0, 0) += cm.CMRR;
        b.MRR.block<3, 3>(0, 3) += cm.CMRT;
        b.MRR.block<3, 3>(3, 0) += cm.CMRT.transpose();
        b.MRR.block<3, 3>(3, 3) += cm.CMTT;
        if (cm.NODE >= 2) {
            const int p = 6 * (cm.NODE - 2);
            b.MQR.block<6, 3>(p, 0) += cm.CMRQ.transpose();
            b.MQR.block<6, 3>(p, 3) += cm.CMTQ.transpose();
        }
        b.QVALL.segment<3>(0) += cm.CQVR;
        b.QVALL.segment<3>(3) += cm.CQVT;
        if (cm.NODE >= 2) b.QVALL.segment<6>(cm.IQPOS - 1) += cm.CQVQ;
    }
    // Weight along +z global: g times the third row of MRR and the third column of MQR.
    const double g = b.GRAVITY;
    b.QEXTR() += g * b.MRR.row(2).transpose();
    b.QEXTQ() += g * b.MQR.col(2);  // each element's ELOAD took its share in the loop above

    if (b.MHYD) {
        const Mat3& A = b.AMAT;
        const Mat3 AM = A * b.MHYDCRR().block<3, 3>(0, 0);
        // A M A^T with its rounding made symmetric (the mean of each pair of entries).
        const Mat3 AMA = AM * A.transpose();
        b.MHYDRR().block<3, 3>(0, 0) = 0.5 * (AMA + AMA.transpose());
        b.MHYDRR().block<3, 3>(0, 3).noalias() = A * b.MHYDCRR().block<3, 3>(0, 3);
        b.MHYDRR().block<3, 3>(3, 0) = b.MHYDRR().block<3, 3>(0, 3).transpose();
        b.MHYDRQ().topRows<3>().noalias() = A * b.MHYDCRQ().topRows<3>();
        b.MHYDQR() = b.MHYDRQ().transpose();
    }
}

// Rate derivatives of the concentrated masses' Coriolis forces c = 2 m w x p' (p' = u' +
// theta' x d) in the blocks of the effective matrix that the general solve keeps apart: the
// frame and node rows against the angular velocity (dc/dw = -2 m S(p')), times cD. The
// derivatives against the node rates (dc/dp' = 2 m S(w) [I, -S(d)]) are left out: their
// node-node block, the gyroscopic coupling of the node's own coordinates, would enter KEFFQQ,
// which is factorised once, and the frame rows' share without it is no longer a derivative of
// the force but a large one-sided coupling (2 m w cD) of the node rates into the frame's
// turning, which carries little inertia of its own on a slender spinning part: the Newton
// iteration then diverges (a rod spinning about its axis with an offset tip mass, even with
// the exact unsymmetric multiplier solve). The force stays in the residual, as on the
// symmetric solve, so the converged state is the same; the symmetric solve takes the
// frame-node blocks as each other's transpose and leaves out the w-derivatives as well.
void coriolis_blocks(body_type& b, double cD) {
    for (const auto& cm : b.CONC_MASS) {
        if (cm.NODE < 2 || cm.MASS == 0.0) continue;
        const int p = 6 * (cm.NODE - 2);
        const Mat3 dcdw = -2.0 * cm.MASS * core::ASYM(cm.PDOT);
        b.KEFFRR.block<3, 3>(0, 3) += cD * b.AMAT * dcdw;
        b.KEFFRR.block<3, 3>(3, 3) += cD * cm.SKEW_POS * dcdw;
        b.KEFFQR.block<3, 3>(p, 3) += cD * dcdw;
        b.KEFFQR.block<3, 3>(p + 3, 3) += cD * cm.SKEW_OFFSET * dcdw;
    }
}

// A concentrated mass off the frame origin gives the general solve Coriolis rate terms.
bool has_coriolis_blocks(const body_type& b) {
    for (const auto& cm : b.CONC_MASS)
        if (cm.NODE >= 2 && cm.MASS != 0.0) return true;
    return false;
}

// Reference and coupling blocks of the effective matrix.
void coupling_blocks(body_type& b) {
    const auto& nm = NM();
    const double cM = nm.bdynamic * nm.acc_factor;
    for (int j = 0; j < b.NR; ++j)
        for (int i = 0; i <= j; ++i) b.KEFFRR(i, j) = b.KEFFRR(j, i) = cM * b.MRR(i, j);
    // In a general run the blocks stay exactly symmetric (KEFFRQ = KEFFQR^T) unless an added
    // stiffness or damping, an added mass that is not exactly symmetric or a Coriolis rate
    // term joins them; the body then takes the symmetric solve when its elastic block has the
    // band Cholesky factor as well.
    b.SYMMETRIC_SOLVE = nm.symmetry == 1 || (b.BAND_CHOLESKY && !b.KADD && !b.CADD &&
                                             (!b.MHYD || b.MHYD_SYMMETRIC) && !has_coriolis_blocks(b));
    // Only the general solve reads KEFFRQ; the symmetric one takes KEFFQR^T.
    const bool general = !b.SYMMETRIC_SOLVE;
    b.KEFFQR = cM * b.MQR;
    if (general) b.KEFFRQ = b.KEFFQR.transpose();
    auto add = [&](MatX& X, double c) {
        b.KEFFRR += c * X.block(0, 0, b.NR, b.NR);
        b.KEFFQR += c * X.block(b.NR, 0, b.NQ, b.NR);
        if (general) b.KEFFRQ += c * X.block(0, b.NR, b.NR, b.NQ);
    };
    if (b.KADD) add(*b.KADD, 1.0);
    if (b.CADD) add(*b.CADD, nm.bdynamic * nm.damp_factor);
    if (b.MHYD) add(*b.MHYD, nm.bdynamic * nm.acc_factor);
    if (general) coriolis_blocks(b, nm.bdynamic * nm.damp_factor);
    // The translational columns of KEFFQR are c_M C AMAT^T unless an added matrix joins them.
    b.TRANSLATION_FIXED = b.NPOS == 3 && b.NR == 6 && !b.KADD && !b.CADD && !b.MHYD;
}

}  // namespace

void BODY_UPDATE(body_type& b) { BODY_UPDATE_T(b, true, true); }

void BODY_UPDATE_T(body_type& b, bool update_euler, bool update_inertia) {
    b.MRR.setZero();
    b.MQR.setZero();
    b.QVALL.setZero();
    b.CONDENSED = false;
    BODY_TRANSFORMATIONS_T(b, update_euler);
    beam::SETCURRENTCONFIGURATION(b.TDOT(), b.AMAT);
    BODY_UPDATE_CONCENTRATED_MASS(b);
    auto& wk = work();
    wk.q1.setZero();
    wk.qdot1.setZero();
    if (b.NQ >= 6) {
        wk.q1.tail<6>() = b.QALL.segment<6>(b.NR);
        wk.qdot1.tail<6>() = b.QALLDOT.segment<6>(b.NR);
    }
    if (b.FIRST_UPDATE) {
        b.FIRST_UPDATE = false;
        first_update(b);
    }
    inertia_phase(b, update_inertia);
    coupling_blocks(b);
}

// ---- Residual ------------------------------------------------------------------------------

namespace {

// The three matrices couple each node only with its neighbours (6 x 6 node blocks off the
// block tridiagonal are zero).
bool node_block_pattern(const body_type& b) {
    const int nq = b.NQ;
    if (nq % 6 != 0) return false;
    for (const MatX* A : {&b.KQQ, &b.CQQ, &b.MQQ})
        for (int j = 0; j < nq; ++j)
            for (int i = 0; i < nq; ++i)
                if (std::abs(i / 6 - j / 6) > 1 && (*A)(i, j) != 0.0) return false;
    return true;
}

// rq += KQQ q + CQQ qdot + MQQ qddot (elastic rows). The matrices couple only neighbouring
// nodes: band products. Over copies of the three bands made at the first residual: by node
// blocks where the matrices have that pattern (numlib::node_band3_multiply_add), otherwise,
// for the bandwidth of two-node beams, padded full columns of fixed length (the sums run in
// the same order either way).
void elastic_band_products(body_type& b, double* rq) {
    const int nr = b.NR, nq = b.NQ, kd = b.BANDWIDTH - 1, h = 2 * kd + 1;
    const double* q = b.QALL.data() + nr;
    const double* qd = b.QALLDOT.data() + nr;
    const double* qdd = b.QALLDOT2.data() + nr;
    constexpr int NODE_ROWS = 18;  // rows of a node's column: the node before, its own, the next
    if (b.KCM_BANDS.cols() != nq && (kd == 11 || nq == 6) && node_block_pattern(b)) {
        b.KCM_BANDS.setZero(3 * NODE_ROWS, nq);
        const MatX* A[3] = {&b.KQQ, &b.CQQ, &b.MQQ};
        for (int j = 0; j < nq; ++j)
            for (int m = 0; m < 3; ++m)
                for (int r = 0; r < NODE_ROWS; ++r) {
                    const int i = 6 * (j / 6 - 1) + r;
                    if (i >= 0 && i < nq) b.KCM_BANDS(m * NODE_ROWS + r, j) = (*A[m])(i, j);
                }
    }
    if (b.KCM_BANDS.rows() == 3 * NODE_ROWS && b.KCM_BANDS.cols() == nq) {
        numlib::node_band3_multiply_add(nq, b.KCM_BANDS.data(), q, qd, qdd, rq);
        return;
    }
    if (kd != 11) {
        numlib::band_multiply_add3(nq, kd, b.KQQ.data(), q, b.CQQ.data(), qd, b.MQQ.data(), qdd,
                                   nq, rq);
        return;
    }
    if (b.KCM_BANDS.rows() != 3 * h || b.KCM_BANDS.cols() != nq) {
        b.KCM_BANDS.setZero(3 * h, nq);
        const MatX* A[3] = {&b.KQQ, &b.CQQ, &b.MQQ};
        for (int j = 0; j < nq; ++j)
            for (int m = 0; m < 3; ++m)
                for (int r = 0; r < h; ++r) {
                    const int i = j - kd + r;
                    if (i >= 0 && i < nq) b.KCM_BANDS(m * h + r, j) = (*A[m])(i, j);
                }
        b.RES_PAD.setZero(nq + 2 * kd);
    }
    Eigen::Map<VecX> y(rq, nq);
    b.RES_PAD.segment(kd, nq) = y;
    numlib::band3_multiply_add_padded(nq, kd, b.KCM_BANDS.data(), q, qd, qdd, b.RES_PAD.data());
    y = b.RES_PAD.segment(kd, nq);
}

// Products with the tall coupling blocks of the frame columns (MQR, WORKQR: NQ x NR), their
// rows from r0 on: y += Sign Z^T x (y of NR entries, x of the rows from r0) and
// y += Sign Z r (y of the rows from r0). For the six frame coordinates of a body a product of
// fixed width, coefficient by coefficient: at a few dozen rows a general matrix-vector call
// costs more than its arithmetic.
using Tall6 = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, 6>, 0, Eigen::OuterStride<>>;

template <int Sign>
void coupling_transpose_product(const MatX& Z, int r0, const double* x, double* y) {
    const int m = static_cast<int>(Z.rows()) - r0, nr = static_cast<int>(Z.cols());
    if (m <= 0) return;
    Eigen::Map<const VecX> xv(x, m);
    if (nr == 6) {  // four rows at a time into 4 x 6 partial sums: six independent columns
        const Tall6 z(Z.data() + r0, m, 6, Eigen::OuterStride<>(Z.rows()));
        Eigen::Matrix<double, 4, 6> acc = Eigen::Matrix<double, 4, 6>::Zero();
        int i = 0;
        for (; i + 4 <= m; i += 4)
            acc.noalias() += Eigen::Map<const Eigen::Vector4d>(x + i).asDiagonal() * z.middleRows<4>(i);
        Vec6 p = acc.colwise().sum().transpose();
        for (; i < m; ++i) p += x[i] * z.row(i).transpose();
        Eigen::Map<Vec6> yv(y);
        if constexpr (Sign > 0) yv += p; else yv -= p;
        return;
    }
    Eigen::Map<VecX> yv(y, nr);
    if constexpr (Sign > 0)
        yv.noalias() += Z.bottomRows(m).transpose() * xv;
    else
        yv.noalias() -= Z.bottomRows(m).transpose() * xv;
}

template <int Sign>
void coupling_product(const MatX& Z, int r0, const double* r, double* y) {
    const int m = static_cast<int>(Z.rows()) - r0, nr = static_cast<int>(Z.cols());
    if (m <= 0) return;
    Eigen::Map<VecX> yv(y, m);
    if (nr == 6) {
        const Tall6 z(Z.data() + r0, m, 6, Eigen::OuterStride<>(Z.rows()));
        const Eigen::Map<const Vec6> rv(r);
        int i = 0;
        for (; i + 4 <= m; i += 4) {
            const Eigen::Vector4d p = z.middleRows<4>(i).lazyProduct(rv);
            if constexpr (Sign > 0) yv.segment<4>(i) += p; else yv.segment<4>(i) -= p;
        }
        for (; i < m; ++i) {
            const double p = z.row(i).dot(rv.transpose());
            if constexpr (Sign > 0) yv[i] += p; else yv[i] -= p;
        }
        return;
    }
    Eigen::Map<const VecX> rv(r, nr);
    if constexpr (Sign > 0)
        yv.noalias() += Z.bottomRows(m) * rv;
    else
        yv.noalias() -= Z.bottomRows(m) * rv;
}

}  // namespace

void BODY_RESIDUAL(body_type& b) {
    const int nr = b.NR, nq = b.NQ;
    b.QRES = b.QVALL - b.QEXTALL;
    const auto rdd = b.QALLDOT2.head(nr);
    if (nr == 6) {  // the frame coordinates: a fixed-size product
        const Mat6 mrr = b.MRR.topLeftCorner<6, 6>().selfadjointView<Eigen::Upper>();
        b.QRES.head<6>() += mrr * b.QALLDOT2.head<6>();
    } else {
        b.QRES.head(nr).noalias() += b.MRR.selfadjointView<Eigen::Upper>() * rdd;
    }
    if (nq > 0) {
        coupling_transpose_product<1>(b.MQR, 0, b.QALLDOT2.data() + nr, b.QRES.data());
        auto res_q = b.QRES.segment(nr, nq);
        elastic_band_products(b, res_q.data());
        coupling_product<1>(b.MQR, 0, rdd.data(), res_q.data());
    }
    if (b.MHYD) b.QRES.noalias() += *b.MHYD * b.QALLDOT2;
}

// ---- Condensed solve -----------------------------------------------------------------------

namespace {

[[noreturn]] void condensed_failure(const body_type& b, int status) {
    throw StopRun{1, core::cat("*** ERROR *** Condensed effective matrix of the reference "
                               "coordinates is singular or not positive definite (status ",
                               status, ") in body: ", b.NAME)};
}

// The halves of the solve with the elastic block's band factor U (KEFFQQ = U^T U): U^T Y = B
// on the rows from q0 on (U^T is lower triangular: rows of B above q0 are zero and stay so),
// and U X = Y on the rows from row0 on. By node blocks where the factor has their pattern.
inline void elastic_forward(const body_type& b, int q0, int ncol, double* x, int ldx) {
    const int nq = b.NQ, bw = b.BANDWIDTH;
    const double* fact = b.BFACKEFFQQ.data() + static_cast<long>(q0) * bw;
    if (b.NODE_BLOCKS && q0 % 6 == 0)
        numlib::node_band_forward_many(nq - q0, fact, bw, ncol, x + q0, ldx);
    else
        numlib::band_cholesky_forward_many(nq - q0, fact, bw, bw - 1, ncol, x + q0, ldx);
}

inline void elastic_back(const body_type& b, int ncol, double* x, int ldx, int row0) {
    const int nq = b.NQ, bw = b.BANDWIDTH;
    if (b.NODE_BLOCKS && row0 % 6 == 0)
        numlib::node_band_back_many(nq, b.BFACKEFFQQ.data(), bw, ncol, x, ldx, row0);
    else
        numlib::band_cholesky_back_many(nq, b.BFACKEFFQQ.data(), bw, bw - 1, ncol, x, ldx, row0);
}

// ZTRANS = U^-T c_M C for the current factor.
void refresh_translation(body_type& b, double cM) {
    const int nq = b.NQ;
    b.ZTRANS.setZero(nq, 3);
    for (int e = 1; e <= b.NELEM; ++e) {
        const auto& sbar = b.ELEM[e - 1].INTEGRALS.SBAR;  // MRQ_E = AMAT SBAR
        for (int r = 0; r < 12; ++r) {
            const int p = elastic_row(e, r);
            if (p >= 0) b.ZTRANS.row(p) += sbar.col(r).transpose();
        }
    }
    for (const auto& cm : b.CONC_MASS) {
        if (cm.NODE < 2) continue;
        const int p = 6 * (cm.NODE - 2);
        b.ZTRANS.block<3, 3>(p, 0) += cm.MASS * Mat3::Identity();
        b.ZTRANS.block<3, 3>(p + 3, 0) += cm.MASS * cm.SKEW_OFFSET;
    }
    b.ZTRANS *= cM;
    elastic_forward(b, 0, 3, b.ZTRANS.data(), nq);
    b.ZTRANS_FACTOR = b.FACTOR_COUNT;
    b.ZTRANS_CM = cM;
}

// WORKQR = U^-T KEFFQR, WORKRR = the factor of KEFFRR - WORKQR^T WORKQR (upper triangle).
void condense_symmetric(body_type& b) {
    const int nr = b.NR, nq = b.NQ;
    if (nq > 0) {
        int c0 = 0;
        if (b.TRANSLATION_FIXED) {
            const double cM = NM().bdynamic * NM().acc_factor;
            if (b.ZTRANS_FACTOR != b.FACTOR_COUNT || b.ZTRANS_CM != cM) refresh_translation(b, cM);
            // Z A^T as a sum of Z's columns: one vectorised pass over the rows per column.
            const Mat3& A = b.AMAT;
            for (int c = 0; c < 3; ++c)
                b.WORKQR.col(c) = A(c, 0) * b.ZTRANS.col(0) + A(c, 1) * b.ZTRANS.col(1) +
                                  A(c, 2) * b.ZTRANS.col(2);
            c0 = 3;
        }
        b.WORKQR.rightCols(nr - c0) = b.KEFFQR.rightCols(nr - c0);
        elastic_forward(b, 0, nr - c0, b.WORKQR.data() + static_cast<long>(c0) * nq, nq);
    }
    b.WORKRR = b.KEFFRR;
    if (nq > 0) numlib::gram_subtract_upper(nq, nr, b.WORKQR.data(), nq, b.WORKRR.data(), nr);
    const int status = numlib::cholesky_factor_small(nr, b.WORKRR.data(), nr);
    if (status != 0) condensed_failure(b, status);
}

}  // namespace

void BODY_ELASTIC_SOLVE(const body_type& b, int ncol, double* X, int ldx) {
    if (b.NQ > 0 && ncol > 0) elastic_general_solve(b, ncol, X, ldx);
}

void BODY_CONDENSED_INVERSE(body_type& b, double* out, int ldout) {
    if (!b.CONDENSED) BODY_SOLVE(b, 0, nullptr, b.NDOF, nullptr, b.NDOF);
    const int nr = b.NR;
    if (symmetric_solve(b)) {
        numlib::cholesky_inverse_small(nr, b.WORKRR.data(), nr, out, ldout);
        return;
    }
    // Columns of the identity through the LU factors of the condensed matrix.
    for (int j = 0; j < nr; ++j) {
        double* x = out + static_cast<long>(j) * ldout;
        for (int i = 0; i < nr; ++i) x[i] = i == j ? 1.0 : 0.0;
        numlib::NUMLIB_LU_SOLVE(nr, b.WORKRR.data(), nr, b.IPVTR.data(), x, 1, x);
    }
}

void BODY_COUPLING_SOLUTION(body_type& b, int q0, MatX& out) {
    if (!b.CONDENSED) BODY_SOLVE(b, 0, nullptr, b.NDOF, nullptr, b.NDOF);
    const int nq = b.NQ, bw = b.BANDWIDTH;
    if (nq == 0) return;
    const int r0 = std::max(0, q0 - bw);  // rows the back solve from q0 on touches
    out.bottomRows(nq - r0) = b.WORKQR.bottomRows(nq - r0);
    elastic_back(b, b.NR, out.data(), nq, q0);
}

void BODY_SOLVE(body_type& b, int ncol, const double* B, int ldb, double* X, int ldx) {
    const int nr = b.NR, nq = b.NQ, n = b.NDOF;
    const bool symmetric = symmetric_solve(b);
    if (ncol > b.NWORKCOL) {
        b.WORKRN.setZero(nr, ncol);
        b.WORKQN.setZero(nq, ncol);
        b.NWORKCOL = ncol;
    }
    if (!b.CONDENSED) {
        b.CONDENSED = true;
        b.CONDENSED_FACTOR = b.FACTOR_COUNT;
        if (symmetric) {
            condense_symmetric(b);
        } else {
            if (nq > 0) {
                b.WORKQR = b.KEFFQR;
                elastic_general_solve(b, nr, b.WORKQR.data(), nq);
            }
            b.WORKRR.noalias() = -b.KEFFRQ * b.WORKQR;
            b.WORKRR += b.KEFFRR;
            numlib::NUMLIB_LU_FACTOR(nr, b.WORKRR.data(), nr, b.WORKRR.data(), nr,
                                     b.IPVTR.data());
            if (numlib::numlib_status() != 0) condensed_failure(b, numlib::numlib_status());
        }
    }
    if (ncol <= 0) return;
    using Stride = Eigen::OuterStride<>;
    Eigen::Map<const MatX, 0, Stride> Bm(B, n, ncol, Stride(ldb));
    Eigen::Map<MatX, 0, Stride> Xm(X, n, ncol, Stride(ldx));
    if (symmetric) {
        // With Z = WORKQR = U^-T KEFFQR and Y = U^-T B_q: X_r = S^-1 (B_r - Z^T Y) and
        // X_q = U^-1 (Y - Z X_r), all columns at once.
        if (X != B) Xm = Bm;
        auto Xr = Xm.topRows(nr);
        auto Xq = Xm.bottomRows(nq);
        if (nq > 0) {
            elastic_forward(b, 0, ncol, X + nr, ldx);
            Xr.noalias() -= b.WORKQR.transpose() * Xq;
        }
        numlib::cholesky_solve_many(nr, b.WORKRR.data(), nr, ncol, X, ldx);
        if (nq > 0) {
            Xq.noalias() -= b.WORKQR * Xr;
            elastic_back(b, ncol, X + nr, ldx, 0);
        }
    } else {
        // X_r = S^-1 (B_r - KEFFRQ KEFFQQ^-1 B_q) and X_q = KEFFQQ^-1 (B_q - KEFFQR X_r), all
        // columns at once.
        auto Wr = b.WORKRN.leftCols(ncol);
        auto Wq = b.WORKQN.leftCols(ncol);
        Wr = Bm.topRows(nr);
        if (nq > 0) {
            Wq = Bm.bottomRows(nq);
            elastic_general_solve(b, ncol, Wq.data(), nq);
            Wr.noalias() -= b.KEFFRQ * Wq;
            if (X != B) Xm.bottomRows(nq) = Bm.bottomRows(nq);
        }
        for (int j = 0; j < ncol; ++j)
            numlib::NUMLIB_LU_SOLVE(nr, b.WORKRR.data(), nr, b.IPVTR.data(), Wr.col(j).data(), 1, &Xm(0, j));
        if (nq > 0) {
            Xm.bottomRows(nq).noalias() -= b.KEFFQR * Xm.topRows(nr);
            elastic_general_solve(b, ncol, X + nr, ldx);
        }
    }
}

void BODY_SOLVE_KEPT(body_type& b, int ncol, const double* B, int ldb, double* X, int ldx) {
    // The symmetric solve reads only WORKQR, WORKRR and KEFFQQ's factor.
    const bool kept = symmetric_solve(b) && b.CONDENSED_FACTOR == b.FACTOR_COUNT;
    const bool current = b.CONDENSED;
    if (kept) b.CONDENSED = true;
    BODY_SOLVE(b, ncol, B, ldb, X, ldx);
    if (kept) b.CONDENSED = current;
}

namespace {

// Common start of the split solves: the symmetric solve's condensation in place and the
// right-hand side B copied into X.
void start_split_solve(body_type& b, const double* B, double* X) {
    if (!symmetric_solve(b))
        throw std::logic_error("split solve of body " + b.NAME + " needs the symmetric solve");
    if (!b.CONDENSED) BODY_SOLVE(b, 0, nullptr, b.NDOF, nullptr, b.NDOF);
    if (X != B) Eigen::Map<VecX>(X, b.NDOF) = Eigen::Map<const VecX>(B, b.NDOF);
}

}  // namespace

void BODY_SOLVE_KEEP_FORWARD(body_type& b, const double* B, double* X, int q0) {
    start_split_solve(b, B, X);
    const int nr = b.NR, nq = b.NQ, n = b.NDOF;
    Eigen::Map<VecX> x(X, n);
    auto xr = x.head(nr);
    auto xq = x.tail(nq);
    if (nq > 0) {
        elastic_forward(b, 0, 1, X + nr, n);
        b.KEPT_FORWARD = xq;
        coupling_transpose_product<-1>(b.WORKQR, 0, xq.data(), xr.data());
    }
    b.KEPT_FORWARD_R = xr;
    numlib::cholesky_solve_many(nr, b.WORKRR.data(), nr, 1, X, n);
    q0 = std::clamp(q0, 0, nq);
    if (q0 < nq) {
        coupling_product<-1>(b.WORKQR, q0, xr.data(), xq.data() + q0);
        elastic_back(b, 1, X + nr, n, q0);
    }
}

void BODY_SOLVE_FROM_ROW(body_type& b, double s, const double* V, double* X, int qv) {
    start_split_solve(b, V, X);
    const int nr = b.NR, nq = b.NQ, n = b.NDOF;
    Eigen::Map<VecX> x(X, n);
    auto xr = x.head(nr);
    auto xq = x.tail(nq);
    qv = std::clamp(qv, 0, nq);
    if (qv < nq) {
        // U^T is lower triangular: the rows of the forward half above qv stay zero.
        elastic_forward(b, qv, 1, X + nr, n);
        coupling_transpose_product<-1>(b.WORKQR, qv, xq.data() + qv, xr.data());
    }
    if (s != 0.0) {
        xr += s * b.KEPT_FORWARD_R;
        if (nq > 0) xq += s * b.KEPT_FORWARD;
    }
    numlib::cholesky_solve_many(nr, b.WORKRR.data(), nr, 1, X, n);
    if (nq > 0) {
        coupling_product<-1>(b.WORKQR, 0, xr.data(), xq.data());
        elastic_back(b, 1, X + nr, n, 0);
    }
}

void BODY_SOLVE_FROM_ROW_KEPT(body_type& b, const double* V, double* X, int qv) {
    const bool kept = symmetric_solve(b) && b.CONDENSED_FACTOR == b.FACTOR_COUNT;
    const bool current = b.CONDENSED;
    if (kept) b.CONDENSED = true;
    BODY_SOLVE_FROM_ROW(b, 0.0, V, X, qv);
    if (kept) b.CONDENSED = current;
}

// ---- Predictor -----------------------------------------------------------------------------

void BODY_UPDATE_PREDICTOR(body_type& b) {
    const auto& nm = NM();
    const double dt = nm.deltat;
    b.PREDQ = b.QALL + dt * b.QALLDOT + nm.pred_pos_factor * b.QALLDOT2;
    b.PREDQDOT = b.QALLDOT + nm.pred_vel_factor * b.QALLDOT2;
    b.PREDEULER = b.EULER + dt * b.EULERDOT + nm.pred_pos_factor * b.EULERDOT2;
    b.PREDEULERDOT = b.EULERDOT + nm.pred_vel_factor * b.EULERDOT2;
    b.EULERSTEP = b.EULER;
    b.AMATSTEP = core::CAMAT(b.EULERSTEP);
    b.TSTEP = b.T();
    b.WSTEP = b.TDOT();
    const Vec3 w = b.TDOT();
    const Vec3 rdot = b.RDOT(), rdot2 = b.RDOT2();
    b.RSTEP = b.R();
    b.VSTEP = b.AMAT.transpose() * rdot;
    b.DACC = rdot2 - b.AMAT * w.cross(b.VSTEP);
    b.IN_STEP = true;
}

// ---- Rigid global mass ---------------------------------------------------------------------

void BODY_RIGID_GLOBAL_MASS(const body_type& b, const Vec3& point, Mat6& M) {
    const Mat3& A = b.AMAT;
    const Mat3 S = core::ASYM(b.R() - point);
    const Mat3 Bm = b.MRR.block<3, 3>(0, 0);
    const Mat3 C = b.MRR.block<3, 3>(0, 3) * A.transpose();
    const Mat3 D = b.MRR.block<3, 3>(3, 3);
    M.block<3, 3>(0, 0) = Bm;
    M.block<3, 3>(0, 3) = C - Bm * S;
    M.block<3, 3>(3, 0) = M.block<3, 3>(0, 3).transpose();
    M.block<3, 3>(3, 3) = A * D * A.transpose() - Bm * S * S + S * C + C * S;
}

// ---- External loads ------------------------------------------------------------------------

namespace {

void check_node(const body_type& b, int node, const char* what) {
    if (node < 1 || node > b.NELEM + 1)
        throw StopRun{1, core::cat("*** ERROR *** ", what, " at node ", node,
                                   " outside the nodes 1 to ", b.NELEM + 1, " of body ", b.NAME)};
}

}  // namespace

void BODY_EXTERNAL_FORCE(body_type& b, int g, const Vec3& F) {
    check_node(b, g, "External force");
    b.QEXTALL.segment<3>(0) += F;
    if (g <= 1) return;  // at the frame origin: no moment
    const auto& last = b.ELEM[b.NELEM - 1];
    const Vec3 p = g <= b.NELEM ? b.ELEM[g - 1].POS1 : Vec3(last.POS1 + last.CHORD);
    const Vec3 r = p + b.QALL.segment<3>(6 * g - 6);
    const Vec3 f = b.AMAT.transpose() * F;
    b.QEXTALL.segment<3>(3) += r.cross(f);
    b.QEXTALL.segment<3>(6 * g - 6) += f;
}

void BODY_EXTERNAL_MOMENT(body_type& b, int g, const Vec3& M) {
    check_node(b, g, "External moment");
    const Vec3 m = b.AMAT.transpose() * M;
    b.QEXTALL.segment<3>(3) += m;
    if (g >= 2) b.QEXTALL.segment<3>(6 * g - 3) += m;
}

// ---- State queries -------------------------------------------------------------------------

void BODY_GET_STATE(const body_type& b, const beam::beam_element_type& elem, double z,
                    const double xy[2], bool want_pos, bool want_vel, bool want_acc, Vec3& pos,
                    Vec3& vel, Vec3& acc) {
    if (!want_pos && !want_vel && !want_acc) return;
    beam::Mat3x12 S;
    // GETS writes the shape parameters into the element's section data (a cache); the
    // element's geometry and state are not changed.
    beam::GETS(const_cast<beam::beam_element_type&>(elem), xy[0], xy[1], z, S);
    const auto S1 = S.leftCols<6>();
    const auto S2 = S.rightCols<6>();
    const Vec3 r = elem.POS1 + (z / elem.LENGTH) * elem.CHORD + xy[0] * elem.AXES.col(0) +
                   xy[1] * elem.AXES.col(1) + S1 * CMap6(elem.DOF1) + S2 * CMap6(elem.DOF2);
    const Mat3& A = b.AMAT;
    if (want_pos) pos = b.QALL.head<3>() + A * r;
    if (want_vel || want_acc) {
        const Vec3 v = S1 * CMap6(elem.DOFDOT1) + S2 * CMap6(elem.DOFDOT2);
        const Vec3 w = b.QALLDOT.segment<3>(3);
        const Vec3 wr = w.cross(r);
        if (want_vel) vel = b.QALLDOT.head<3>() + A * (wr + v);
        if (want_acc) {
            const Vec3 a = S1 * CMap6(elem.DOFDOT21) + S2 * CMap6(elem.DOFDOT22);
            const Vec3 al = b.QALLDOT2.segment<3>(3);
            acc = b.QALLDOT2.head<3>() + A * (a + 2.0 * w.cross(v) + al.cross(r) + w.cross(wr));
        }
    }
}

namespace {

// Shape matrix at z and the element coordinates turned into element axes.
void section_rotation_terms(const beam::beam_element_type& elem, double z, beam::Mat6x12& N) {
    beam::element_shape_function(z, const_cast<beam::beam_element_type&>(elem), N);
}

Vec12 to_element_axes(const Mat3& E, const double* d1, const double* d2) {
    Vec12 q;
    q.segment<3>(0) = E.transpose() * Eigen::Map<const Vec3>(d1);
    q.segment<3>(3) = E.transpose() * Eigen::Map<const Vec3>(d1 + 3);
    q.segment<3>(6) = E.transpose() * Eigen::Map<const Vec3>(d2);
    q.segment<3>(9) = E.transpose() * Eigen::Map<const Vec3>(d2 + 3);
    return q;
}

Mat3 section_axes(const body_type& b, const beam::beam_element_type& elem, double z,
                  beam::Mat6x12& N) {
    section_rotation_terms(elem, z, N);
    const Mat3& E = elem.AXES;
    const Vec12 qe = to_element_axes(E, elem.DOF1, elem.DOF2);
    const Vec3 th = E * (N.bottomRows<3>() * qe);
    const Mat3 W = Mat3::Identity() + core::ASYM(th);
    return b.AMAT * W * E;
}

}  // namespace

void BODY_GET_STATE_ROT2(const body_type& b, const beam::beam_element_type& elem, double z,
                         Mat3& T) {
    beam::Mat6x12 N;
    T = section_axes(b, elem, z, N);
}

void BODY_GET_STATE_ROT(const body_type& b, const beam::beam_element_type& elem, double z,
                        bool want_omega, bool want_alpha, Vec4& euler, Vec3& omega,
                        Vec3& alpha) {
    beam::Mat6x12 N;
    euler = core::AMAT2EULER_SCALE(section_axes(b, elem, z, N));
    const Mat3& E = elem.AXES;
    if (!want_omega && !want_alpha) return;
    // The section turns at w + theta' in body axes, w the frame's angular velocity and theta'
    // the elastic rotation rate; the rate of A (w + theta') is A (w' + theta'' + w x theta').
    const Vec3 w = b.QALLDOT.segment<3>(3);
    const Vec3 thetadot = E * (N.bottomRows<3>() * to_element_axes(E, elem.DOFDOT1, elem.DOFDOT2));
    if (want_omega) omega = b.AMAT * (w + thetadot);
    if (want_alpha) {
        const Vec12 qdd = to_element_axes(E, elem.DOFDOT21, elem.DOFDOT22);
        alpha = b.AMAT * (b.QALLDOT2.segment<3>(3) + E * (N.bottomRows<3>() * qdd) + w.cross(thetadot));
    }
}

namespace {

void to_frame(const body_type& b, const beam::beam_element_type& elem, int frame, Vec3& out) {
    if (frame == 2)
        out = b.AMAT * out;
    else if (frame == 3)
        out = elem.AXES.transpose() * out;
}

// Section force (c0 = 0 / 6) or moment (c0 = 3 / 9) at an element end, body axes: the
// element's whole share of the body residual at that end, stiffness, damping, loads and all
// inertia terms. The quadratic-velocity (centrifugal, Coriolis) forces belong with the frame
// acceleration: without them the section forces of a rotating main body would depend on how
// it was divided into bodies, since the frame-acceleration term carries the centripetal
// acceleration of a body's origin and the quadratic-velocity term the rest.
Vec3 node_load(const body_type& b, const beam::beam_element_type& el, int c0) {
    const CMap6 d1(el.DOF1), d2(el.DOF2), v1(el.DOFDOT1), v2(el.DOFDOT2), a1(el.DOFDOT21),
        a2(el.DOFDOT22);
    Vec3 out = el.KBODY.block<3, 6>(c0, 0) * d1 + el.KBODY.block<3, 6>(c0, 6) * d2 +
               el.CBODY.block<3, 6>(c0, 0) * v1 + el.CBODY.block<3, 6>(c0, 6) * v2 -
               el.ELOAD.segment<3>(c0);
    out += el.MRQ_E.middleCols<3>(c0).transpose() * b.QALLDOT2.head<3>() +
           el.MTQ.middleCols<3>(c0).transpose() * b.QALLDOT2.segment<3>(3) +
           el.MQQ_E.block<3, 6>(c0, 0) * a1 + el.MQQ_E.block<3, 6>(c0, 6) * a2 +
           el.QVQ_E.segment<3>(c0);
    return out;
}

}  // namespace

void BODY_GET_NODE_FORCES(const body_type& b, const beam::beam_element_type& elem, int end,
                          int frame, Vec3& out) {
    out = node_load(b, elem, end == 1 ? 0 : 6);
    if (end == 1) out = -out;
    to_frame(b, elem, frame, out);
}

void BODY_GET_NODE_MOMENTS(const body_type& b, const beam::beam_element_type& elem, int end,
                           int frame, Vec3& out) {
    out = node_load(b, elem, end == 1 ? 3 : 9);
    if (end == 1) out = -out;
    to_frame(b, elem, frame, out);
}

void BODY_GET_NODE_DOFS_DEFL(const body_type& b, const beam::beam_element_type& elem, int end,
                             int frame, Vec3& out) {
    out = Eigen::Map<const Vec3>(end == 1 ? elem.DOF1 : elem.DOF2);
    to_frame(b, elem, frame, out);
}

void BODY_GET_NODE_DOFS_ROT(const body_type& b, const beam::beam_element_type& elem, int end,
                            int frame, Vec3& out) {
    out = Eigen::Map<const Vec3>((end == 1 ? elem.DOF1 : elem.DOF2) + 3);
    to_frame(b, elem, frame, out);
}

body_type* BODY_GET_FROM_NAME(std::string_view name) {
    const std::string want = trimmed(name);
    for (body_type* b : body_state().BODIES)
        if (b && trimmed(b->NAME) == want) return b;
    core::message("*** ERROR *** Body " + want + " not found");
    return nullptr;
}

// ---- Added matrices ------------------------------------------------------------------------

void BODY_ALLOCATE_ADDITIONAL_STIFFNESS(body_type& b) {
    if (!b.KADD) b.KADD = MatX::Zero(b.NDOF, b.NDOF);
}

void BODY_ALLOCATE_ADDITIONAL_DAMPING(body_type& b) {
    if (!b.CADD) b.CADD = MatX::Zero(b.NDOF, b.NDOF);
}

void BODY_ALLOCATE_MHYD(body_type& b) {
    if (b.MHYD) return;
    b.MHYD = MatX::Zero(b.NDOF, b.NDOF);
    b.MHYDC = MatX::Zero(b.NDOF, b.NDOF);
}

void BODY_ADDED_STIFFNESS(body_type& b, MatX& K) {
    const int n = b.NDOF;
    const double h = 1e-6;
    const double ch = 0.999999999999875;     // cos(h/2)
    const double sh = 4.999999999999791e-7;  // sin(h/2)
    const VecX qext0 = b.QEXTALL;
    std::vector<Vec12> eload0;
    eload0.reserve(b.ELEM.size());
    for (const auto& el : b.ELEM) eload0.push_back(el.ELOAD);

    BODY_UPDATE_T(b, false, true);
    const VecX qextini = b.QEXTALL;
    const Vec4 e0 = b.EULER;
    b.WRKNDOF = b.QALL;
    if (K.rows() < n || K.cols() < n) K.resize(std::max<Eigen::Index>(K.rows(), n),
                                               std::max<Eigen::Index>(K.cols(), n));
    K.setZero();
    for (int i = 0; i < n; ++i) {
        b.QEXTALL = qext0;
        b.QALL = b.WRKNDOF;
        if (i >= 3 && i < 6) {
            Vec4 eps(ch, 0, 0, 0);
            eps(i - 2) = sh;
            b.EULER = core::SUMROTREL(e0, eps);
            b.AMAT = core::CAMAT(b.EULER);
        } else {
            b.QALL(i) += h;
        }
        BODY_UPDATE_T(b, false, true);
        K.col(i).head(n) = (b.QEXTALL - qextini) / (-h);
        b.AMAT = core::CAMAT(e0);
        b.EULER = e0;
    }
    // Restore the state, then the matrices of the update for it, then the loads.
    b.QALL = b.WRKNDOF;
    b.EULER = e0;
    BODY_UPDATE_T(b, false, true);
    b.QEXTALL = qext0;
    for (size_t e = 0; e < b.ELEM.size(); ++e) b.ELEM[e].ELOAD = eload0[e];
}

}  // namespace ardvane::body
