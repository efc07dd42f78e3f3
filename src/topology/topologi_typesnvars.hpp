#pragma once
// The topology input record of the run (`new_vrc_structure`) and the module state that
// holds it.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "topology/mainbody.hpp"
#include "topology/orientation.hpp"

namespace ardvane::constraint {
struct constraint_input_type;  // the constraint input of the constraint subsystem
}

namespace ardvane::topology {

struct structure_input_type {
    int NMAINBODY = 0;
    // Main bodies in input order. A deque: others keep references to main bodies (and
    // their centre lines) for the whole run, so an element never moves.
    std::deque<mainbody_type> MAIN_BODY;
    std::shared_ptr<orientation_input_type> ORIENTATION;            // first orientation block
    std::shared_ptr<constraint::constraint_input_type> CONSTRAINT;  // first constraint block
    bool WRITE_BEAM = false;        std::string BEAM_FILE;
    bool WRITE_BODY = false;        std::string BODY_FILE;
    bool WRITE_INERTIA = false;     std::string INERTIA_FILE;
    bool WRITE_BODY_EIGEN = false;  std::string BODY_EIGEN_FILE;
    bool WRITE_CONSTRAINT = false;  std::string CONSTRAINT_FILE;
    bool STRUCT_EIGEN = false;      std::string STRUCT_EIGEN_FILE;
    bool STRUCT_EIGEN_DAMPED = true;
    bool SYS_EIGEN = false;         std::string SYS_EIGEN_FILE;
    bool SYS_EIGEN_DAMPED = true;
    int SYS_EIGEN_NMODES = 20;
    double SYS_EIGEN_TIME = 0.0;
};

struct TopologyState {
    std::unique_ptr<structure_input_type> STRUCTURE_INPUT;  // unset until the first block
    // Records of earlier new_vrc_structure blocks: kept (never freed) because references
    // to their main bodies may still be held.
    std::vector<std::unique_ptr<structure_input_type>> retired;
    // The main bodies that lookups search (`MBDS`): those of the block that last defined one.
    std::deque<mainbody_type>* MBDS = nullptr;
};

TopologyState& topology_state();
void reset_topology_state();

// The main bodies the lookups search; empty before any main body was read.
std::deque<mainbody_type>& MBDS();

// Appends one default main body to the record and points the lookups at its main bodies.
mainbody_type& INC_MAIN_BODY(structure_input_type& input);

}  // namespace ardvane::topology
