#pragma once
// Tower shadow: the disturbance of the free wind by a tubular tower (modules
// WINDTURB_TSHADOW_POT, _POT2, _JET, _JET2).
//
// Two flow models, each for one tower standing on the global z axis or for any number of
// towers that follow the first body of a main body:
//   potential flow (methods 1, 3): two-dimensional flow around a circular cylinder whose
//       radius varies with height, continued above the top as around a spherical cap;
//   jet wake (methods 2, 4): a plane-jet velocity deficit along the wind whose width grows
//       with the distance from the tower and whose strength follows from the drag coefficient.
// Each model turns the free wind vector V at a point into per-component factors
// factor_k *= (V_k + d_k) / V_k (d the disturbance; factor 1 where |V_k| <= 1e-6), which
// GETWINDSPEED applies to V.
//
// Tower frames: x across the wind, y along it, z along the tower. A fixed tower's heights are
// global z values (pointing down, decreasing from base to top); a per-tower description
// measures z along the main body's centre line from its start (increasing).
#include <deque>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"

namespace ardvane::wind {

struct tshadow_section_type {
    double z = 0.0;   // height [m]
    double r = 0.0;   // radius [m]
    double cd = 0.0;  // drag coefficient [-] (jet models)
};

// The tower description of one sub-block.
struct tshadow_input_type {
    int nsec = 0;                             // sections announced by `nsec`
    std::vector<tshadow_section_type> SEC;    // sections as read, base first
    double tower_offset = 0.0;                // fixed towers: subtracted from a point's z [m]
    std::string tower_mbdy_link;              // per-tower models: the tower's main body
};

// One tower that follows the first body of its main body (methods 3 and 4).
struct tshadow_tower_type {
    tshadow_input_type input;
    int body_nr = 0;            // first body of the tower main body (1-based)
    double last_update = 0.0;   // time of the last placement check [s]
    bool placed = false;        // the first placement has been made
    Vec3 stored_origin = Vec3::Zero();      // body state the placement was computed from
    Mat3 stored_amat = Mat3::Identity();
    Vec3 b = Vec3::Zero();                  // tower base in body coordinates
    Mat3 C = Mat3::Identity(), CT = Mat3::Identity();  // centre-line frame at the base
    Vec3 base = Vec3::Zero();               // tower base, global
    Mat3 M = Mat3::Identity(), MT = Mat3::Identity();  // tower axes as columns (global)
    double density = 1.25;                  // air density of the jet model [kg/m^3]
};

// Fixed towers of methods 1 and 2 (module state of their own).
struct TowerShadowState {
    tshadow_input_type pot;  // `tower_shadow_potential`
    tshadow_input_type jet;  // `tower_shadow_jet`
};
TowerShadowState& tower_shadow_state();
void reset_tower_shadow_state();

// Readers of the four sub-blocks, their `begin` line already read, up to and including their
// `end`. A per-tower reader fills the tower appended by INC_TP2V_ALL / INC_TJ2V_ALL.
void TSHADOW_POT_INPUT(core::masterfile_type*& mf);
void TSHADOW_JET_INPUT(core::masterfile_type*& mf);
void TSHADOW_POT2_INPUT(core::masterfile_type*& mf, tshadow_tower_type& tower);
void TSHADOW_JET2_INPUT(core::masterfile_type*& mf, tshadow_tower_type& tower);
tshadow_tower_type& INC_TP2V_ALL(std::deque<tshadow_tower_type>& list);
tshadow_tower_type& INC_TJ2V_ALL(std::deque<tshadow_tower_type>& list);

// Finds the tower's main body and its centre-line frame at the start (an unknown main body
// stops the run).
void TSHADOW_POT2_INIT(tshadow_tower_type& tower);
void TSHADOW_JET2_INIT(tshadow_tower_type& tower);

// The models at a global point with the free wind V there; `factors` are updated.
void TSHADOW_POT_CALC(const Vec3& pos, const Vec3& V, Vec3& factors);
void TSHADOW_JET_CALC(const Vec3& pos, const Vec3& V, Vec3& factors);
void TSHADOW_POT2_CALC(const Vec3& pos, const Vec3& V, tshadow_tower_type& tower, Vec3& factors);
void TSHADOW_JET2_CALC(const Vec3& pos, const Vec3& V, tshadow_tower_type& tower, Vec3& factors);

}  // namespace ardvane::wind
