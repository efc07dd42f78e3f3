#pragma once
// State records of the induction models of a rotor, part of the rotor record (the models
// themselves, in induction/, stand on the floor above). The aerodynamic core creates the rotor
// and writes the free wind of the induction grids; the induction models own the rest.
#include <memory>
#include <vector>

#include "core/types.hpp"

namespace ardvane::induction {

// Per aerodynamic section of a blade: the local coefficients the momentum update keeps.
struct induc_sec_type {
    double CT = 0.0;         // local thrust coefficient
    double CQ = 0.0;         // local tangential-force coefficient
    double TIPLOSS_F = 0.0;  // tip-loss factor
};

struct induc_blade_type {
    std::vector<induc_sec_type> INDUC_SEC;  // one per section of the blade
};

// One point of the polar momentum grid.
struct bem_grid_point_type {
    double A = 0.0;                       // axial induction factor
    double AM = 0.0;                      // tangential induction factor
    double WSP_NORM = 0.0;                // free-wind speed at the point, at least 0.01
    double TIPLOSS_F = 1.0;
    Vec3 WSP_GLOBAL = Vec3::Zero();       // free wind at the point, global
    Vec3 INDUC_GLOBAL = Vec3::Zero();     // induced velocity, global
    double CT = 0.0;
    double CQ = 0.0;
};

// Blade-element momentum record: NAZI azimuth x NRAD radial grid points, the radial
// positions being those of the sections of the rotor's first blade.
struct bem_induction_type {
    int NRAD = 0;
    int NAZI = 0;
    bool A_EXTERNAL = false;                // keep the grid's A instead of computing it
    std::vector<double> RADIUS_ND;          // NRAD radii, fractions of the rotor radius
    std::vector<double> AZIMUTH;            // NAZI azimuths [rad]
    std::vector<bem_grid_point_type> GRID;  // point (i, j), i azimuth, j radius: GRID[i + NAZI j]
    std::vector<double> CT;                 // per section of the first blade
    std::vector<double> CQ;

    bem_grid_point_type& point(int i, int j) { return GRID[static_cast<std::size_t>(i + NAZI * j)]; }
};

// One azimuth point of a vertical-axis level.
struct vawt_grid_point_type {
    double WSP_NORM = 0.0;
    Vec3 WSP_GLOBAL = Vec3::Zero();
    Vec3 POS_GLOBAL = Vec3::Zero();         // where the free wind is sampled
    Mat3 TRPG = Mat3::Identity();           // point frame -> global
    Mat3 TGRP = Mat3::Identity();
};

// One level (slice) of a vertical-axis rotor: section k of every blade.
struct vawt_disc_type {
    Vec3 WSP_MEAN = Vec3::Zero();           // mean free wind of the level, global
    std::vector<vawt_grid_point_type> GRID;
    Mat3 TGD = Mat3::Identity();            // global -> level axes (rows are the axes)
    Mat3 TDG = Mat3::Identity();
    bool ACTIVE = false;
};

struct vawt_induction_type {
    int NDISC = 0;
    std::vector<double> RADIUS, POS_Z, GAMMA, BETA;  // per level
    int NAZI = 0;
    std::vector<double> AZIMUTH;                     // NAZI azimuths [rad]
    std::vector<vawt_disc_type> DISC;
};

// Induction state of a rotor (absent when the rotor has no induction model).
struct induction_state_type {
    std::vector<induc_blade_type> BLADE;
    std::unique_ptr<bem_induction_type> BEM;
    std::unique_ptr<vawt_induction_type> VAWT;
};

}  // namespace ardvane::induction
