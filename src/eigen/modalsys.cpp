#include "eigen/modalsys.hpp"

#include "core/messages.hpp"

namespace ardvane::eigen {

void MODALSYS_DO_STRUCTURE(const std::string& filename, bool /*flag*/, int /*nmodes*/) {
    // The system eigenanalysis comes with the eigenanalysis subsystem; until then the request
    // is reported, not silently dropped.
    core::msg("*** WARNING *** System eigenanalysis is not available; no mode report written: ",
              filename);
}

}  // namespace ardvane::eigen
