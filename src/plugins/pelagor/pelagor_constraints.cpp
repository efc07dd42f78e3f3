/*
 * Ties a program body to a wave body, or drives a state of an external system harmonically, by
 * filling constraint residuals and their gradients. At init, callbacks given to the dispatcher
 * read the user text, check the counts and store pointers into the participants' arrays. The
 * updates then read current coordinates through those pointers and write GEQ and the gradient
 * columns, so binding must come first. Records of both kinds live in one shared static state,
 * which the reset function empties.
 */
#include "plugins/pelagor/pelagor_constraints.hpp"

#include <cmath>
#include <string>

#include "core/rotations.hpp"

namespace ardvane::pelagor {

namespace {

constexpr const char* QV2 = "cstr_qv2_pelagor";
constexpr const char* FORCED = "cstr_pelagor_forced_disp";

// Marked noreturn because the code after each check relies on the refused case never getting past
// it.
[[noreturn]] void refuse(const char* kind, const std::string& what) {
    plugins::fail("*** ERROR *** " + std::string(kind) + ": " + what);
}

}  // namespace

// Built at the first call; a reset assigns into this same object, so references to the state
// itself stay valid.
PelagorConstraintState& pelagor_constraint_state() {
    static PelagorConstraintState s;
    return s;
}

void reset_pelagor_constraint_state() { pelagor_constraint_state() = PelagorConstraintState{}; }

void CSTR_QV2_PELAGOR_INIT(const plugins::cstr_init_args& a) {
    plugins::CSTR_INIT_DISPATCH(
        pelagor_constraint_state().qv2, QV2, a,
        [](cstr_qv2_pelagor_type& c) {
            plugins::CSTR_REQUIRE_NEQ(c.header, 6, QV2);
            if (c.header.nbodies != 1 || c.header.nesys != 1)
                refuse(QV2, "one body and one wave body are tied (nbodies " + std::to_string(c.header.nbodies) +
                                ", nesys " + std::to_string(c.header.nesys) + " given)");
            plugins::CSTR_READ_TEXT(c.header, QV2, c.r(0), c.r(1), c.r(2));
            // Kept because the tied point moves by -A S dtheta under a small body rotation dtheta;
            // the update needs that product at each call.
            c.S = core::ASYM(c.r);
        },
        [](cstr_qv2_pelagor_type& c, const plugins::cstr_body_call& b) {
            // The update writes gradient rows 1 to 6, so a smaller body would be written past its
            // column.
            if (b.ndof < 6) refuse(QV2, "the body has " + std::to_string(b.ndof) + " coordinates, six are needed");
            c.body_ndof = b.ndof;
            c.BQ = b.Q;
            c.AMAT = b.amat;
            c.body_node = b.node;
            c.BG = b.grad;
            plugins::CSTR_ZERO_GRADIENT(c.BG, c.body_ndof, 6);
        },
        [](cstr_qv2_pelagor_type& c, const plugins::cstr_esys_call& e) {
            // Must precede the cast below, which checks nothing itself.
            if (!is_wave_body(e.instance)) refuse(QV2, "the external system is not a wave body of this library");
            if (e.ndof < 6) refuse(QV2, "the wave body has " + std::to_string(e.ndof) + " states, six are needed");
            // A null AMAT marks a body not yet bound; its orientation is needed here to fix the
            // reference directions.
            if (!c.AMAT) refuse(QV2, "the body is bound after the wave body");
            c.wave_body = static_cast<const pelagor_body_type*>(e.instance);
            c.system_ndof = e.ndof;
            c.EG = e.grad;
            plugins::CSTR_ZERO_GRADIENT(c.EG, c.system_ndof, 6);
            // Reference directions: A0 e_i and M W0 f_i are the two unit vectors across the
            // global axis i.
            const Eigen::Map<const Mat3> A0(c.AMAT);
            const Mat3& M = wave_to_global();
            for (int i = 0; i < 3; ++i) {
                Vec3 axis = Vec3::Unit(i), t1 = Vec3::Zero(), t2 = Vec3::Zero();
                core::GET_TWO_PLANE_VECTORS(axis, t1, t2);
                // The transposes carry t1 and t2 back into each body's own frame. M is its own
                // inverse, so M W0 f_i gives t2 again; t1 and t2 are perpendicular, hence the
                // orientation residuals start at zero whatever the initial attitudes.
                c.E0.col(i) = A0.transpose() * t1;
                c.E0.col(3 + i) = c.wave_body->AMAT.transpose() * (M * t2);
            }
        });
}

void CSTR_QV2_PELAGOR_UPDATE(void* slot, double /*time*/) {
    cstr_qv2_pelagor_type& c = plugins::CSTR_RECORD<cstr_qv2_pelagor_type>(slot);
    // The counts were checked at binding; a caller that announced the participants and did not
    // bind them is only found here.
    if (!c.wave_body) refuse(QV2, "the body or the wave body was never bound");
    const int nb = c.body_ndof, ne = c.system_ndof;
    plugins::CSTR_ZERO_GRADIENT(c.BG, nb, 6);
    plugins::CSTR_ZERO_GRADIENT(c.EG, ne, 6);
    // Row and equation count from 1, one column per equation. With nb = 8, BG(4, 2) is element 3 +
    // 1 * 8 = 11; rows above 6 stay zero.
    auto BG = [&](int row, int eq) -> double& { return c.BG[(row - 1) + (eq - 1) * nb]; };
    auto EG = [&](int row, int eq) -> double& { return c.EG[(row - 1) + (eq - 1) * ne]; };
    const Eigen::Map<const Mat3> A(c.AMAT);
    const Mat3& W = c.wave_body->AMAT;
    const Mat3& M = wave_to_global();
    const Eigen::Map<const Vec3> qw(c.wave_body->QALL);
    double* GEQ = c.header.GEQ;

    // Position: the body point on the wave body's reference point.
    const Vec3 gap = Eigen::Map<const Vec3>(c.BQ) + A * c.r - M * qw;
    const Mat3 AS = A * c.S;
    for (int e = 1; e <= 3; ++e) {
        GEQ[e - 1] = gap(e - 1);
        BG(e, e) = 1.0;
        // The minus sign comes from dtheta x r = -(r x dtheta).
        for (int j = 1; j <= 3; ++j) {
            BG(3 + j, e) = -AS(e - 1, j - 1);
            EG(j, e) = -M(e - 1, j - 1);
        }
    }
    // Orientation: the products of the two sets of reference directions.
    for (int i = 1; i <= 3; ++i) {
        const Vec3 a = A * c.E0.col(i - 1);
        const Vec3 b = M * (W * c.E0.col(2 + i));
        GEQ[2 + i] = a.dot(b);
        // Turning e by dtheta changes a.b by (dtheta x e).(A^T b) = dtheta.(e x A^T b), so this
        // cross product is the gradient. The wave body's follows alike, with M standing for its
        // own transpose. Translations do not enter these equations.
        const Vec3 gb = core::CROSSPROD(c.E0.col(i - 1), A.transpose() * b);
        const Vec3 ge = core::CROSSPROD(c.E0.col(2 + i), W.transpose() * (M * a));
        for (int j = 1; j <= 3; ++j) {
            BG(3 + j, 3 + i) = gb(j - 1);
            EG(3 + j, 3 + i) = ge(j - 1);
        }
    }
}

void CSTR_PELAGOR_FORCED_DISP_INIT(const plugins::cstr_init_args& a) {
    plugins::CSTR_INIT_DISPATCH(
        pelagor_constraint_state().forced, FORCED, a,
        [](cstr_pelagor_forced_disp_type& c) {
            if (c.header.nesys < 1)
                refuse(FORCED, "an external system is moved (nesys " + std::to_string(c.header.nesys) + " given)");
            double frequency = 0.0, phase = 0.0;
            plugins::CSTR_READ_TEXT(c.header, FORCED, c.k, c.A, frequency, phase);
            // Since k indexes GEQ and the states, this range also rules out an neq below 1.
            if (c.k < 1 || c.k > c.header.neq)
                refuse(FORCED, "the moved state " + std::to_string(c.k) + " is not among the " +
                                   std::to_string(c.header.neq) + " held ones");
            // The text gives Hz and degrees: 0.1 Hz becomes 0.6283 rad/s, and 90 degrees 1.5708
            // rad.
            c.omega = frequency * 6.283185307179586;
            c.phi = phase / 180.0 * 3.141592653589793;
        },
        [](cstr_pelagor_forced_disp_type&, const plugins::cstr_body_call&) {},  // bodies take no part
        [](cstr_pelagor_forced_disp_type& c, const plugins::cstr_esys_call& e) {
            if (c.header.neq > e.ndof)
                refuse(FORCED, "neq " + std::to_string(c.header.neq) + " exceeds the system's " +
                                   std::to_string(e.ndof) + " states");
            c.system_ndof = e.ndof;
            c.EQ = e.state;
            c.EG = e.grad;
            plugins::CSTR_ZERO_GRADIENT(c.EG, c.system_ndof, c.header.neq);
        });
}

void CSTR_PELAGOR_FORCED_DISP_UPDATE(void* slot, double time) {
    cstr_pelagor_forced_disp_type& c = plugins::CSTR_RECORD<cstr_pelagor_forced_disp_type>(slot);
    if (!c.EQ) refuse(FORCED, "no external system was bound");  // announced, never bound
    const int neq = c.header.neq, n = c.system_ndof;
    plugins::CSTR_ZERO_GRADIENT(c.EG, n, neq);
    for (int e = 0; e < neq; ++e) {
        c.header.GEQ[e] = c.EQ[e];
        // Diagonal of a column-ordered n x neq array: with n = 6, e = 2 is element 14.
        c.EG[e + e * n] = 1.0;
    }
    // Overwrites the plain residual of state k. The prescribed part depends on time alone, so the
    // unit gradient still holds. Amplitude 2, 0.1 Hz and zero phase give q(k) - 2 at t = 2.5 s.
    c.header.GEQ[c.k - 1] = c.EQ[c.k - 1] - c.A * std::sin(c.omega * time + c.phi);
}

}  // namespace ardvane::pelagor
