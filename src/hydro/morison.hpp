#pragma once
// Morison elements: wave, current and buoyancy loads on a main body. A `hydro_element`
// sub-block of the `hydro` block names the main body, a table of section properties along it
// and how many load sections to place. At post-initialisation the element places its sections
// on the main body's centre line and interpolates their properties in the table; in every
// residual pass each section turns the water kinematics at its point and the motion its load
// link wrote into loads per unit length (inertia, drag, rotation terms, buoyancy, taper
// pressure) and concentrated loads (hydrostatic end and step forces, end pressure, axial drag
// and added mass), all in section axes (z along the main body, from its first section to its
// last). The structure's share of the added mass is not a load here.
//
// Table rows. Type 1 (circular, 12 values): z, Ca, Cd, Froude-Krylov area, added-mass
// reference area, drag diameter, taper, quadratic axial drag, axial added mass, linear axial
// drag, inner area, rotation-moment coefficient. General type (15 values): z, outer area,
// radii of gyration about section x and y, Ca x, Ca y, Cd x, Cd y, Froude-Krylov areas x and
// y, added-mass reference area, drag diameter, quadratic axial drag, axial added mass, linear
// axial drag. z is the distance along the main body, measured like the sections' ZSEC. Values
// are in the input's units.
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"
#include "hydro/water.hpp"
#include "loadlink/genlink.hpp"

namespace ardvane::hydro {

using Vec2 = Eigen::Vector2d;

// One load section. Its point (position, frame, motion, loads) is the link record of the same
// index in the element's SECLINKS.
struct hydro_section_type {
    Vec3 wvel = Vec3::Zero();   // water velocity, global axes
    Vec3 wacc = Vec3::Zero();   // water acceleration, global axes
    double wpres = 0.0;         // pressure from the water-kinematics library
    Vec2 ca = Vec2::Zero();     // added-mass coefficients, section x and y
    Vec2 cd = Vec2::Zero();     // drag coefficients
    Vec2 afk = Vec2::Zero();    // Froude-Krylov areas
    double aref = 0.0;          // reference area of the added mass
    double d = 0.0;             // drag diameter
    double taper = 0.0;         // change of the outer radius per unit length
    double r_out = 0.0;         // outer radius
    double a_out = 0.0;         // outer (displaced) area
    double da_out = 0.0;        // change of a_out per unit length
    double r_in = 0.0;          // inner radius
    double a_in = 0.0;          // inner (flooded) area
    double da_in = 0.0;         // change of a_in per unit length
    double ct = 0.0;            // coefficient of the rotation moment
    // Loads per unit length, section axes: inertia, drag, buoyancy force and moment, taper pressure.
    Vec3 fm = Vec3::Zero(), fd = Vec3::Zero(), fb = Vec3::Zero(), mb = Vec3::Zero(), fpres = Vec3::Zero();
    // Concentrated loads, section axes: hydrostatic end or step force and moment, end
    // pressure force, axial drag and added-mass force.
    Vec3 fend = Vec3::Zero(), mend = Vec3::Zero(), fendp = Vec3::Zero(), fax = Vec3::Zero();
    double cdax = 0.0;          // quadratic axial drag coefficient
    double caax = 0.0;          // axial added-mass coefficient
    double clax = 0.0;          // linear axial drag coefficient
    Vec2 i_out = Vec2::Zero();  // second moments of the outer area about section x and y
    Vec2 i_in = Vec2::Zero();   // second moments of the inner area
};

// The element's input as read.
struct hydro_element_input_type {
    std::string method;                      // section placement: "uniform" or "auto"
    int N = 0;                               // uniform: sections; auto: divisions of each interval - 1
    std::optional<int> nsec;                 // table rows announced by `nsec`
    int sec_type = 1;                        // 1 circular, any other the general type
    int table_type = 1;                      // the sec_type in force when `nsec` made the table
    std::vector<std::array<double, 12>> SEC;      // type-1 rows, as the sec lines come
    std::vector<std::array<double, 15>> SEC_GEN;  // general rows
};

struct hydro_element_type {
    std::string mbdy_name;
    bool buoyancy = false;           // buoyancy and hydrostatic end forces
    bool update_states = true;       // the link updates the section motion in every residual pass
    std::vector<hydro_section_type> SEC;
    std::vector<loadlink::seclink_type> SECLINKS;   // one per section, from the main body's start
    hydro_element_input_type INPUT;
    loadlink::baselink_type BASELINK;
    bool update_kinematics = true;   // water kinematics in every pass; false: in the first of a step
};

// Appends an element with nothing read.
hydro_element_type& HYDROELEMENT_ADD(std::deque<hydro_element_type>& elements);
// Reads one `hydro_element` sub-block (its begin line just read) up to its `end`.
void HYDROELEMENT_INPUT(core::masterfile_type*& mf, hydro_element_type& elem);

// Places the sections along the main body and gives them their properties. An element
// without table rows or without sections stops the run.
void HYDROELEMENT_INIT(hydro_element_type& elem);
// Relative curve positions of the `auto` method: the table rows (z over the last row's z) and
// the main body's nodes (`node_distances`, accumulated from its first node), merged, each
// interval split into n + 1 equal parts.
std::vector<double> auto_positions(const hydro_element_input_type& in, const std::vector<double>& node_distances);

// Loads of every section into its link record (FDIST, MDIST, FCONC, MCONC) from the motion the
// link wrote; `first` in the first residual pass of a time step.
void HYDROELEMENT_GETLOAD(hydro_element_type& elem, const water_type& water, bool first);

}  // namespace ardvane::hydro
