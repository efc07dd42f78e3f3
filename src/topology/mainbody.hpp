#pragma once
// Main bodies as read from the `main_body` sub-blocks of `new_vrc_structure`, and the
// lookups that turn a main-body name and node or element number into a body.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"
#include "topology/c2def.hpp"
#include "topology/timoschenko.hpp"

namespace ardvane::aero {
struct ext_data_library_type;  // external blade-data library binding (aerodynamic core)
}
namespace ardvane::body {
struct body_type;
}

namespace ardvane::topology {

struct visualization_profile_type;  // drawing profile of a main body (viewer)

// One concentrated mass as read.
struct mbdy_conc_mass_type {
    double MASS = 0.0;
    int NODE = 0;                   // node along the main body, from 1
    Vec3 OFFSET = Vec3::Zero();     // from the node, x, y, z
    double JXX = 0.0, JYY = 0.0, JZZ = 0.0;
    double JXY = 0.0, JXZ = 0.0, JYZ = 0.0;
};

struct mainbody_type {
    std::string NAME;
    std::string TYPE;
    int NBODIES = 0;                       // bodies to divide into
    int NNODES = 0;                        // nodes along the main body (elements + 1)
    std::string BODY_DISTRIBUTION = "auto";  // "auto" or "auto_old"
    std::string NODE_DISTRIBUTION;         // "uniform" or "c2_def"
    // Shared records: a main body made by copy_main_body shares them with its original
    // until it reads its own.
    std::shared_ptr<c2def_input_type> C2DEF_INPUT;
    std::shared_ptr<visualization_profile_type> VISUALIZATION_PROFILE_INPUT;
    std::shared_ptr<timoschenko_input_type> TIMOSCHENKO_INPUT;
    std::shared_ptr<damping_input_type> DAMPING_INPUT;
    std::array<double, 6> DAMPING{};       // d1..d6 of the last damping command
    std::optional<double> GRAVITY;         // present when "gravity" was given
    int NCONC_MASS = 0;
    std::vector<mbdy_conc_mass_type> CONC_MASS;
    std::string DAMPING_CODE;              // "ray", "pos", "ani", "stf" or empty (none)
    // Filled by the division into bodies:
    int NBODY = 0;                         // bodies made
    std::vector<int> BODY_NR_VEC;          // body k (1-based) of the main body: structure body BODY_NR_VEC[k-1]
    std::vector<double> RR;                // curve position of node i at RR[i-1]
    std::shared_ptr<aero::ext_data_library_type> EXTDLL;
};

// Reader of a main body's `external_bladedata_dll` (centre line and beam-section set from the
// library), registered by the aerodynamic core (sim/registry.cpp).
using external_blade_data_fn = void (*)(mainbody_type& mb, const std::string& library);
external_blade_data_fn& external_blade_data_reader();

// Reads one `main_body` sub-block into `mb`.
void TOPOLOGI_MAIN_BODY_INPUT(core::masterfile_type*& mf, mainbody_type& mb);

// Appends one all-zero concentrated mass and sets the count to the new length.
void INC_CONC_MASS_ARRAY(std::vector<mbdy_conc_mass_type>& conc_mass, int& count);

// The first main body of that name; an unknown name stops the run.
mainbody_type& GET_MAIN_BODY_INPUT_BY_NAME(const std::string& name);

// The body holding node `node` of the main body, and the node's local number in it. A node
// shared by two consecutive bodies goes to the earlier body with choice 0 and to the later
// one otherwise. A node outside the main body (below 1 or beyond its last node) is
// reported and gives nullptr; `local_node` is then untouched.
body::body_type* GET_BODYNNODE_BY_MBDY_NAMENNODE(const std::string& name, int node, int choice,
                                                 int& local_node);

// The body holding element `element` of the main body and its local number; outside the
// main body: reported, nullptr.
body::body_type* GET_BODYNELEM_BY_MBDY_NAMENELEMNR(const std::string& name, int element,
                                                   int& local_element);

}  // namespace ardvane::topology
