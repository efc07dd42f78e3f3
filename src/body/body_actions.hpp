#pragma once
// The `body` actions of controller libraries: the action at position k of a controller's
// action list is driven by element k of the controller's output vector.
//
//   body force_ext  <body> <node> <axis> ;          force along a body axis at a node [N]
//   body moment_ext <body> <node> <axis> ;          moment about a body axis [Nm]
//   body force_int  <body1> <node1> <axis> <body2> <node2> ;  equal and opposite pair
//   body moment_int ... ;
//   body bearing_angle <registry name> ;            sets a published value (bearing angle)
//   body ignore <n> ;                               n unused positions
//   body printvar ;                                 prints the value
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::body {

// Reads one `body` action line into the list, or neglects it with a message.
void BODY_ACTION_INPUT(const core::words_type& words, core::masterfile_type& mf,
                       core::action_list_type& actions);

// Carries out entry k (1-based) of the list with the controller output value.
void BODY_ACTION_CALL(int k, core::action_list_type& actions, double value);

}  // namespace ardvane::body
