/*
 * Carries a floating body through the time steps: start state, orientation, effective matrices,
 * force balance, output and drawing. The initial-condition call stores the program's state arrays,
 * which the residual and output later read directly. Each update advances the Euler parameters,
 * rebuilds the orientation-dependent matrices and records the time; the residual then relies on
 * that orientation, mass matrix and time. Forces and elevation left by the residual are what the
 * output reports.
 */
#include "plugins/pelagor/pelagor_motion.hpp"

#include <cmath>

#include "core/rotations.hpp"
#include "plugins/common/callbacks.hpp"
#include "plugins/common/gl_calls.hpp"
#include "plugins/common/linalg.hpp"
#include "plugins/common/stop_rule.hpp"

namespace ardvane::pelagor {

namespace {

// Body-frame components of the translational part; the rotational part as it stands.
Vec6 in_body_frame(const Mat3& A, const double* v) {
    Vec6 r;
    r.head<3>().noalias() = A.transpose() * Eigen::Map<const Vec3>(v);
    r.tail<3>() = Eigen::Map<const Vec3>(v + 3);
    return r;
}

// Wave-frame components of the translational part of a body-frame force.
Vec6 in_wave_frame(const Mat3& A, const Vec6& f) {
    Vec6 r;
    r.head<3>().noalias() = A * f.head<3>();
    r.tail<3>() = f.tail<3>();
    return r;
}

}  // namespace

void PELAGOR_INITCOND(pelagor_body_type& b, double* q, double* qd, double* qdd) {
    for (int i = 0; i < 4; ++i) b.NEWMARK.XDOT[static_cast<std::size_t>(i)] = b.NEWMARK.XDOT2[static_cast<std::size_t>(i)] = 0.0;
    b.AMAT = core::CAMAT(b.EULER());
    for (int i = 0; i < 6; ++i) {
        // The rotation states start at zero even for a tilted body, because the attitude is held
        // in the Euler parameters.
        q[i] = i < 3 ? b.INI_POS(i) : 0.0;
        qd[i] = 0.0;
        qdd[i] = 0.0;
    }
    b.QALL = q;
    b.QALLDOT = qd;
    b.QALLDOT2 = qdd;
}

void UPDATE_ROTATION(pelagor_body_type& b, double time, const Vec3& omega) {
    plugins::newmark_integrator_type& nm = b.NEWMARK;
    // Repeated calls within a step solve again from the same prediction with the newer omega;
    // predicting each time would advance the step more than once.
    if (time != b.TIME_ROT) {
        b.TIME_ROT = time;
        plugins::NEWMARK_PREDICTOR(nm);
    }
    // The Newmark relation e' = e'~ + c5 (e - e~) made equal to the kinematics e' = 1/2 W(w) e.
    const double w1 = omega(0), w2 = omega(1), w3 = omega(2);
    Mat4 W;
    W << 0.0, -w1, -w2, -w3,  //
        w1, 0.0, w3, -w2,     //
        w2, -w3, 0.0, w1,     //
        w3, w2, -w1, 0.0;
    // Collecting e on the left gives (c5 I - W/2) e = c5 e~ - e'~. W is skew-symmetric, so the
    // matrix is invertible for any omega while c5 is nonzero. With omega = 0 the result is e~ -
    // e'~ / c5.
    const Mat4 A = nm.c5 * Mat4::Identity() - 0.5 * W;
    const Vec4 rhs = nm.c5 * Eigen::Map<const Vec4>(nm.PREDX.data()) - Eigen::Map<const Vec4>(nm.PREDXDOT.data());
    plugins::LINALG_LU_SOLVE(4, A.data(), 4, rhs.data(), 1, nm.X.data());
    // Unit length is restored before CAMAT, which needs it to give a pure rotation.
    b.EULER().normalize();
    plugins::NEWMARK_CORRECTOR(nm);
    b.AMAT = core::CAMAT(b.EULER());
}

void PELAGOR_UPDATE(pelagor_body_type& b, double time, const double* qd, double* meff, double* ceff, double* keff) {
    if (b.first_update) {
        // The memory histories hold one sample per step of the program.
        b.first_update = false;
        double host = 0.0;
        plugins::ARDVANE2ENVIRONMENT_GET_TIMESTEP(&host);
        const double dt = b.NEWMARK.deltat;
        // A host step of zero or less skips the check. The tolerance is relative: for 0.01 s, a
        // difference above 1e-11 s stops the run.
        if (host > 0.0 && std::abs(dt - host) > 1e-9 * host)
            plugins::fail("*** ERROR *** pelagor: the wave body's TIME_STEP " + std::to_string(dt) +
                          " differs from the simulation's time step " + std::to_string(host));
    }
    if (time != 0.0) UPDATE_ROTATION(b, time, Vec3(qd[3], qd[4], qd[5]));
    // The coupling blocks mix wave-frame translations with body-frame rotations, so they must
    // follow AMAT at each update.
    b.M.topRightCorner<3, 3>() = -b.MASS * b.AMAT * b.SCOG;
    b.M.bottomLeftCorner<3, 3>() = b.MASS * b.SCOG * b.AMAT.transpose();
    const Vec3 Wb = b.AMAT.transpose() * Vec3(0.0, 0.0, -b.MASS * b.GRAVITY);
    // Negative derivative of the gravity moment for a small body rotation, which turns the weight
    // as seen from the body.
    b.KGRAV.bottomRightCorner<3, 3>() = -b.SCOG * core::ASYM(Wb);
    Mat6 A66 = Mat6::Identity();
    A66.topLeftCorner<3, 3>() = b.AMAT;
    Eigen::Map<Mat6> MEFF(meff), CEFF(ceff), KEFF(keff);
    // The added mass is in body axes; diag(A, I) turns its translational part into the wave frame.
    MEFF = b.M + A66 * b.MADD() * A66.transpose();
    CEFF = b.C;
    KEFF = b.K + b.KGRAV + b.KHYD;
    b.TIME = time;
}

void PELAGOR_RESIDUAL(pelagor_body_type& b, const double* qdd, double* qres) {
    const Mat3& A = b.AMAT;
    const Eigen::Map<const Vec6> q(b.QALL), qd(b.QALLDOT);
    Vec6& f = b.QEXTALL;
    // Weight at the centre of gravity.
    const Vec3 W(0.0, 0.0, -b.MASS * b.GRAVITY);
    f.head<3>() = W;
    f.tail<3>() = core::CROSSPROD(b.COG, A.transpose() * W);
    // Hydrostatic restoring on heave and the two tilt angles, and the static buoyancy.
    b.XHYD(2) = q(2);
    // For a pure tilt of 0.1 rad the matrix entry is sin(0.1) and the angle comes out as about
    // 0.0995, so this is a small-tilt measure.
    b.XHYD(3) = std::atan(A(2, 1));
    b.XHYD(4) = -std::atan(A(2, 0));
    f.head<3>() += A * (-b.KHYD.topRows<3>() * b.XHYD) + Vec3(0.0, 0.0, b.BUOY);
    f.tail<3>() += -b.KHYD.bottomRows<3>() * b.XHYD + b.MBUOY;
    // User stiffness and damping.
    f -= b.K * q;
    f -= b.C * qd;
    b.VEL_BODY = in_body_frame(A, b.QALLDOT);
    b.ACC_BODY = in_body_frame(A, b.QALLDOT2);
    // Radiation memory.
    WAMITRADIATION_UPDATE(b.RADIATION, b.TIME, b.VEL_BODY, b.ACC_BODY);
    b.QEXT_RAD = in_wave_frame(A, b.RADIATION.FRAD);
    f += b.QEXT_RAD;
    // Wave excitation from the elevation at the body one span ahead, for the wave direction
    // relative to the body's heading.
    const Vec3 p = wave_to_global() * q.head<3>();
    // The excitation kernel also needs elevations ahead of now: at 10 s with TSPAN_NEG = -5, the
    // surface is asked for at 15 s.
    const double t_w = b.TIME + std::abs(b.DIFFRACTION.TSPAN_NEG);
    double surface = 0.0;
    plugins::ARDVANE2ENVIRONMENT_GET_WATER_SURFACE(&t_w, p.data(), &surface);
    // The wave frame's vertical axis points opposite to the global one, hence the sign change.
    b.ETA = -surface;
    b.HEADING = std::atan2(A(1, 0), A(0, 0));
    WAMITDIFFRACTION_UPDATE(b.DIFFRACTION, b.TIME, b.ETA, wrapped_angle(b.WAVE_DIR - b.HEADING));
    b.QEXT_DIF = in_wave_frame(A, b.DIFFRACTION.FDIF);
    f += b.QEXT_DIF;
    // Quadratic drag on the body-frame velocities.
    const Vec6 d = b.VEL_BODY.cwiseProduct(b.VEL_BODY.cwiseAbs());
    f += in_wave_frame(A, -b.QC * d);
    // M excludes the added mass that MEFF includes, as its force is already within the radiation
    // part of f.
    b.QRES = b.M * Eigen::Map<const Vec6>(qdd) - f;
    Eigen::Map<Vec6> QRES(qres);
    QRES = b.QRES;
}

void PELAGOR_OUTPUT(const pelagor_body_type& b, double* out) {
    // Six blocks of six, one after another: block j starts at out[6 j], and the elevation follows
    // at index 36.
    Eigen::Map<Eigen::Matrix<double, 6, 6>> blocks(out);
    blocks.col(0) = Eigen::Map<const Vec6>(b.QALL);
    blocks.col(1) = Eigen::Map<const Vec6>(b.QALLDOT);
    blocks.col(2) = Eigen::Map<const Vec6>(b.QALLDOT2);
    blocks.col(3) = b.QEXT_RAD;
    blocks.col(4) = b.QEXT_DIF;
    blocks.col(5) = b.QRES;
    out[36] = b.ETA;
}

void PELAGOR_VISUAL(const pelagor_body_type& b, int mode, double* values) {
    if (mode == 1) {
        for (int i = 0; i < 3; ++i) values[i] = b.QALL[i];
        // The matrix goes out column by column in values 3 to 11, the layout PELAGOR_DRAW reads
        // back.
        Eigen::Map<Mat3>(values + 3) = b.AMAT;
    } else if (mode == 2) {
        Eigen::Map<Vec6> header(values);
        header << b.COG, b.COB;
    }
}

void PELAGOR_DRAW(const double* values) {
    const plugins::gl_call_table& gl = plugins::gl_calls();
    // Without a bound GL table or these two entry points, drawing is silently skipped.
    if (!gl.bound() || !gl.Color3f || !gl.Vertex3dv) return;
    const Vec3 position(values[0], values[1], values[2]);
    const Eigen::Map<const Mat3> A(values + 3);
    const Mat3& T = wave_to_global();
    for (int axis = 0; axis < 3; ++axis) {
        gl.Color3f(axis == 0, axis == 1, axis == 2);
        gl.Begin(plugins::GL_LINE_STRIP_MODE);
        // The 2 m offset is added in the wave frame and both ends are then converted, so axis and
        // position turn together.
        const Vec3 from = T * position, to = T * (position + 2.0 * A.col(axis));
        gl.Vertex3dv(from.data());
        gl.Vertex3dv(to.data());
        gl.End();
    }
}

}  // namespace ardvane::pelagor
