#pragma once
// Main bodies for the tests of load sections placed along them.
#include <memory>
#include <string>

#include "core/types.hpp"
#include "topology/mainbody.hpp"
#include "topology/topologi_typesnvars.hpp"

namespace ardvane::testing {

// A straight main body from the origin to `end` (main-body axes), in the topology input.
inline topology::mainbody_type& straight_main_body(const std::string& name, const Vec3& end) {
    auto& top = topology::topology_state();
    if (!top.STRUCTURE_INPUT) top.STRUCTURE_INPUT = std::make_unique<topology::structure_input_type>();
    topology::mainbody_type& mb = topology::INC_MAIN_BODY(*top.STRUCTURE_INPUT);
    mb.NAME = name;
    mb.C2DEF_INPUT = std::make_shared<topology::c2def_input_type>();
    mb.C2DEF_INPUT->NSEC = 2;
    mb.C2DEF_INPUT->SEC = {{0.0, 0.0, 0.0, 0.0, true}, {end.x(), end.y(), end.z(), 0.0, true}};
    mb.C2DEF_INPUT->complete = true;
    return mb;
}

}  // namespace ardvane::testing
