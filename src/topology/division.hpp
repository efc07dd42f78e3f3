#pragma once
// Division of the main bodies into bodies and elements.
#include <vector>

#include "core/types.hpp"

namespace ardvane::core {
struct structure_type;
}

namespace ardvane::topology {

struct structure_input_type;

// Divides every main body of the input, in input order, into bodies of beam elements
// appended to the structure: node positions along the centre line, elements per body,
// element geometry and section data, concentrated masses, body initialisation, and the
// automatic relative orientation (and weld) between consecutive bodies of a main body.
void MBODY_FILLINPUTDATA(core::structure_type& structure, structure_input_type& input);

// Appends one body number to a main body's list and counts it.
void INC_BODY_NR_VEC_ARRAY(int& count, std::vector<int>& numbers);

// The smallest integer not below x, with a tolerance of the single-precision 1e-8; for
// negative x the value truncated toward zero.
int ROUNDUP(double x);

}  // namespace ardvane::topology
