#pragma once
// Whole topologies for the constraint tests: main bodies, orientation and constraint blocks
// read from text and built into the structure, as the run does it.
#include <algorithm>
#include <string>

#include "beam/mbe_timoshenko.hpp"
#include "body/body.hpp"
#include "constraint/constraint.hpp"
#include "constraint/structure.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/handles.hpp"
#include "core/messages.hpp"
#include "topology/section_properties.hpp"
#include "topology/topologi_calls.hpp"
#include "topology/topologi_typesnvars.hpp"

namespace constraint_test {

using namespace ardvane;
using ardvane::testing::CapturedMessages;
using ardvane::testing::InDir;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using ardvane::testing::one_per_line;

inline void reset_all() {
    core::GLOBAL_VARS_INIT();
    topology::reset_topology_state();
    core::reset_structure_state();
    core::reset_handle_state();
    body::reset_body_state();
    beam::reset_mbe_state();
    topology::reset_damping_sampling_state();
    constraint::reset_constraint_module_state();
}

// A whole topology built from a new_vrc_structure body (one command per line), beams of
// 5 kg/m from a section file beside it.
struct Model {
    ScratchDir dir;
    CapturedMessages messages;
    core::structure_type& s = core::structure_state().structure;
    explicit Model(const std::string& block) {
        reset_all();
        const std::string row = " 5 0 0 0.1 0.1 0 0 2e11 8e10 1e-4 1e-4 2e-4 0.5 0.5 1e-2 0 0 0\n";
        dir.write("sec.st", "#1\n$1 2\n0" + row + "1" + row);
        InDir in(dir.dir());
        OpenCommandFile cf(dir.write("model.vrc", one_per_line(block) + "end ;\n"));
        topology::TOPOLOGI_INPUT(cf.mf);
    }
    void build() {
        InDir in(dir.dir());
        topology::TOPOLOGI_INIT(s);
    }
};

// Main bodies tower (`nbodies` bodies) from the origin and blade (one body) from (0, 0, 4),
// both 4 elements of 1 m along their z axis, placed turned 90 deg about global z.
inline std::string two_main_bodies(int nbodies) {
    std::string text;
    for (const char* name : {"tower", "blade"})
        text += core::cat("begin main_body ; name ", name, " ; type timoschenko ; nbodies ",
                          name[0] == 't' ? nbodies : 1,
                          " ; node_distribution uniform 5 ; begin timoschenko_input ; filename sec.st ; set 1 1 ; end ;"
                          " begin c2_def ; nsec 2 ; sec 1 0 0 0 0 ; sec 2 0 0 4 0 ; end c2_def ; end main_body ;");
    return text + "begin orientation ;"
                  " begin base ; body tower ; inipos 0 0 0 ; body_eulerang 0 0 90 ; end base ;"
                  " begin base ; body blade ; inipos 0 0 4 ; body_eulerang 0 0 90 ; end base ;"
                  "end orientation ;";
}

}  // namespace constraint_test
