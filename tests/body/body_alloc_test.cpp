// The time step must not allocate: a body's predictor, update, residual and condensed solve
// work in storage sized at initialisation. Allocations of this test program are counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "body_fixture.hpp"

namespace {
std::atomic<long> allocations{0};
}

// An address-sanitizer build keeps its own allocator, which calls a hook at every allocation.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
namespace {
void on_allocation(const volatile void*, std::size_t) { ++allocations; }
void on_free(const volatile void*) {}
const bool counting_hooks = __sanitizer_install_malloc_and_free_hooks(on_allocation, on_free) != 0;
}  // namespace
#else
void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

using namespace body_test;

TEST(BodyTimeStep, DoesNotAllocate) {
#if defined(__SANITIZE_ADDRESS__)
    if (!counting_hooks) GTEST_SKIP() << "the address sanitizer refused the allocation hook";
#endif
    for (int symmetry : {1, 2}) {
        reset_all();
        set_newmark(0.27, 0.51, 0.01, symmetry);
        body_type b;
        fill_beam(b, 4, 3.0, Vec3(1, 0, 1), Section{});
        body::INC_BODY_CONC_MASS_ARRAY(b.CONC_MASS, b.NCONC_MASS);
        b.CONC_MASS[0].NODE = 3;
        b.CONC_MASS[0].MASS = 3.0;
        body::BODY_INITIALISE(b);
        body::BODY_ALLOCATE_ADDITIONAL_STIFFNESS(b);
        body::BODY_ALLOCATE_MHYD(b);
        b.TDOT() = Vec3(0.1, 0.2, 0.3);
        start_up(b);
        time_step(b);  // the first step sizes the numerical library's work storage
        const long before = allocations;
        for (int i = 0; i < 3; ++i) time_step(b);
        EXPECT_EQ(allocations - before, 0) << "symmetry " << symmetry;
    }
}
