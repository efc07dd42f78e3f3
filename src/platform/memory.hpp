#pragma once
// The machine's physical memory, for refusing input counts that could never fit in it.
#include <cstdint>

namespace ardvane::platform {

// Bytes of physical memory; 0 when the system does not tell.
std::uint64_t physical_memory_bytes();

}  // namespace ardvane::platform
