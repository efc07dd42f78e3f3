#pragma once
// Every registration of the program in one place: the subsystems plug into the tables that
// lower floors own (sensor and action owners, result writers, main-body lookups, the message
// channel and stop of the platform layer, the set-up of the output). A new subsystem adds
// its lines to register_subsystems() in registry.cpp.
//
// The registrations are made before main starts, by a static initialiser of registry.cpp
// (the program and the test programs link every object of the library), and
// register_subsystems() makes them at most once.

namespace ardvane::core {

void register_subsystems();

}  // namespace ardvane::core
