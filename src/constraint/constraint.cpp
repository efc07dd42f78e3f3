#include "constraint/constraint.hpp"

#include <algorithm>
#include <cmath>

#include "body/body.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "extsys/esys.hpp"

namespace ardvane::constraint {

namespace {
ConstraintModuleState g_state;

// Ramp times at or below this value switch the closing ramp of type 4 off.
constexpr double RAMP_MIN = 1e-6;
// Step of the finite-difference gradients.
constexpr double FD_STEP = 1e-8;

// First 0-based QALL index of the six coordinates of node k (k >= 2) of a body.
int node_offset(const body::body_type& b, int k) { return b.NR + 6 * (k - 2); }

Vec3 fix3(const constraint_type& c, int first) {  // FIX(first : first+2), 1-based first
    return Vec3(c.FIX[first - 1], c.FIX[first], c.FIX[first + 1]);
}

// Type 2: one frame-origin coordinate held.
void update_fixed_coordinate(constraint_type& c) {
    const body::body_type& b = *c.B[0];
    const int d = c.idir - 1;
    c.GEQ(0) = b.QALL(d) - c.FIX[0];
    c.G[0].V(d, 0) = 1.0;
}

// Type 3: frame origin and rotation coordinates held.
void update_fixed_frame(constraint_type& c) {
    const body::body_type& b = *c.B[0];
    for (int j = 0; j < 6; ++j) {
        c.GEQ(j) = b.QALL(j) - c.FIX[j];
        c.G[0].V(j, j) = 1.0;
    }
}

// Type 4: the point vref(:, 0) (+ displacement) of body 1 coincides with vref(:, 1) of body 2.
// Gradient columns (one per equation j, a_j the j-th row of AMAT): s e_j on the origin, s X x a_j
// on the frame rotation, s a_j on the node's displacement (s = 1 for body 1, -1 for body 2).
void update_coincident_points(constraint_type& c) {
    const double ramp = c.FIX[0];
    if (ramp > RAMP_MIN) {
        const double t = core::global_vars().GLOBAL_TIME;
        double f = 1.0;
        if (ramp > t) {
            const double s = std::sin(0.5 * M_PI * t / ramp);
            f = s * s;
        }
        c.vref.col(0) = fix3(c, 5) - f * fix3(c, 2);
    }
    Vec3 gap;
    for (int i = 0; i < 2; ++i) {
        const body::body_type& b = *c.B[i];
        const double s = i == 0 ? 1.0 : -1.0;
        const int k = c.NODE[i];
        const int node = k > 1 ? node_offset(b, k) : -1;
        Vec3 X = c.vref.col(i);
        if (node >= 0) X += b.QALL.segment<3>(node);
        const Vec3 p = b.QALL.head<3>() + b.AMAT * X;
        if (i == 0)
            gap = p;
        else
            gap -= p;
        MatX& V = c.G[i].V;
        const Eigen::Index ld = V.rows();
        double* g = V.data();
        for (int j = 0; j < 3; ++j, g += ld) {
            const Vec3 a = b.AMAT.row(j).transpose();
            g[0] = g[1] = g[2] = 0.0;
            g[j] = s;
            Eigen::Map<Vec3>(g + 3) = s * X.cross(a);
            if (node >= 0) Eigen::Map<Vec3>(g + node) = s * a;
        }
    }
    c.GEQ.head<3>() = gap;
}

// Types 6, 12, 13: the direction vref(:, 2) of body 1 perpendicular to vref(:, 3) of body 2
// (or to the global FIX(4:6) with one body). With Y_i = A_i W_i, W_i = v_i + theta_i x v_i
// (theta the held node's rotation coordinates) and the other body's direction Y_o, the
// gradient rows are W_i x (A_i^T Y_o) for the frame's rotation coordinates (whose rate is the
// angular velocity in body axes: d(A W) = A (dpsi x W)) and v_i x (A_i^T Y_o) for the node's.
void update_perpendicular(constraint_type& c) {
    Vec3 Y[2], W[2];
    int rot[2] = {-1, -1};  // first row of the held node's rotation coordinates
    const auto carried = [&](int i) {
        const body::body_type& b = *c.B[i];
        W[i] = c.vref.col(2 + i);
        const int k = c.NODE[i];
        if (k > 1) {
            rot[i] = node_offset(b, k) + 3;
            W[i] += b.QALL.segment<3>(rot[i]).cross(Vec3(c.vref.col(2 + i)));
        }
        Y[i] = b.AMAT * W[i];
    };
    carried(0);
    if (c.nbodies == 2)
        carried(1);
    else
        Y[1] = fix3(c, 4);
    c.GEQ(0) = Y[0].dot(Y[1]);
    for (int i = 0; i < c.nbodies; ++i) {
        const body::body_type& b = *c.B[i];
        const Vec3 other = b.AMAT.transpose() * Y[1 - i];  // in body i's axes
        c.PERP_STATE.col(i) = W[i];
        c.PERP_STATE.col(2 + i) = other;
        double* g = c.G[i].V.data();
        Eigen::Map<Vec3>(g + 3) = W[i].cross(other);
        if (rot[i] >= 0) Eigen::Map<Vec3>(g + rot[i]) = Vec3(c.vref.col(2 + i)).cross(other);
    }
}

// Types 12 and 13: body 2's direction turned about the bearing axis by phi.
void update_prescribed_rotation(constraint_type& c, double phi) {
    c.vref.col(2) = fix3(c, 8);
    c.vref.col(3) = fix3(c, 11) * std::cos(phi) - fix3(c, 14) * std::sin(phi);
    update_perpendicular(c);
}

// Angle of a type-12 constraint at `time`. A speed changed since the last evaluation takes
// effect from the previous time step on (never before time 0), so the angle stays
// continuous: it advances by the new speed x time step from where the old speed left it.
double prescribed_angle(constraint_type& c, double time) {
    const double speed = c.FIX[0];
    if (speed != c.phase_speed) {
        const double since = std::max(time - core::global_vars().GLOBAL_DELTAT, 0.0);
        c.phase_offset += (c.phase_speed - speed) * since;
        c.phase_speed = speed;
    }
    return speed * time + c.phase_offset;
}

// Type 13: keeps the angle of this evaluation in the history, a new entry for a later time
// (an earlier time starts the history afresh).
void record_outside_angle(constraint_type& c, double time) {
    if (c.angle_levels == 0 || time < c.ANGLE_TIME[0]) {
        c.angle_levels = 1;
    } else if (time > c.ANGLE_TIME[0]) {
        for (int k = 2; k > 0; --k) {
            c.ANGLE_TIME[k] = c.ANGLE_TIME[k - 1];
            c.ANGLE_HISTORY[k] = c.ANGLE_HISTORY[k - 1];
        }
        c.angle_levels = std::min(c.angle_levels + 1, 3);
    }
    c.ANGLE_TIME[0] = time;
    c.ANGLE_HISTORY[0] = c.FIX[0];
}

// True when the record has the sizes that CONSTRAINT_CREATE gives its type: records made
// by other means (hand-made test records, a code without equations here) are not evaluated.
bool evaluable(const constraint_type& c, int neq, int nfix) {
    return c.neq == neq && static_cast<int>(c.FIX.size()) == nfix && c.GEQ.size() == neq &&
           static_cast<int>(c.G.size()) >= c.nbodies;
}

int participant_dofs(const constraint_type& c, int i) {
    return i < c.nbodies ? c.B[i]->NDOF : c.E[i - c.nbodies]->NTOT;
}

}  // namespace

void gradient_product_add(const constraint_block& G, Eigen::Ref<const VecX> x, double sign,
                          VecX& out) {
    if (G.SPARSE) {
        for (int e = 0; e < x.size(); ++e) {
            const double v = sign * x(e);
            out.head<6>() += v * G.V.col(e).head<6>();
            if (G.NODE_ROW >= 0) out.segment<6>(G.NODE_ROW) += v * G.V.col(e).segment<6>(G.NODE_ROW);
        }
    } else {
        out.noalias() += sign * (G.V * x);
    }
}

ConstraintModuleState& constraint_module_state() { return g_state; }
void reset_constraint_module_state() { g_state = ConstraintModuleState{}; }

Vec3 node_position(const body::body_type& b, int k) {
    if (k <= 1 || b.NELEM < 1) return Vec3::Zero();
    if (k <= b.NELEM) return b.ELEM[k - 1].POS1;
    const auto& last = b.ELEM[b.NELEM - 1];
    return last.POS1 + last.CHORD;
}

void CONSTRAINT_CREATE(constraint_type& c, int type) {
    c.type = type;
    int nfix = 0;
    switch (type) {
        case 0: return;
        case 2: c.neq = 1; c.nbodies = 1; nfix = 1; break;
        case 3: c.neq = 6; c.nbodies = 1; nfix = 6; break;
        case 4: c.neq = 3; c.nbodies = 2; nfix = 7; break;
        case 6: c.neq = 1; c.nbodies = 2; nfix = 6; break;
        case 12:
        case 13: c.neq = 1; c.nbodies = 2; nfix = 16; break;
        case 100: break;
        default:
            throw StopRun{1, core::cat("*** ERROR *** Unknown constraint type code ", type)};
    }
    if (type != 100) c.nesys = 0;
    const int np = c.nbodies + c.nesys;
    c.G.assign(static_cast<std::size_t>(np), constraint_block{});
    c.WRK.assign(static_cast<std::size_t>(np), constraint_block{});
    c.REACTION.assign(static_cast<std::size_t>(np), reaction_block{});
    c.B.assign(static_cast<std::size_t>(c.nbodies), nullptr);
    c.E.assign(static_cast<std::size_t>(c.nesys), nullptr);
    c.NODE.assign(type == 100 ? static_cast<std::size_t>(np) : 2u, 0);
    c.GEQ = VecX::Zero(c.neq);
    // Types 6, 12 and 13 are written in full by their kind; zeros keep them defined.
    c.FIX.assign(static_cast<std::size_t>(nfix), 0.0);
}

void CONSTRAINT_INITIALISE(constraint_type& c) {
    if (c.type == 0) return;
    const int np = c.nbodies + (c.type == 100 ? c.nesys : 0);
    for (int i = 0; i < np; ++i) {
        const int n = participant_dofs(c, i);
        c.G[i].V = MatX::Zero(n, c.neq);
        c.WRK[i].V = MatX::Zero(n, c.neq);
        c.REACTION[i].V = VecX::Zero(n);
        // The built-in types write only the frame rows and those of their node (4, 6, 12, 13).
        const bool builtin = c.type != 100 && i < c.nbodies;
        c.G[i].SPARSE = builtin;
        c.G[i].NODE_ROW = -1;
        if (builtin && c.type != 2 && c.type != 3 && i < static_cast<int>(c.NODE.size()) &&
            c.NODE[i] > 1 && node_offset(*c.B[i], c.NODE[i]) + 6 <= n)
            c.G[i].NODE_ROW = node_offset(*c.B[i], c.NODE[i]);
        else if (builtin && c.type != 2 && c.type != 3 && i < static_cast<int>(c.NODE.size()) &&
                 c.NODE[i] > 1)
            c.G[i].SPARSE = false;  // a node outside the body: leave the block general
    }
    switch (c.type) {
        case 2:
            c.FIX[0] = c.B[0]->QALL(c.idir - 1);
            break;
        case 3:
            for (int j = 0; j < 6; ++j) c.FIX[j] = c.B[0]->QALL(j);
            break;
        case 4: {
            const body::body_type& b1 = *c.B[0];
            const body::body_type& b2 = *c.B[1];
            c.vref.col(0) = node_position(b1, c.NODE[0]);
            c.vref.col(1) = node_position(b2, c.NODE[1]);
            const Vec3 X1 = b1.QALL.head<3>() + b1.AMAT * c.vref.col(0);
            const Vec3 X2 = b2.QALL.head<3>() + b2.AMAT * c.vref.col(1);
            const Vec3 d = b1.AMAT.transpose() * (X2 - X1);
            c.vref.col(0) += d;
            if (c.FIX[0] > RAMP_MIN) {
                for (int m = 0; m < 3; ++m) {
                    c.FIX[1 + m] = d(m);
                    c.FIX[4 + m] = c.vref(m, 0);
                }
            }
            break;
        }
        case 6:
            for (int i = 0; i < c.nbodies; ++i)
                c.vref.col(2 + i) = c.B[i]->AMAT.transpose() * fix3(c, 3 * i + 1);
            break;
        case 12:
        case 13: {
            c.phase_speed = c.FIX[0];
            c.phase_offset = 0.0;
            const Vec3 p1 = fix3(c, 2), p2 = fix3(c, 5);
            const Vec3 a = c.B[0]->AMAT.transpose() * p2;
            const Vec3 b = c.B[1]->AMAT.transpose() * p1;
            const Vec3 e = c.B[1]->AMAT.transpose() * p2;
            for (int m = 0; m < 3; ++m) {
                c.FIX[7 + m] = a(m);
                c.FIX[10 + m] = b(m);
                c.FIX[13 + m] = e(m);
            }
            break;
        }
        case 100:
            break;
        default:
            throw StopRun{1, core::cat("*** ERROR *** Unknown constraint type code ", c.type)};
    }
}

void CONSTRAINT_UPDATE_T(constraint_type& c, double time) {
    if (c.active && c.release_time >= 0.0 && time >= c.release_time) c.active = false;
    if (!c.active) {
        const int n = std::min<int>(c.neq, static_cast<int>(c.LAMBDA.size()));
        for (int j = 0; j < n; ++j) c.GEQ(j) = c.LAMBDA[static_cast<std::size_t>(j)];
        return;
    }
    switch (c.type) {
        case 2:
            if (evaluable(c, 1, 1) && c.idir >= 1 && c.idir <= 3) update_fixed_coordinate(c);
            break;
        case 3:
            if (evaluable(c, 6, 6)) update_fixed_frame(c);
            break;
        case 4:
            if (evaluable(c, 3, 7)) update_coincident_points(c);
            break;
        case 6:
            if (evaluable(c, 1, 6)) update_perpendicular(c);
            break;
        case 12:
            if (evaluable(c, 1, 16)) update_prescribed_rotation(c, prescribed_angle(c, time));
            break;
        case 13:
            if (evaluable(c, 1, 16)) {
                record_outside_angle(c, time);
                update_prescribed_rotation(c, c.FIX[0]);
            }
            break;
        case 100: CONSTRAINT_DLL_UPDATE(time, c.dll_index); break;
        default: break;  // no kind creates other codes: nothing to evaluate
    }
}

void CONSTRAINT_UPDATE(constraint_type& c) { CONSTRAINT_UPDATE_T(c, 0.0); }

namespace {

Vec3 at3(const VecX& v, int i) { return v.segment<3>(i); }

// Type 4: the gap's rates, one level: dX/dt of A X carried by the body, X moving in its axes
// at Xd, Xdd, is A (w x X + Xd); its second derivative A (w' x X + w x (w x X) + 2 w x Xd +
// Xdd), w the angular velocity in body axes. Body 1's point moves in its axes with the
// closing ramp.
Vec3 coincident_points_rate(const constraint_type& c, double time, bool acc) {
    Vec3 out = Vec3::Zero();
    for (int i = 0; i < 2; ++i) {
        const body::body_type& b = *c.B[i];
        const VecX& qd = b.QALLDOT;
        const VecX& qdd = b.QALLDOT2;
        Vec3 X = c.vref.col(i), Xd = Vec3::Zero(), Xdd = Vec3::Zero();
        const double ramp = c.FIX[0];
        if (i == 0 && ramp > RAMP_MIN) {
            // vref = FIX(5:7) - f FIX(2:4), f = sin^2(theta), theta = pi t / (2 ramp).
            double f = 1.0, fd = 0.0, fdd = 0.0;
            if (ramp > time) {
                const double om = 0.5 * M_PI / ramp, th = om * time;
                f = std::sin(th) * std::sin(th);
                fd = om * std::sin(2.0 * th);
                fdd = 2.0 * om * om * std::cos(2.0 * th);
            }
            X = fix3(c, 5) - f * fix3(c, 2);
            Xd = -fd * fix3(c, 2);
            Xdd = -fdd * fix3(c, 2);
        }
        const int k = c.NODE[i];
        if (k > 1) {
            const int off = node_offset(b, k);
            X += at3(b.QALL, off);
            Xd += at3(qd, off);
            if (acc) Xdd += at3(qdd, off);
        }
        const Vec3 w = at3(qd, 3);
        const Vec3 wX = w.cross(X);
        Vec3 r;
        if (!acc)
            r = at3(qd, 0) + b.AMAT * (wX + Xd);
        else
            r = at3(qdd, 0) +
                b.AMAT * (at3(qdd, 3).cross(X) + w.cross(wX) + 2.0 * w.cross(Xd) + Xdd);
        if (i == 0)
            out = r;
        else
            out -= r;
    }
    return out;
}

// The turn of body 2's direction of types 12 and 13: its angle and the angle's first two
// rates. Type 12 turns at the bearing's speed; the angle of type 13 is set from outside, and
// its rates are the backward differences of the values it held at its last evaluations.
struct prescribed_turn {
    double phi = 0.0, rate = 0.0, acc = 0.0;
};

prescribed_turn turn_of(const constraint_type& c, double time) {
    prescribed_turn t;
    if (c.type == 12) {
        t.phi = c.phase_speed * time + c.phase_offset;
        t.rate = c.phase_speed;
        return t;
    }
    t.phi = c.FIX[0];
    const auto& tt = c.ANGLE_TIME;
    const auto& a = c.ANGLE_HISTORY;
    if (c.angle_levels >= 2 && tt[0] > tt[1]) {
        t.rate = (a[0] - a[1]) / (tt[0] - tt[1]);
        if (c.angle_levels >= 3 && tt[1] > tt[2])
            t.acc = 2.0 * (t.rate - (a[1] - a[2]) / (tt[1] - tt[2])) / (tt[0] - tt[2]);
    }
    return t;
}

// Body 2's turned direction v = p cos phi - q sin phi and its rates along the turn.
void turned_direction(const constraint_type& c, const prescribed_turn& t, Vec3& v, Vec3& vd,
                      Vec3& vdd) {
    const Vec3 p = fix3(c, 11), q = fix3(c, 14);
    const double cp = std::cos(t.phi), sp = std::sin(t.phi);
    v = p * cp - q * sp;
    const Vec3 dv = -(p * sp + q * cp);  // dv/dphi
    vd = t.rate * dv;
    vdd = t.acc * dv - t.rate * t.rate * v;
}

// Types 6, 12 and 13: rates of Y1 . Y2, one level; types 12 and 13 turn body 2's direction
// (turn_of). Y = A W with W = v + theta x v moving in body axes (see coincident_points_rate
// for the carried vector's rates).
double perpendicular_rate(const constraint_type& c, double time, bool acc) {
    Vec3 Y[2], Yd[2], Ydd[2];
    const bool prescribed = c.type == 12 || c.type == 13;
    const auto carried = [&](int i) {
        const body::body_type& b = *c.B[i];
        const VecX& qd = b.QALLDOT;
        Vec3 v = c.vref.col(2 + i), vd = Vec3::Zero(), vdd = Vec3::Zero();
        const bool turning = prescribed && i == 1;
        if (prescribed) {
            if (i == 0)
                v = fix3(c, 8);
            else
                turned_direction(c, turn_of(c, time), v, vd, vdd);
        }
        Vec3 W = v, Wd = vd, Wdd = vdd;
        const int k = c.NODE[i];
        if (k > 1) {
            const int off = node_offset(b, k) + 3;
            const Vec3 th = at3(b.QALL, off), thd = at3(qd, off);
            W += th.cross(v);
            Wd += thd.cross(v);
            if (turning) Wd += th.cross(vd);
            if (acc) {
                Wdd += at3(b.QALLDOT2, off).cross(v);
                if (turning) Wdd += 2.0 * thd.cross(vd) + th.cross(vdd);
            }
        }
        const Vec3 w = at3(qd, 3);
        const Vec3 wW = w.cross(W);
        Y[i] = b.AMAT * W;
        Yd[i] = b.AMAT * (wW + Wd);
        if (acc)
            Ydd[i] = b.AMAT * (at3(b.QALLDOT2, 3).cross(W) + w.cross(wW) + 2.0 * w.cross(Wd) + Wdd);
    };
    carried(0);
    if (c.nbodies == 2) {
        carried(1);
    } else {
        Y[1] = fix3(c, 4);
        Yd[1].setZero();
        Ydd[1].setZero();
    }
    if (!acc) return Yd[0].dot(Y[1]) + Y[0].dot(Yd[1]);
    return Ydd[0].dot(Y[1]) + 2.0 * Yd[0].dot(Yd[1]) + Y[0].dot(Ydd[1]);
}

// The same at the state of the last update (PERP_STATE, vref as it set them): with
// u_i = w_i x W_i + W_i' (Y_i' = A_i u_i) and o_i = A_i^T Y_o, the velocity level is
// u_0 . o_0 + u_1 . o_1, the acceleration level a_0 . o_0 + a_1 . o_1 + 2 (A_0 u_0) . (A_1 u_1),
// a_i = w_i' x W_i + w_i x (w_i x W_i) + 2 w_i x W_i' + W_i''.
double perpendicular_rate_at_update(const constraint_type& c, double time, bool acc) {
    double r = 0.0;
    Vec3 Yd[2];
    for (int i = 0; i < c.nbodies; ++i) {
        const body::body_type& b = *c.B[i];
        const VecX& qd = b.QALLDOT;
        const Vec3 v = c.vref.col(2 + i), W = c.PERP_STATE.col(i);
        Vec3 vd = Vec3::Zero(), vdd = Vec3::Zero();
        const bool turning = (c.type == 12 || c.type == 13) && i == 1;
        if (turning) {
            Vec3 v_turned;
            turned_direction(c, turn_of(c, time), v_turned, vd, vdd);
        }
        Vec3 Wd = vd, Wdd = vdd;
        const int k = c.NODE[i];
        if (k > 1) {
            const int off = node_offset(b, k) + 3;
            const Vec3 thd = at3(qd, off);
            Wd += thd.cross(v);
            if (turning) Wd += at3(b.QALL, off).cross(vd);
            if (acc) {
                Wdd += at3(b.QALLDOT2, off).cross(v);
                if (turning) Wdd += 2.0 * thd.cross(vd) + at3(b.QALL, off).cross(vdd);
            }
        }
        const Vec3 w = at3(qd, 3);
        const Vec3 wW = w.cross(W);
        const Vec3 u = wW + Wd;
        const Vec3 o = c.PERP_STATE.col(2 + i);
        if (!acc) {
            r += u.dot(o);
        } else {
            const Vec3 a = at3(b.QALLDOT2, 3).cross(W) + w.cross(wW) + 2.0 * w.cross(Wd) + Wdd;
            r += a.dot(o);
            Yd[i] = b.AMAT * u;
        }
    }
    if (acc && c.nbodies == 2) r += 2.0 * Yd[0].dot(Yd[1]);
    return r;
}

}  // namespace

bool CONSTRAINT_EQUATION_RATE(const constraint_type& c, double time, int level, double* out,
                              bool at_update) {
    if (!c.active) return false;
    const bool acc = level == 1;
    switch (c.type) {
        case 2: {
            if (!evaluable(c, 1, 1) || c.idir < 1 || c.idir > 3) return false;
            out[0] = (acc ? c.B[0]->QALLDOT2 : c.B[0]->QALLDOT)(c.idir - 1);
            return true;
        }
        case 3: {
            if (!evaluable(c, 6, 6)) return false;
            const VecX& r = acc ? c.B[0]->QALLDOT2 : c.B[0]->QALLDOT;
            for (int j = 0; j < 6; ++j) out[j] = r(j);
            return true;
        }
        case 4: {
            if (!evaluable(c, 3, 7)) return false;
            const Vec3 r = coincident_points_rate(c, time, acc);
            for (int j = 0; j < 3; ++j) out[j] = r(j);
            return true;
        }
        case 6:
            if (!evaluable(c, 1, 6)) return false;
            out[0] = at_update ? perpendicular_rate_at_update(c, time, acc)
                               : perpendicular_rate(c, time, acc);
            return true;
        case 12:
        case 13:
            if (!evaluable(c, 1, 16)) return false;
            out[0] = at_update ? perpendicular_rate_at_update(c, time, acc)
                               : perpendicular_rate(c, time, acc);
            return true;
        case 100:  // the library gives no rates
        default: return false;
    }
}

bool CONSTRAINT_EQUATION_RATES(const constraint_type& c, double time, Eigen::Ref<VecX> vel,
                               Eigen::Ref<VecX> acc) {
    const bool want_vel = vel.size() > 0, want_acc = acc.size() > 0;
    if (!c.active || (!want_vel && !want_acc) || (want_vel && vel.size() < c.neq) ||
        (want_acc && acc.size() < c.neq))
        return false;
    if (want_vel && !CONSTRAINT_EQUATION_RATE(c, time, 0, vel.data())) return false;
    if (want_acc && !CONSTRAINT_EQUATION_RATE(c, time, 1, acc.data())) return false;
    return true;
}

void CONSTRAINT_REACTION(constraint_type& c) {
    const Eigen::Map<const VecX> lambda(c.LAMBDA.data(), static_cast<Eigen::Index>(c.LAMBDA.size()));
    const int np = c.nbodies + c.nesys;
    for (int i = 0; i < np; ++i) {
        if (lambda.size() == c.G[i].V.cols()) c.REACTION[i].V.noalias() = c.G[i].V * lambda;
    }
}

void CONSTRAINT_DUMP(const constraint_type& c) {
    core::message("***CONSTRAINT DUMP BEGIN****");
    core::msg("   TYPE     : ", c.type);
    std::string values = "   VALUE(S) : ";
    for (int j = 0; j < c.GEQ.size(); ++j) values += core::cat(j ? " " : "", c.GEQ(j));
    core::message(values);
}

void constraint_fd_gradients(constraint_type& c, double time) {
    CONSTRAINT_UPDATE_T(c, time);
    const VecX geq0 = c.GEQ;
    for (int i = 0; i < c.nbodies; ++i) {
        body::body_type& b = *c.B[i];
        MatX& W = c.WRK[i].V;
        W.setZero();
        const VecX q0 = b.QALL;
        const Vec4 e0 = b.EULER;
        const Mat3 a0 = b.AMAT;
        for (int m = 0; m < b.NDOF; ++m) {
            if (m >= 3 && m < 6) {
                Vec4 d(1.0, 0.0, 0.0, 0.0);
                d(m - 2) = 0.5 * FD_STEP;
                b.EULER = core::SUMROTREL(e0, d);
                b.AMAT = core::CAMAT(b.EULER);
            } else {
                b.QALL(m) += FD_STEP;
            }
            CONSTRAINT_UPDATE_T(c, time);
            W.row(m) = (c.GEQ - geq0).transpose() / FD_STEP;
            b.QALL = q0;
            b.EULER = e0;
            b.AMAT = a0;
        }
        CONSTRAINT_UPDATE_T(c, time);
    }
    for (int j = 0; j < c.nesys; ++j) {
        extsys::esys_type& e = *c.E[j];
        MatX& W = c.WRK[c.nbodies + j].V;
        W.setZero();
        const VecX q0 = e.QALL;
        for (int m = 0; m < e.NTOT; ++m) {
            e.QALL(m) += FD_STEP;
            CONSTRAINT_UPDATE_T(c, time);
            W.row(m) = (c.GEQ - geq0).transpose() / FD_STEP;
            e.QALL = q0;
        }
        CONSTRAINT_UPDATE_T(c, time);
    }
}

void CONSTRAINT_CHECK_GRADIENTS(constraint_type& c, double time) {
    for (int i = 0; i < c.nbodies; ++i) body::BODY_UPDATE(*c.B[i]);
    constraint_fd_gradients(c, time);
}

}  // namespace ardvane::constraint
