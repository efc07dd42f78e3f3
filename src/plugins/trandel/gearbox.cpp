#include "plugins/trandel/gearbox.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "core/rotations.hpp"
#include "plugins/common/callbacks.hpp"
#include "plugins/common/data_lines.hpp"
#include "plugins/common/linalg.hpp"

namespace ardvane::trandel {

namespace {

// The time step of the orientation integration: the program's, or data line 11 when the
// program reports none.
double time_step(const trandel_drivetrain_type& g) {
    double dt = 0.0;
    plugins::ARDVANE2ENVIRONMENT_GET_TIMESTEP(&dt);
    return dt == 0.0 ? g.DATA.deltat : dt;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// The orientation integrator at the time step of the moment, from rest at the initial frame
// orientation: turned by data line 9 about the frame's x axis.
void start_orientation(trandel_drivetrain_type& g) {
    plugins::newmark_integrator_type& nm = g.NEWMARK;
    nm.beta = ORIENTATION_BETA;
    nm.gamma = ORIENTATION_GAMMA;
    nm.deltat = time_step(g);
    nm.n = 4;
    plugins::NEWMARK_INITIALISE(nm);
    const double phi = g.DATA.angle * std::numbers::pi / 180.0;
    nm.X = {std::cos(phi / 2.0), std::sin(phi / 2.0), 0.0, 0.0};
    g.AMAT = core::CAMAT(Vec4(nm.X.data()));
}

}  // namespace

TrandelState& trandel_state() {
    static TrandelState s;
    return s;
}

void reset_trandel_state() { trandel_state() = TrandelState{}; }

trandel_drivetrain_type& TRANDEL_INIT(const char* data, std::int32_t len, std::int32_t& nr, std::int32_t& nq,
                                      std::int32_t& nout, std::int32_t& nvis, std::int32_t& nvis_header) {
    const plugins::data_lines lines(data, len, "trandel");
    lines.require(N_DATA);
    trandel_data_type d;
    lines.read(1, d.k_mesh);
    lines.read(2, d.ratio);
    lines.read(3, d.damping);
    lines.read(4, d.j_extra);
    lines.read(5, d.k_ring);
    lines.read(6, d.mass);
    lines.read(7, d.radius);
    lines.read(8, d.position(0), d.position(1), d.position(2));
    lines.read(9, d.angle);
    lines.read(10, d.omega);
    lines.read(11, d.deltat);
    // Each of these would make the matrices non-finite or singular.
    if (d.ratio == 0.0) plugins::fail("*** ERROR *** trandel: the gear ratio (data line 2) must not be 0");
    if (!(d.mass > 0.0))
        plugins::fail("*** ERROR *** trandel: the total mass (data line 6) must be positive, not " + number(d.mass));
    if (!(d.radius > 0.0))
        plugins::fail("*** ERROR *** trandel: the radius (data line 7) must be positive, not " + number(d.radius));
    nr = NR;
    nq = NQ;
    nout = N_OUT;
    nvis = N_VIS;
    nvis_header = N_VIS_HEADER;
    trandel_drivetrain_type& g = trandel_state().gearboxes.emplace_back();
    g.DATA = d;
    return g;
}

void TRANDEL_INITCOND(trandel_drivetrain_type& g, double* q, double* qd, double* qdd) {
    const trandel_data_type& d = g.DATA;
    g.QALL = q;
    g.QALLDOT = qd;
    g.QALLDOT2 = qdd;

    start_orientation(g);
    for (int i = 0; i < 3; ++i) q[i] = d.position(i);
    for (int i = 3; i < NTOT; ++i) q[i] = 0.0;
    for (int i = 0; i < NTOT; ++i) qd[i] = qdd[i] = 0.0;
    qd[6] = d.omega;
    qd[8] = d.ratio * d.omega;

    trandel_gear_type& gear = trandel_state().gear;
    gear.k_mesh = d.k_mesh;
    gear.ratio = d.ratio;
    gear.damping = d.damping;
    gear.j_extra = d.j_extra;
    gear.k_ring = d.k_ring;
    gear.mass = Vec3(0.25 * d.mass, 13.0 * d.mass / 20.0, d.mass / 10.0);
    gear.radius = Vec3(0.5 * d.radius, d.radius, d.radius / 20.0);
    TRANDEL_GEARBOX_MATRICES(gear);
    g.M = gear.MM;
    g.K.setZero();
    g.C.setZero();
    g.K.bottomRightCorner<NQ, NQ>() = gear.K3;
    g.C.bottomRightCorner<NQ, NQ>() = gear.C3;
    g.VIS_HEADER[0] = d.radius;
    g.VIS_HEADER[1] = d.ratio;
}

void TRANDEL_GEARBOX_MATRICES(trandel_gear_type& gear) {
    Mat9& MM = gear.MM;
    MM.setZero();
    const double total = gear.mass.sum();
    for (int i = 0; i < 3; ++i) MM(i, i) = total;
    // Thin rings about the shaft (y): polar inertia m r^2 about y (state 5 and the gear's own
    // angle), half of it about x and z.
    for (int i = 0; i < 3; ++i) {
        const double I = gear.radius(i) * gear.radius(i) * gear.mass(i);
        MM(4, 4) += I;
        MM(3, 3) += I / 2.0;
        MM(5, 5) += I / 2.0;
        MM(6 + i, 6 + i) = MM(4, 6 + i) = I;
    }
    // The extra inertia turns with the sun.
    MM(4, 4) += gear.j_extra;
    MM(8, 8) += gear.j_extra;
    MM(4, 8) += gear.j_extra;
    MM.bottomLeftCorner<NQ, NR>() = MM.topRightCorner<NR, NQ>().transpose();

    // Mesh spring on e = v . (q7, q8, q9), ring spring on q8; damping on q7' - q9'/G.
    const double G = gear.ratio, k = gear.k_mesh;
    const Vec3 v(1.0, (1.0 - G) / G, -1.0 / G);
    gear.K3 = k * v * v.transpose();
    gear.K3(1, 1) += gear.k_ring;
    const Vec3 u(1.0, 0.0, -1.0 / G);
    gear.C3 = 2.0 * gear.damping * k * u * u.transpose();
}

void TRANDEL_UPDATE(trandel_drivetrain_type& g, double time, double* meff, double* ceff, double* keff) {
    // The first update (at time 0 in a run) comes when the program's time step is known; the
    // step read with the input may have been none, or data line 11.
    if (g.DELIVER_MATRICES) {
        start_orientation(g);
        if (!(g.NEWMARK.deltat > 0.0))
            plugins::fail("*** ERROR *** trandel: no time step: the program reports none and data line 11 gives " +
                          number(g.DATA.deltat));
    }
    if (time != 0.0) TRANDEL_ORIENTATION_STEP(g, time, Eigen::Map<const Vec3>(g.QALLDOT + 3));
    if (g.DELIVER_MATRICES) {
        g.DELIVER_MATRICES = false;
        Eigen::Map<Mat9>{meff} = g.M;
        Eigen::Map<Mat9>{ceff} = g.C;
        Eigen::Map<Mat9>{keff} = g.K;
        g.F.setZero();
    }
}

void TRANDEL_ORIENTATION_STEP(trandel_drivetrain_type& g, double time, const Vec3& omega) {
    plugins::newmark_integrator_type& nm = g.NEWMARK;
    if (time != g.LAST_TIME) {
        g.LAST_TIME = time;
        plugins::NEWMARK_PREDICTOR(nm);
    }
    // e' = Omega e / 2 at the new time, with e' = PREDXDOT + c5 (e - PREDX):
    // (c5 I - Omega / 2) e = c5 PREDX - PREDXDOT.
    const double wx = omega(0), wy = omega(1), wz = omega(2);
    Mat4 Omega;
    Omega << 0.0, -wx, -wy, -wz,  //
        wx, 0.0, wz, -wy,         //
        wy, -wz, 0.0, wx,         //
        wz, wy, -wx, 0.0;
    const Mat4 A = nm.c5 * Mat4::Identity() - 0.5 * Omega;
    const Vec4 b = nm.c5 * Vec4(nm.PREDX.data()) - Vec4(nm.PREDXDOT.data());
    Eigen::Map<Vec4> X(nm.X.data());
    plugins::LINALG_LU_SOLVE(4, A.data(), 4, b.data(), 1, X.data());
    X.normalize();
    plugins::NEWMARK_CORRECTOR(nm);
    g.AMAT = core::CAMAT(X);
}

void TRANDEL_RESIDUAL(trandel_drivetrain_type& g, double* res) {
    g.F.setZero();
    g.F(4) = g.F(8) = g.INPUT[0];
    Eigen::Map<Vec9> r(res);
    r = -g.F;
    r.noalias() += g.M * Eigen::Map<const Vec9>(g.QALLDOT2);
    r.noalias() += g.C * Eigen::Map<const Vec9>(g.QALLDOT);
    r.noalias() += g.K * Eigen::Map<const Vec9>(g.QALL);
}

void TRANDEL_INPUT(trandel_drivetrain_type& g, std::int32_t count, const double* values) {
    if (count >= 1) g.INPUT[0] = values[0];
}

void TRANDEL_OUTPUT(const trandel_drivetrain_type& g, double* out) {
    for (int i = 0; i < NTOT; ++i) out[i] = g.QALL[i];
    for (int i = 0; i < NQ; ++i) {
        out[9 + i] = g.QALLDOT[NR + i];
        out[12 + i] = g.QALLDOT2[NR + i];
    }
    Eigen::Map<Mat3>(out + 15) = g.AMAT;
}

void TRANDEL_VISUAL(const trandel_drivetrain_type& g, int mode, double* values) {
    if (mode == 1) {
        for (int i = 0; i < NTOT; ++i) values[i] = g.QALL[i];
        Eigen::Map<Mat3>(values + NTOT) = g.AMAT;
    } else if (mode == 2) {
        values[0] = g.VIS_HEADER[0];
        values[1] = g.VIS_HEADER[1];
    }
}

trandel_drivetrain_type* trandel_gearbox(const void* instance) {
    for (trandel_drivetrain_type& g : trandel_state().gearboxes)
        if (&g == instance) return &g;
    return nullptr;
}

}  // namespace ardvane::trandel
