#pragma once
// Soil springs: the `soil` block with its `soil_element` sub-blocks, the soil data files, and
// the nonlinear springs and dashpots that soil sections along a main body put on it.
//
// A soil data file holds sets: tables of spring load per unit length against depth (global z,
// rows) and deflection (columns), one spring component each:
//
//     #3                      header: "#" and the set number
//     lateral                 component: lateral, axial or rotation_z (as written, no folding)
//     3 2                     nz rows, ndefl deflection columns
//     0.0 0.1                 the deflections, ascending
//     0.0  0.0 100.0          nz rows: depth, then one load per column, in kN/m (kN m/m)
//     ...
//
// Each set adds one spring law at every section of its element: lateral in the section's
// 1-2 plane, axial along its 3-axis, torsion about its 3-axis. Deflections are measured from
// the section's position and frame at time zero; the law is the table at the section's depth
// then, odd in the deflection. A dashpot of damping_k_factor times the law's small-deflection
// stiffness acts beside each spring.
#include <deque>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"
#include "loadlink/genlink.hpp"

namespace ardvane::hydro {

// Spring component of a set, decoded from its word when the set is read.
enum class soil_component { unknown, lateral, axial, rotation_z };

// One set of a soil data file.
struct soil_set_type {
    std::string component;                      // the word as written in the file
    soil_component code = soil_component::unknown;
    std::vector<double> DEFLS;                  // deflections of the columns, ascending
    std::vector<double> ZLIST;                  // depths of the rows, ascending
    MatX F;                                     // load at row x column [N/m or N m/m]
};

struct soil_input_type {
    std::string datafile;                       // soil data file of the next `set`
    int set_number = 0;                         // set of the most recent `set` command
    std::string distribution = "uniform";       // section distribution
    double damping_k_factor = 0.0;              // dashpot = factor x small-deflection stiffness
    std::vector<soil_set_type> FI;              // the sets, in the order of the `set` commands
};

// One soil section: the reference state of load point SECLINKS[i] of its element.
struct soil_section_type {
    Vec3 pos_ref = Vec3::Zero();                // global position at time zero
    Mat3 frame_ref = Mat3::Identity();          // section -> global axes at time zero
    std::vector<double> FI_K0;                  // small-deflection stiffness of each set here
};

// One `soil_element` sub-block.
struct soil_element_type {
    std::string mbdy_name;
    int nsec = 0;                                   // sections asked for
    std::vector<soil_section_type> SEC;             // placed sections
    std::vector<loadlink::seclink_type> SECLINKS;   // their load points, as many as SEC
    soil_input_type INPUT;
    loadlink::baselink_type BASELINK;
};

struct soil_type {
    std::deque<soil_element_type> ELM;          // in input order; the links keep addresses
};

// Reads one `soil` block (the model is created by the first one; later ones add elements).
void SOIL_INPUT(core::masterfile_type*& mf);
soil_element_type& SOILELEMENT_ADD(soil_type& soil);
void SOILELEMENT_INPUT(core::masterfile_type*& mf, soil_element_type& elem);
// Appends set `set_number` of `datafile` to the element's sets. Fewer than two rows or columns
// are reported and kept; a negative count, a value that is not a number (nan and inf are not)
// and a load beyond the range of a number in N stop the run naming the file, set and line.
void READ_SOIL_DATA(soil_input_type& input);

// Spring load of a set at depth z and deflection y: bilinear in the table, odd in y, linear
// extrapolation beyond the deflection columns, 0 outside the depth rows and for a table of
// fewer than two rows or columns.
double INTERPOL_TABLE(double z, double y, const soil_set_type& set);

// Sections placed along every element's main body (an unknown name stops the run).
void SOIL_PREINIT();
// Reference state and small-deflection stiffness of every section, from the link state at
// time zero; reports each set whose component is not known.
void SOIL_POSTINIT();
// FDIST and MDIST of every soil section from the current link state.
void GET_SOILLOAD();

}  // namespace ardvane::hydro
