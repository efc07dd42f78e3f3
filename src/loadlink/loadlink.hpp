#pragma once
// Load coupling: the links that carry the motion of the structure to the load models (blade
// sections, hydrodynamic, soil and drag elements, rotor hubs) and their loads back to the
// bodies, and the applied forces of the `force` block.
//
// The core creates one link per blade, hydrodynamic, soil and drag element and one rotor
// link per aerodynamic rotor in its post-initialisation, and drives them in every residual
// pass. Without load models there is no link and nothing to do.
#include <vector>

#include "core/types.hpp"

namespace ardvane::body { struct body_type; }
namespace ardvane::aero { struct hubdata_type; }

namespace ardvane::loadlink {

// Exchange record between one load point of a load model and its link.
struct seclink_type {};
// Base rotation of the linked main body, written by the link.
struct baselink_type {};
// One covered stretch of an element carrying a distributed load.
struct distload_link_type {};

// The load link between one load model and one main body.
struct genlink_type {};

// The hub link of an aerodynamic rotor.
struct hublink_type {
    aero::hubdata_type* HLD = nullptr;  // the rotor's hub data, written by the update
    int HUBNODE = 0;                    // node of the shaft body at the hub; 0: the last node
    body::body_type* SHAFT = nullptr;   // the body that carries the hub
    int AXIS = 0;                       // column of the shaft's AMAT along the shaft (signed)
};

// Per aerodynamic rotor: one load link per blade and the hub link.
struct rotorlink_type {
    std::vector<genlink_type> BLADELINKS;
    hublink_type HUB;
};

// Builds a link between the load points SECLINKS and the bodies of one main body (its
// bodies in order, `nnodes` nodes along the main body).
void GENLINK_CREATE_LINK(genlink_type& link, std::vector<seclink_type>& SECLINKS,
                         baselink_type& baselink, const std::vector<body::body_type*>& bodies,
                         int nnodes);
// Hands every load point the position, velocity, acceleration and frame of its point.
void GENLINK_UPDATE_INPUT(genlink_type& link);
// Distributed loads of the load points into the element loads of the bodies.
void GENLINK_UPDATE_DISTFORCE(genlink_type& link);
// Concentrated loads of the load points into the bodies' external loads.
void GENLINK_UPDATE_CFORCE(genlink_type& link);
// Hub position, orientation and motion for the rotor; `flag` is not read.
void HUBLINK_UPDATE_INPUT(hublink_type& hub, bool flag);
// Added stiffness and damping of the linked bodies by finite differences of the loads that
// `getload` computes.
void NUMERICAL_UPDATE_ADDED_STIFFNESS(genlink_type& link, void (*getload)());
void NUMERICAL_UPDATE_ADDED_DAMPING(genlink_type& link, void (*getload)());
// Generalised loads of one distributed-load record into its element.
void DISTLOAD_UPDATE(distload_link_type& dl);

// ---- The `force` block ----
// One force class: a fixed force or moment, or a force library.
struct force_class_type {};

struct ForceState {
    std::vector<force_class_type> FORCE_CLASSS;   // in input order
};
ForceState& force_state();
void reset_force_state();

void FORCE_CLASS_INITIALISE(force_class_type& fc);
// Evaluates every force of the `force` block at `time` and adds it to its body's loads.
void FORCE_CLASS_UPDATE_ALL(double time);

}  // namespace ardvane::loadlink
