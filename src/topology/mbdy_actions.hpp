#pragma once
// The `mbdy` controller actions (module TOPOLOGI_MAINBODY_ACTIONS): a controller output turned
// into a force or moment at a node of a main body.
//
//   mbdy printvar ;                                   prints the output value
//   mbdy ignore <count> ;                             the next <count> outputs drive nothing
//   mbdy force_ext  <main body> <node> <dir> <frame> ;                  force at one node
//   mbdy moment_ext <main body> <node> <dir> <frame> ;                  moment at one node
//   mbdy force_int  <main body 1> <node 1> <dir> <frame> <main body 2> <node 2> ;
//   mbdy moment_int <main body 1> <node 1> <dir> <frame> <main body 2> [<node 2> [<factor>]] ;
//                                   a pair: +load at node 1, -load at node 2 (no resultant)
//
// <dir>: 1, 2 or 3 for x, y, z; negative for the opposite direction. <frame>: "global",
// "local" (axes of the element that ends at the node) or a main body's name (the axes of its
// first body). A missing node 2 of moment_int is node 1 of main body 2 (its floating frame);
// a factor of 0 or none is 1.
//
// Every line takes at least one position of the controller's output vector, also a line that
// is refused (its entries do nothing), so that later lines keep their outputs.
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::topology {

// Reads one `mbdy` action line into the controller's action list.
void MBDY_ACTION_INPUT(const core::words_type& words, core::masterfile_type& mf, core::action_list_type& actions);

// Carries out entry `index` (1-based) of the list with the controller output `value`: adds
// its load to the external loads of the bodies. Nodes and frames are resolved on the first
// call (an unknown main-body name stops the run there).
void MBDY_ACTION_CALL(int index, core::action_list_type& actions, double value);

// Resolved entries are kept between calls; a test that builds a new structure starts here.
void reset_mbdy_action_state();

}  // namespace ardvane::topology
