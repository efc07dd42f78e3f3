#pragma once
// Load coupling and applied forces: the links that carry the motion of the structure to the
// load models (blade sections, hydrodynamic, soil and drag elements, rotor hubs) and their
// loads back to the bodies (genlink.hpp, distload.hpp), and the applied forces of the `force`
// block (force.hpp).
#include "loadlink/distload.hpp"
#include "loadlink/force.hpp"
#include "loadlink/genlink.hpp"
