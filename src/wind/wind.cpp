#include "wind/wind.hpp"

#include "core/messages.hpp"

namespace ardvane::wind {

void GETWINDSPEED_INIT() {
    core::message("Initialization of wind");
    // Without a `wind` block there are no files, boxes or shadow models to prepare.
}

void EXPORT_WINDFIELD(bool /*first_iteration*/) {
    // No turbulence export is requested without a `wind` block.
}

}  // namespace ardvane::wind
