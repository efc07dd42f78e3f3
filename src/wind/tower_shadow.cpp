#include "wind/tower_shadow.hpp"

#include <cmath>

#include "body/body.hpp"
#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "topology/c2def.hpp"
#include "topology/input_util.hpp"
#include "wind/wind_reader.hpp"
#include "topology/mainbody.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::wind {

namespace {

// What distinguishes the four sub-blocks when they are read.
struct reader_kind {
    const char* block;
    bool per_tower;    // z along a main body (not negative), `tower_mbdy_link`, no offset
    bool with_cd;      // `radius` takes z, r and the drag coefficient
    const char* nsec_missing;
    const char* z_negative;
    const char* success;
    const char* failure;
};

constexpr reader_kind POT{"tower_shadow_potential", false, false,
                          "*** ERROR ***  in tower shadow input - nsec not specifyed before radius", "",
                          "Tower shadow (potential flow) commands read with succes",
                          "*** ERROR *** Not all needed Tower shadow (potential flow) commands present - error"};
constexpr reader_kind JET{"tower_shadow_jet", false, true,
                          "*** ERROR ***  in tower shadow input - nsec not specifyed before radius", "",
                          "Tower shadow (jet model) commands read with succes",
                          "*** ERROR *** Not all needed Tower shadow (jet model) commands present - error"};
constexpr reader_kind POT2{"tower_shadow_potential_2", true, false,
                           "*** ERROR ***  in tower shadow2 input - nsec not specifyed before radius",
                           "*** ERROR ***  in tower shadow2 input - Z coordinate negative!",
                           "Tower shadow (potential2 flow) commands read with succes",
                           "*** ERROR *** Not all needed Tower shadow (potential2 flow) commands present - error"};
constexpr reader_kind JET2{"tower_shadow_jet_2", true, true,
                           "*** ERROR ***  in tower shadow jet2 input - nsec not specifyed before radius",
                           "*** ERROR ***  in tower shadow jet2 input - Z coordinate negative!",
                           "Tower shadow (jet2 flow) commands read with succes",
                           "*** ERROR *** Not all needed Tower shadow (jet2 flow) commands present - error"};

// Reads one sub-block. A fault that ends the reading (unreadable numbers, `radius` before
// `nsec`, a negative height) passes over the rest of the sub-block to its `end`.
void read_tower(core::masterfile_type*& mf, tshadow_input_type& in, const reader_kind& kind) {
    std::string line;
    core::words_type w;
    int reset = 0;
    bool nsec_given = false, link_given = false;
    double v[3] = {};
    auto give_up = [&] { core::skip_block(mf, kind.block); };
    for (;;) {
        core::read_command(mf, line, w, reset, kind.block);
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") break;
        int status = 0;
        if (key == "nsec") {
            core::GET_PARAMETERS(w, 2, 1, v, status);
            if (status != 0) return give_up();
            in.nsec = core::round_int(v[0]);
            in.SEC.clear();
            nsec_given = true;
        } else if (key == "tower_offset" && !kind.per_tower) {
            core::GET_PARAMETERS(w, 2, 1, v, status);
            if (status != 0) return give_up();
            in.tower_offset = v[0];
        } else if (key == "tower_mbdy_link" && kind.per_tower) {
            in.tower_mbdy_link = w.word[2];
            link_given = true;
        } else if (key == "radius") {
            if (!nsec_given) {
                core::message(kind.nsec_missing);
                return give_up();
            }
            core::GET_PARAMETERS(w, 2, kind.with_cd ? 3 : 2, v, status);
            if (status != 0) return give_up();
            if (static_cast<int>(in.SEC.size()) >= in.nsec) {
                // The list holds `nsec` sections: no room for this one.
                topology::command_line_error(*mf);
                continue;
            }
            in.SEC.push_back({v[0], v[1], kind.with_cd ? v[2] : 0.0});
            if (kind.per_tower && v[0] < 0.0) {
                core::message(kind.z_negative);
                return give_up();
            }
        } else {
            unknown_command(mf, w);
        }
    }
    const bool complete = nsec_given && !in.SEC.empty() && static_cast<int>(in.SEC.size()) == in.nsec &&
                          (link_given || !kind.per_tower);
    core::message(complete ? kind.success : kind.failure);
}

// Radius and drag coefficient between sections i and i + 1 (extrapolated outside them); a
// single section gives its own values.
void section_values(const std::vector<tshadow_section_type>& s, int i, double z, double& r, double& cd) {
    if (s.size() == 1) {
        r = s[0].r;
        cd = s[0].cd;
        return;
    }
    r = core::INTPOL(z, s[i].z, s[i + 1].z, s[i].r, s[i + 1].r);
    cd = core::INTPOL(z, s[i].z, s[i + 1].z, s[i].cd, s[i + 1].cd);
}

// Section lookup of a fixed tower (heights decreasing from the base): the pair i, i + 1 that
// brackets z.
void fixed_section(const tshadow_input_type& in, double z, double& r, double& cd) {
    const int n = static_cast<int>(in.SEC.size());
    int i = 0;
    while (i < n - 1 && in.SEC[i].z > z) ++i;
    section_values(in.SEC, std::max(i - 1, 0), z, r, cd);
}

// Section lookup of a per-tower description (heights increasing along the main body). The
// models ask only for heights from the first to the last section.
void tower_section(const tshadow_input_type& in, double z, double& r, double& cd) {
    const int n = static_cast<int>(in.SEC.size());
    int i = 0;
    while (i < n - 2 && in.SEC[i + 1].z < z) ++i;
    section_values(in.SEC, i, z, r, cd);
}

void apply_factors(const Vec3& V, const Vec3& d, Vec3& factors) {
    for (int k = 0; k < 3; ++k) {
        factors[k] = std::abs(V[k]) > 1e-6 ? factors[k] * (V[k] + d[k]) / V[k] : 1.0;
    }
}

void inside_tower() { core::message("*** ERROR *** Wind speed requested inside tubular tower ..."); }

// Disturbance of the potential flow in wind-aligned coordinates (xi across, eta along the
// wind, both over the radius); inside the tower the wind across the axis is cancelled.
Vec3 potential_flow(double xi, double eta, double vperp) {
    const double m = xi * xi + eta * eta;
    if (std::sqrt(m) < 1.0) {
        inside_tower();
        return Vec3(0.0, -vperp, 0.0);
    }
    return Vec3(-2.0 * xi * eta / (m * m) * vperp, (xi * xi - eta * eta) / (m * m) * vperp, 0.0);
}

// Deficit of the plane jet at lateral distance x, wake half-width b; inside the tower
// (radius above the distance) the wind across the axis is cancelled.
Vec3 jet_wake(double x, double y, double R, double cd, double b, double rho, double vperp) {
    if (R > std::sqrt(x * x + y * y)) {
        inside_tower();
        return Vec3(0.0, -vperp, 0.0);
    }
    const double pi = core::global_vars().PI;
    const double P = rho * vperp * vperp * R / pi * (16.0 / (3.0 * pi) + 0.125) * cd * cd;
    const double t = std::tanh(7.67 * x / b);
    const double w = 0.5 * (1.0 - t * t) * std::sqrt(23.01 * P / b);
    return Vec3(0.0, -w, 0.0);
}

// Wind-aligned frame of a fixed tower: the point turned about the vertical so that the
// horizontal wind blows along +y.
struct fixed_frame {
    double theta, vperp;
    Vec3 P;
};
fixed_frame fixed_tower_frame(const Vec3& pos, const Vec3& V) {
    const double theta = std::atan2(-V[0], V[1]);
    return {theta, std::hypot(V[0], V[1]), core::ROTATE(pos, Vec3(0, 0, -1), theta)};
}

// Re-places a per-tower model when its body has moved, at the first evaluation and then at
// most once per time value.
void update_placement(tshadow_tower_type& t) {
    const double now = core::global_vars().GLOBAL_TIME;
    if (t.placed && !(now > t.last_update)) return;
    t.last_update = now;
    const auto& bodies = body::body_state().BODIES;
    if (t.body_nr < 1 || t.body_nr > static_cast<int>(bodies.size())) return;
    const body::body_type& body = *bodies[static_cast<std::size_t>(t.body_nr - 1)];
    const Vec3 origin = body.QALL.head<3>();
    const bool moved = (origin - t.stored_origin).cwiseAbs().sum() > 1e-6 ||
                       (body.AMAT - t.stored_amat).cwiseAbs().sum() > 1e-6;
    if (t.placed && !moved) return;
    t.placed = true;
    t.stored_origin = origin;
    t.stored_amat = body.AMAT;
    t.base = origin + body.AMAT * t.b;
    t.M = body.AMAT * t.C;
    t.MT = t.M.transpose();
}

// Wind-aligned frame of a per-tower model: R_m (the tower axes turned about the tower axis
// so that the wind across the tower blows along the second axis) and the point in it.
struct tower_frame {
    double vperp;
    Mat3 Rm;
    Vec3 p;
};
tower_frame per_tower_frame(const Vec3& pos, const Vec3& V, const tshadow_tower_type& t) {
    const Vec3 v = t.MT * V;
    const double theta = std::atan2(-v[0], v[1]);
    const Mat3 Rm = core::ROTATE_MAT(t.M, t.M.col(2), theta);
    return {std::hypot(v[0], v[1]), Rm, Rm.transpose() * (pos - t.base)};
}

void init_tower(tshadow_tower_type& t) {
    topology::mainbody_type& mb = topology::GET_MAIN_BODY_INPUT_BY_NAME(t.input.tower_mbdy_link);
    if (!mb.C2DEF_INPUT || mb.BODY_NR_VEC.empty()) {
        core::msg("*** ERROR *** Tower shadow: main body ", t.input.tower_mbdy_link, " has no centre line");
        throw StopRun{1, ""};
    }
    topology::GET_BODY_POSNORIENTATION(*mb.C2DEF_INPUT, 0.0, t.b, t.C);
    t.CT = t.C.transpose();
    t.body_nr = mb.BODY_NR_VEC.front();
    t.placed = false;
}

}  // namespace

TowerShadowState& tower_shadow_state() {
    static TowerShadowState s;
    return s;
}

void reset_tower_shadow_state() { tower_shadow_state() = TowerShadowState{}; }

void TSHADOW_POT_INPUT(core::masterfile_type*& mf) { read_tower(mf, tower_shadow_state().pot, POT); }
void TSHADOW_JET_INPUT(core::masterfile_type*& mf) { read_tower(mf, tower_shadow_state().jet, JET); }
void TSHADOW_POT2_INPUT(core::masterfile_type*& mf, tshadow_tower_type& tower) { read_tower(mf, tower.input, POT2); }
void TSHADOW_JET2_INPUT(core::masterfile_type*& mf, tshadow_tower_type& tower) { read_tower(mf, tower.input, JET2); }

tshadow_tower_type& INC_TP2V_ALL(std::deque<tshadow_tower_type>& list) { return list.emplace_back(); }
tshadow_tower_type& INC_TJ2V_ALL(std::deque<tshadow_tower_type>& list) { return list.emplace_back(); }

void TSHADOW_POT2_INIT(tshadow_tower_type& tower) {
    core::message("Initialization of tower shadow pot 2 model");
    init_tower(tower);
}

void TSHADOW_JET2_INIT(tshadow_tower_type& tower) {
    core::message("Initialization of tower shadow jet 2 model");
    init_tower(tower);
}

void TSHADOW_POT_CALC(const Vec3& pos, const Vec3& V, Vec3& factors) {
    const tshadow_input_type& in = tower_shadow_state().pot;
    if (in.SEC.empty()) return;
    const fixed_frame f = fixed_tower_frame(pos, V);
    const double x = f.P[0], y = f.P[1], z = f.P[2] - in.tower_offset;
    const double z_top = in.SEC.back().z;
    double R = 0.0, cd = 0.0, beta = 0.0, xi = 0.0;
    if (z > z_top) {
        fixed_section(in, z, R, cd);
        xi = x / R;
    } else {
        fixed_section(in, z_top, R, cd);
        beta = std::atan2(z_top - z, x);
        xi = std::sqrt(x * x + (z - z_top) * (z - z_top)) / R;
    }
    const Vec3 d_w = potential_flow(xi, y / R, f.vperp);
    const Vec3 d = core::ROTATE(core::ROTATE(d_w, Vec3(0, 1, 0), beta), Vec3(0, 0, -1), -f.theta);
    apply_factors(V, d, factors);
}

void TSHADOW_POT2_CALC(const Vec3& pos, const Vec3& V, tshadow_tower_type& tower, Vec3& factors) {
    const tshadow_input_type& in = tower.input;
    if (in.SEC.empty()) return;
    update_placement(tower);
    const tower_frame f = per_tower_frame(pos, V, tower);
    const double x = f.p[0], y = f.p[1], z = f.p[2];
    const double z1 = in.SEC.front().z, z_top = in.SEC.back().z;
    double R = 0.0, cd = 0.0, beta = 0.0, xi = 0.0;
    if (z >= z1 && z <= z_top) {
        tower_section(in, z, R, cd);
        xi = x / R;
    } else {
        // Above the top, and (measured from the top as well) below the base.
        tower_section(in, z > z_top ? z_top : z1, R, cd);
        beta = std::atan2(z - z_top, x);
        xi = std::sqrt(x * x + (z - z_top) * (z - z_top)) / R;
    }
    const Vec3 d_w = potential_flow(xi, y / R, f.vperp);
    const Vec3 d = f.Rm * core::ROTATE(d_w, Vec3(0, -1, 0), beta);
    apply_factors(V, d, factors);
}

void TSHADOW_JET_CALC(const Vec3& pos, const Vec3& V, Vec3& factors) {
    const tshadow_input_type& in = tower_shadow_state().jet;
    if (in.SEC.empty()) return;
    const fixed_frame f = fixed_tower_frame(pos, V);
    double x = f.P[0];
    const double y = f.P[1], z = f.P[2] - in.tower_offset;
    const double z_top = in.SEC.back().z;
    double R = 0.0, cd = 0.0;
    if (z >= z_top) {
        fixed_section(in, z, R, cd);
    } else {
        fixed_section(in, z_top, R, cd);
        x = std::sqrt(x * x + (z - z_top) * (z - z_top));
    }
    const double b = double(5.844f) * R + std::abs(y);
    const Vec3 d_w = jet_wake(x, y, R, cd, b, wind_state().wind.density, f.vperp);
    apply_factors(V, core::ROTATE(d_w, Vec3(0, 0, -1), -f.theta), factors);
}

void TSHADOW_JET2_CALC(const Vec3& pos, const Vec3& V, tshadow_tower_type& tower, Vec3& factors) {
    const tshadow_input_type& in = tower.input;
    if (in.SEC.empty()) return;
    update_placement(tower);
    const tower_frame f = per_tower_frame(pos, V, tower);
    double x = f.p[0];
    const double y = f.p[1], z = f.p[2];
    const double z1 = in.SEC.front().z, z_top = in.SEC.back().z;
    double R = 0.0, cd = 0.0, b = 0.0;
    if (z >= z1 && z <= z_top) {
        tower_section(in, z, R, cd);
        b = double(5.844f) * R + std::abs(y);
    } else {
        tower_section(in, z > z_top ? z_top : z1, R, cd);
        x = std::sqrt(x * x + (z - z_top) * (z - z_top));
        b = double(2.922f) * R + std::abs(y);
    }
    const Vec3 d_w = jet_wake(x, y, R, cd, b, tower.density, f.vperp);
    apply_factors(V, f.Rm * d_w, factors);
}

}  // namespace ardvane::wind
