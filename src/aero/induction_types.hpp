#pragma once
// State records of the induction models of a rotor, part of the rotor record (the models
// themselves, in induction/, stand on the floor above). The aerodynamic core creates the rotor
// and writes the free wind of the induction grids; the induction models own the rest.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/types.hpp"

namespace ardvane::aero {

// State of a first-order low-pass filter, owned by its caller (advanced by FIRSTORDERFILT).
struct first_order_filter_type {
    double TAU = 0.0;     // time constant [s]; 0 passes the input through
    double Y = 0.0;       // last output
    double Y_OLD = 0.0;   // output at the start of the current time step
    bool FIRST = true;    // the next call is the first
};

}  // namespace ardvane::aero

namespace ardvane::induction {

// One stage of the dynamic inflow: its time-constant factor is R times the cubic POLY of r/R
// (third power first), its share of the response WEIGHT.
struct dyn_inflow_filter_type {
    std::array<double, 4> POLY{};
    double WEIGHT = 0.0;
    std::vector<double> TAUFAC;  // per radial grid position [m], rewritten by every update
};

// Relation between axial induction factor and local thrust coefficient over the radius,
// a = K1 + K2 CT + K3 CT^2 + K4 CT^3, read from an a-CT file: rows r/R, K1..K4.
struct a_ct_type {
    std::string FILENAME;
    std::string METHOD;                      // "linear" or "akima"
    int NDATA = 0;
    std::vector<std::array<double, 5>> DATA;
    // Akima splines of K1..K4 against r/R (method "akima"); break points and 4 x NDATA
    // coefficients by columns.
    std::array<std::vector<double>, 4> BREAK, COEF;
};

// Per aerodynamic section of a blade: the local coefficients the momentum update keeps.
struct induc_sec_type {
    double CT = 0.0;         // local thrust coefficient
    double CQ = 0.0;         // local tangential-force coefficient
    double TIPLOSS_F = 0.0;  // tip-loss factor
    double AZIMUTH = 0.0;    // azimuth of the section in [0, 2 pi), 0 along the rotor's third axis
    // Scratch of the momentum update, per step: the azimuth by which the grid points pair the
    // blades, and the section's own velocity in its polar axes.
    double AZIMUTH_PAIR = 0.0;
    Vec3 VEL_POLAR = Vec3::Zero();
};

struct induc_blade_type {
    std::vector<induc_sec_type> INDUC_SEC;  // one per section of the blade
};

// One point of the polar momentum grid. Pairs hold the values of the two blades that bracket
// the point's azimuth.
struct bem_grid_point_type {
    double A = 0.0;                       // axial induction factor
    double AM = 0.0;                      // tangential induction factor
    double WSP_NORM = 0.0;                // free-wind speed at the point, at least 0.01
    double TIPLOSS_F = 1.0;
    Vec3 WSP_GLOBAL = Vec3::Zero();       // free wind at the point, global
    Vec3 INDUC_POLAR = Vec3::Zero();      // induced velocity (tangential, axial, radial)
    Vec3 INDUC_GLOBAL = Vec3::Zero();     // induced velocity, global
    std::array<double, 2> CT_BL{}, CQ_BL{}, CT_NOTIP_BL{}, CQ_NOTIP_BL{};
    std::array<double, 2> TIPLOSS_F_BL{1.0, 1.0};
    double CT = 0.0;
    double CQ = 0.0;
    double CT_NOTIP = 0.0;
    double CQ_NOTIP = 0.0;
    Mat3 TRPG = Mat3::Zero();             // polar -> global at the point's azimuth
    Mat3 TGRP = Mat3::Zero();
    std::array<aero::first_order_filter_type, 3> FILT_FW{};  // axial, tangential, radial
    std::array<aero::first_order_filter_type, 3> FILT_NW{};
    double K1 = 0.0, K2 = 0.0, K3 = 0.0, K4 = 0.0;  // a-CT relation at the point
    double A_BEM = 0.0;
    // Near-wake coupling (induction method 2): thrust coefficient of the unreduced loads per
    // bracketing blade and at the point, the near wake's own axial factor and the factor the
    // unreduced loads would give.
    std::array<double, 2> CT_NW_BL{};
    double CT_NW = 0.0;
    double A_NW = 0.0;
    double A_TOTAL = 0.0;
};

// Blade-element momentum record: NAZI azimuth x NRAD radial grid points, the radial
// positions being those of the sections of the rotor's first blade.
struct bem_induction_type {
    int NRAD = 0;
    int NAZI = 0;
    bool A_EXTERNAL = false;                // keep the grid's A instead of computing it
    std::vector<double> RADIUS_ND;          // NRAD radii, fractions of the rotor radius (post-init)
    std::vector<double> AZIMUTH;            // NAZI azimuths in (-pi, pi]
    std::vector<double> AREA;               // NRAD cell areas, then the whole annulus (post-init)
    std::vector<double> AZIMUTH_POSITIVE;   // the same in [0, 2 pi)
    double VMEAN = 0.0;                     // rotor-mean free-wind speed, at least 0.01
    std::vector<double> AM_NORM;            // tangential speed of each radius
    std::vector<double> CT_AVE;             // azimuth mean of CT_NOTIP per radius
    std::vector<double> CT_INT_DISC;        // disc-averaged CT inside each radius
    double CT_TOTAL = 0.0;
    aero::first_order_filter_type FVAR_OMEGA;  // rotor speed
    aero::first_order_filter_type FVAR_ONOFF;  // turning / stopped switch
    double ON = 0.0;                        // filtered switch, scales every induced velocity
    std::vector<Vec3> VFREE_POL_AVE;        // azimuth-mean polar free wind per radius (mean-load option)
    std::vector<bem_grid_point_type> GRID;  // point (i, j), i azimuth, j radius: GRID[i + NAZI j]
    double SKEW_X = 0.0, SKEW_Z = 0.0;      // wake skew angles
    std::array<double, 4> T_RAMP{1.0, 2.0, 9.0, 10.0};  // start-up schedule of the time constants [s]
    std::vector<double> KFW;                // far-wake load factor per radius
    std::vector<aero::first_order_filter_type> FVAR_KFW;
    double MEAN_INDUC_AX = 0.0;             // axial rotor-mean induced velocity, rotor axes
    double MEAN_INDUC_REF = 0.0;
    std::vector<double> CT_RADIAL;
    // The a-CT relation of every grid point (null: the default cubic), with its splines.
    std::shared_ptr<const a_ct_type> A_CT;
    bool PLACED = false;                    // the post-initialisation has placed the grid
    std::vector<double> SKEW_COS;           // cos(psi + pi/2), cos(psi + pi) per grid azimuth, scratch of the update
    bool GRID_WIND_STALE = false;           // the grid's free winds lag the hub (later iterations)

    bem_grid_point_type& point(int i, int j) { return GRID[static_cast<std::size_t>(i + NAZI * j)]; }
    const bem_grid_point_type& point(int i, int j) const { return GRID[static_cast<std::size_t>(i + NAZI * j)]; }
};

// One azimuth point of a vertical-axis level. Disc components are (x along the level's mean
// wind, y across it); the point's frame has the circle's tangent and outward radius as its
// first two axes.
struct vawt_grid_point_type {
    std::array<double, 2> INDUC_DISC{};    // induced velocity after the filters, disc x and y
    double WSP_NORM = 0.0;
    Vec3 WSP_GLOBAL = Vec3::Zero();
    Vec3 INDUC_GLOBAL = Vec3::Zero();       // induced velocity, global
    std::array<double, 2> QN_BL{}, QT_BL{}; // normal and tangential load coefficients of the two nearest blades
    double QN = 0.0, QT = 0.0;              // the same at the point's azimuth
    double QN_INDUC = 0.0;                  // normal load driving the influence sums
    Vec3 POS_GLOBAL = Vec3::Zero();         // where the free wind is sampled
    Mat3 TRPG = Mat3::Identity();           // point frame -> global
    Mat3 TGRP = Mat3::Identity();
    std::array<aero::first_order_filter_type, 2> FILT_FW{};  // far wake, x and y
    std::array<aero::first_order_filter_type, 2> FILT_NW{};  // near wake, x and y
};

// One level (slice) of a vertical-axis rotor: section k of every blade.
struct vawt_disc_type {
    Vec3 WSP_MEAN = Vec3::Zero();           // mean free wind of the level, global
    std::vector<vawt_grid_point_type> GRID;
    Mat3 TGD = Mat3::Identity();            // global -> level axes (rows are the axes)
    Mat3 TDG = Mat3::Identity();
    bool ACTIVE = false;
};

// Actuator-cylinder state of a vertical-axis rotor: one level per section of blade 1.
struct vawt_induction_type {
    int NDISC = 0;
    std::vector<double> RADIUS, POS_Z, GAMMA, BETA;  // per level
    int NAZI = 0;
    std::vector<double> AZIMUTH;                     // NAZI azimuths [rad] in (-pi, pi]
    double K1 = 0.0, K2 = 0.0, K3 = 0.0, K4 = 0.0;   // correction a = K1 + K2 CT + K3 CT^2 + K4 CT^3
    std::array<double, 4> T_RAMP{1.0, 2.0, 9.0, 10.0};  // start-up schedule of the time constants [s]
    std::vector<vawt_disc_type> DISC;
    // Influence of grid element k on point j of the unit circle, shared by every level (they
    // depend on NAZI only): RWX[k + NAZI j], RWY[k + NAZI j].
    std::vector<double> RWX, RWY;
    // Scratch of the update, sized at initialisation: per blade, and per grid point.
    std::vector<double> AZI_TMP, PLUSAZ, MINUSAZ;
    std::vector<double> PAIR_AZI, PAIR_Q;  // two azimuths and values of the bracketing blades
    std::vector<double> WORK;              // NAZI values of one component over a level

    double rwx(int j, int k) const { return RWX[static_cast<std::size_t>(k + NAZI * j)]; }
    double rwy(int j, int k) const { return RWY[static_cast<std::size_t>(k + NAZI * j)]; }
};

// Dense array of up to four 0-based indices, stored by columns; extents below zero count as zero.
struct nw_array {
    std::array<int, 4> N{0, 1, 1, 1};
    std::vector<double> V;
    void size(int n0, int n1 = 1, int n2 = 1, int n3 = 1) {
        N = {n0 > 0 ? n0 : 0, n1 > 0 ? n1 : 0, n2 > 0 ? n2 : 0, n3 > 0 ? n3 : 0};
        V.assign(static_cast<std::size_t>(N[0]) * N[1] * N[2] * N[3], 0.0);
    }
    double& operator()(int a, int b = 0, int c = 0, int d = 0) {
        return V[static_cast<std::size_t>(a + N[0] * (b + N[1] * (c + N[2] * d)))];
    }
    double operator()(int a, int b = 0, int c = 0, int d = 0) const {
        return V[static_cast<std::size_t>(a + N[0] * (b + N[1] * (c + N[2] * d)))];
    }
};

// Near wake of a rotor: the vorticity each blade trails just behind it. Near-wake sections are
// the rotor's radial points 2 .. NRAD-1, trailed vortices lie between them (the first at the
// innermost, the last at the outermost radial point). In code b, i (section) and k (vortex) are
// 0-based; the interpolation tables hold 1-based section numbers. Bound circulations have
// NVORT + 1 entries per blade: entry i + 1 belongs to section i, entries 0 and NVORT stay zero.
struct nearwake_state_type {
    std::vector<double> RADIUS, VRADIUS;        // section and vortex radii [m]
    std::vector<double> BEMRFAC, RBEMFAC, BEMVFAC;
    std::vector<int> BEMRINT, RBEMINT, BEMVINT;
    nw_array GAMMAEL, DGAMMA, DGAMMA_TAN, DGAMMA_AX;        // (NB, 0:NVORT), (NB, NVORT)
    nw_array ANG_TILT_LOCAL, COS_TILT_LOCAL, SIN_TILT_LOCAL;  // (NB, NVORT)
    nw_array W, W_LASTTIME, W_ITER;                         // (NB, NSEC, 2): axial, tangential [m/s]
    nw_array EXPX, FAC_X, EXPY, FAC_Y, CONVCORR;            // (NB, NSEC, NVORT)
    nw_array XW, XW_ITER, YW, YW_ITER;                      // (NB, NSEC, NVORT, 2)
    nw_array VREL, CHORD;                                   // (NB, NSEC)
    nw_array PHI, PHI_STRAIGHT;                             // (NSEC, NVORT)
    nw_array XC, XC_ITER, YC, YC_ITER, ZC, ZC_ITER;         // (NB, NSEC)
    nw_array D_X, D_Y;                                      // (NSEC, NVORT) [1/m]
    nw_array GAMMAELSTEADY, GAMMAELSTEADY_ITER;             // (NB, 0:NVORT)
    nw_array BETA;                                          // (NB, NVORT)
    nw_array A_HR;                                          // (NSEC, NVORT, 4)
    std::array<std::array<float, 4>, 4> A_HR_POLY{};        // row k: cubic for x >= 0
    std::array<std::array<float, 5>, 4> A_HR_EXP{};         // row k: exponential form for x < 0
    double RELAX_SAFETY = 0.0;
    bool RECOMPUTE_FLAG = false;
    bool PLACED = false;                                    // a geometry step has run
    std::vector<double> WORK;                               // NRAD section radii [m], scratch
    int NSEC = 0;
    int NVORT = 0;
};

// Induction state of a rotor (absent when the rotor has no induction model).
struct induction_state_type {
    std::vector<induc_blade_type> BLADE;
    std::unique_ptr<bem_induction_type> BEM;
    std::unique_ptr<vawt_induction_type> VAWT;
    std::unique_ptr<nearwake_state_type> NW;  // induction method 2
};

}  // namespace ardvane::induction
