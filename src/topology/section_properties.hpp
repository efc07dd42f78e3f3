#pragma once
// Element values from a main body's beam-section table and centre line: geometry on the
// elastic axis, section properties averaged over the element, and damping coefficients.
#include "beam/mbe_timoshenko.hpp"
#include "core/types.hpp"
#include "topology/c2def.hpp"
#include "topology/mainbody.hpp"
#include "topology/timoschenko.hpp"

namespace ardvane::topology {

// Fills the element's geometry (LENGTH, POS1 relative to `origin`, CHORD, AXES) and its
// section data except the damping coefficients, for the element spanning curve positions
// s1 < s2 of the centre line (fractions of its polyline length). Every property is the mean
// of 100 samples over the element; the mass per length follows a first-moment rule about the
// main-body axes. The set must hold at least two stations.
void GET_TIMOSCHENKO_DATA_SECTION(const timoschenko_input_type& set, c2def_input_type& c2def, double s1,
                                  double s2, const Vec3& origin, beam::beam_element_type& elem);

// State carried from one element to the next while a distributed-damping table is sampled.
struct DampingSamplingState {
    double z_prev = 0.0;
    double G[3] = {0.0, 0.0, 0.0};
};
DampingSamplingState& damping_sampling_state();
void reset_damping_sampling_state();

// Damping coefficients c1..c6 of element k (1 = first element of the main body): the main
// body's constant values, or means of its distributed table over the element. Must be
// called for k = 1, 2, ... in order within one main body (the table is integrated from the
// previous element's end). Removes shear-centre offsets under the "ray" damping model.
void GET_DAMPING_DATA_SECTION(const mainbody_type& mb, int k, beam::section_type& section);

// The shear-centre rule of the "ray" damping model: offsets above 1e-8 are reported (as an
// INFO line, or as a WARNING with a hint when `warning` is set) and set to zero.
void zero_shear_centre_offsets(beam::section_type& section, bool warning);

}  // namespace ardvane::topology
