// The time step is the hot path: once the first steps have run, a full step (predictor,
// Newton iterations, residual pass, output to ASCII and binary result files) must not
// allocate memory. This program counts every allocation made through the C library while the
// time loop runs and keeps the count per time step.
#include <execinfo.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "body/newmark.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "plugins/common/linalg.hpp"
#include "sim/run_phases.hpp"
#include "sim/simulation_input.hpp"
#include "sim/time_loop.hpp"
#include "support/run_states.hpp"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

// The allocation counter. It counts while armed, per time step: step n runs from the moment
// the loop sets the time to n dt until it sets it to (n + 1) dt.
struct Counter {
    bool armed = false;
    bool inside = false;  // an allocation made while the counter itself records one
    const double* time = nullptr;
    double dt = 1.0;
    int first_checked_step = 0;
    std::array<int, 256> per_step{};
    // Call stacks of the first allocations in the checked steps, for the failure report.
    static constexpr int kStacks = 16, kDepth = 24;
    std::array<std::array<void*, kDepth>, kStacks> stacks{};
    std::array<int, kStacks> depths{};
    int nstacks = 0;
};
Counter g_counter;

[[maybe_unused]] void count_allocation() {
    Counter& c = g_counter;
    if (!c.armed || c.inside) return;
    c.inside = true;
    const long step = std::lround(*c.time / c.dt);
    if (step >= 0 && step < static_cast<long>(c.per_step.size())) {
        if (step >= c.first_checked_step && c.nstacks < Counter::kStacks) {
            const int i = c.nstacks++;
            c.depths[i] = ::backtrace(c.stacks[i].data(), Counter::kDepth);
        }
        ++c.per_step[static_cast<std::size_t>(step)];
    }
    c.inside = false;
}

}  // namespace

// Every allocation of the program, operator new included, goes through these. A build with
// the address sanitizer has an allocator of its own, which calls a hook at every allocation.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
namespace {
void on_allocation(const volatile void*, std::size_t) { count_allocation(); }
void on_free(const volatile void*) {}
const bool counting_hooks = __sanitizer_install_malloc_and_free_hooks(on_allocation, on_free) != 0;
}  // namespace
#define ARDVANE_COUNTING_MALLOC counting_hooks
#else
#define ARDVANE_COUNTING_MALLOC 1
extern "C" {
void* malloc(std::size_t n) {
    count_allocation();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    count_allocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    count_allocation();
    return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    count_allocation();
    return __libc_memalign(alignment, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
    count_allocation();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** p, std::size_t alignment, std::size_t n) {
    count_allocation();
    *p = __libc_memalign(alignment, n);
    return *p ? 0 : ENOMEM;
}
}
#endif

using namespace ardvane;

namespace {

// Ends a run in the test process as main does: result files and libraries closed, messages
// back on the console.
struct RunEnd {
    ~RunEnd() {
        g_counter.armed = false;
        core::run_shutdown();
        core::reset_message_state();
    }
};

// Reads, initialises and simulates one model of tests/models/hot_path in a scratch folder
// with the counter armed during the time loop; checks the steps from the fourth on.
void check_model(const std::string& vrc) {
    SCOPED_TRACE(vrc);
    ardvane::testing::reset_run_states();
    core::reset_message_state();
    ardvane::testing::ScratchDir dir;
    for (const auto& f : std::filesystem::directory_iterator(ARDVANE_TEST_MODELS "/hot_path"))
        std::filesystem::copy_file(f.path(), dir.dir() / f.path().filename());
    std::filesystem::copy_file(FORCESPRING_LIBRARY, dir.dir() / "forcespring.so");
    std::filesystem::copy_file(MSDPLUG_LIBRARY, dir.dir() / "msdplug.so");
    std::filesystem::copy_file(TIEPLUG_LIBRARY, dir.dir() / "tieplug.so");
    std::filesystem::copy_file(CTRLPLUG_LIBRARY, dir.dir() / "ctrlplug.so");
    std::filesystem::copy_file(ARDPLUG_LIBRARY, dir.dir() / "ardplug.so");
    std::filesystem::copy_file(WKINPLUG_LIBRARY, dir.dir() / "wkinplug.so");
    std::filesystem::copy_file(TETHRIN_LIBRARY, dir.dir() / "tethrin.so");
    std::filesystem::copy_file(TRANDEL_LIBRARY, dir.dir() / "trandel.so");
    std::filesystem::copy_file(PELAGOR_LIBRARY, dir.dir() / "pelagor.so");
    std::filesystem::copy(ARDVANE_TEST_MODELS "/wave_body/wamit", dir.dir() / "wamit");
    std::filesystem::copy_file(BRENNIC_LIBRARY, dir.dir() / "brennic.so");
    ardvane::testing::InDir in(dir.dir());
    RunEnd end;
    try {
        core::READINPUT(vrc);
        core::INITIALIZE();
    } catch (const StopRun& stop) {
        FAIL() << "the model was refused: " << stop.message << " (see its log file)";
    }

    void* warm[1];
    ::backtrace(warm, 1);  // loads what backtrace needs before the counter is armed
    Counter& c = g_counter;
    c = Counter{};
    c.time = &core::global_vars().GLOBAL_TIME;
    c.dt = body::newmark_state().NEWMARK.deltat;
    ASSERT_GT(c.dt, 0.0);
    const int nsteps = static_cast<int>(std::ceil(core::simulation_settings().time_stop / c.dt - 1e-9));
    ASSERT_GT(nsteps, 6);
    ASSERT_LT(nsteps, static_cast<int>(c.per_step.size()));
    c.first_checked_step = 3;  // the first steps may still size their work arrays
    c.armed = true;
    try {
        core::SIMULATE();
    } catch (const StopRun& stop) {
        FAIL() << "the run stopped: " << stop.message;
    }
    c.armed = false;

    // The last step also holds the end of the run (closing messages), so it is not checked.
    std::string counts;
    int total = 0;
    for (int n = c.first_checked_step; n < nsteps; ++n) {
        total += c.per_step[static_cast<std::size_t>(n)];
        counts.push_back(' ');
        counts.append(std::to_string(c.per_step[static_cast<std::size_t>(n)]));
    }
    for (int i = 0; i < c.nstacks && total > 0; ++i) {
        const char line[] = "---- allocation\n";
        (void)!::write(STDERR_FILENO, line, sizeof line - 1);
        ::backtrace_symbols_fd(c.stacks[i].data(), c.depths[i], STDERR_FILENO);
    }
    EXPECT_EQ(total, 0) << "allocations in steps " << c.first_checked_step << " to " << nsteps - 1
                        << ":" << counts << " (call stacks of the first ones on standard error)";
    EXPECT_GT(c.per_step[1], 0) << "the counter saw nothing: is malloc replaced?";
}

}  // namespace

// model.vrc: a tower of two welded bodies clamped by a fix0, an arm on a bearing1 hinge at
// its top, a fixed force and a library force, an animation file, a visualization file (its
// steps are stored in memory; the file is written in the last step, which is not checked), and
// ASCII and binary result files with general, body, mbdy, constraint and force sensors. rotor.vrc: a shaft turned by
// a bearing3 with an unbalance and a blade on a bearing2; controlled.vrc: the same rotor
// under two controller libraries, with controller sensors. esys.vrc: external systems tied
// to the structure and driven by a controller, with esys sensors. vawt.vrc: a vertical-axis
// rotor of two blades on arms with actuator-cylinder induction. nearwake.vrc: the rotor with
// momentum induction coupled to the near wake, run past the 10 s at which the near wake starts. offshore.vrc: a
// monopile standing in nonlinear soil springs with dashpots and in water with waves from a
// water-kinematics library and a current, with hydro sensors. wake.vrc: the rotor in the meandering wakes of two
// upstream turbines, with micro turbulence and wake sensors. mooring.vrc: a mooring line of
// the mooring library in the offshore model's water, lying partly on the seabed. gearbox.vrc: two
// planetary stages of the drivetrain library chained by its gear constraints. superelement.vrc: a cantilever reduced to a
// superelement in step 2, then frozen, writing its reduced loads. wave_body.vrc: a wave body
// of the wave-body library in waves, turning, with radiation and excitation memory. moored.vrc:
// a tower held by the lines of the mooring-line force library, which logs their tensions.
// Messages go to the models' log files, as in a production run.
TEST(HotPath, TimeStepsAfterTheFirstDoNotAllocate) {
    if (!ARDVANE_COUNTING_MALLOC) GTEST_SKIP() << "the address sanitizer refused the allocation hook";
    for (const char* model : {"model.vrc", "rotor.vrc", "controlled.vrc", "esys.vrc", "vawt.vrc", "nearwake.vrc",
                              "offshore.vrc", "wake.vrc", "mooring.vrc", "gearbox.vrc", "superelement.vrc",
                              "wave_body.vrc", "moored.vrc"})
        check_model(model);
}

// The dense solve of the plug-ins' orientation updates (a 4 x 4 system in every update of a
// wave body or a gearbox) allocates nothing; one of order 9 allocates its work copy, which
// shows that the counter counts.
TEST(HotPath, PluginLuSolveOfOrderFourDoesNotAllocate) {
    if (!ARDVANE_COUNTING_MALLOC) GTEST_SKIP() << "the address sanitizer refused the allocation hook";
    double A[81], b[9], x[9];
    for (int j = 0; j < 9; ++j) {
        b[j] = 1.0 + j;
        for (int i = 0; i < 9; ++i) A[i + 9 * j] = i == j ? 10.0 : 1.0 / (1.0 + i + 2 * j);
    }
    void* warm[1];
    ::backtrace(warm, 1);
    double time = 0.0;
    Counter& c = g_counter;
    c = Counter{};
    c.time = &time;
    c.armed = true;
    for (int k = 0; k < 1000; ++k) plugins::LINALG_LU_SOLVE(4, A, 9, b, 1, x);
    time = 1.0;
    plugins::LINALG_LU_SOLVE(9, A, 9, b, 1, x);
    c.armed = false;
    EXPECT_EQ(plugins::linalg_state().LINALG_STATUS, 0);
    EXPECT_EQ(c.per_step[0], 0) << "allocations in 1000 solves of order 4";
    EXPECT_GT(c.per_step[1], 0) << "the counter saw nothing: is malloc replaced?";
}
