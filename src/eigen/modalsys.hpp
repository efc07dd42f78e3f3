#pragma once
// Eigenanalysis of the whole system (all bodies and external systems) at its current state.
#include <string>

namespace ardvane::eigen {

// Writes "Eigenanalysis performed on entire structure", performs the damped eigenanalysis
// and writes the mode report `filename`.
void MODALSYS_DO_STRUCTURE(const std::string& filename, bool flag, int nmodes);

}  // namespace ardvane::eigen
