/*
 * Multiplies the page count by the page size, both from sysconf, whose -1 for failure becomes 0.
 */
#include "platform/memory.hpp"

#include <unistd.h>

namespace ardvane::platform {

std::uint64_t physical_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

}  // namespace ardvane::platform
