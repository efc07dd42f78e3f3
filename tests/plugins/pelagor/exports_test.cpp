// The wave-body library as the program sees it: the procedures its shared libraries export
// and their types, its build block, and a wave body created through the library from data
// lines as the program hands them over.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <type_traits>

#include "constraint/constraint_dll.hpp"  // the program's procedure types (declarations only)
#include "extsys/esys.hpp"
#include "platform/dynlib.hpp"
#include "plugin_test_support.hpp"
#include "plugins/pelagor/pelagor_body.hpp"
#include "plugins/pelagor/pelagor_exports.hpp"
#include "wave_body_fixture.hpp"

namespace ex = ardvane::extsys;
using namespace pelagor_test;

// Every export has the type through which the program calls it.
static_assert(std::is_same_v<decltype(&pelagor_init), ex::esys_init_fn>);
static_assert(std::is_same_v<decltype(&pelagor_initcond), ex::esys_initcond_fn>);
static_assert(std::is_same_v<decltype(&pelagor_update), ex::esys_update_fn>);
static_assert(std::is_same_v<decltype(&pelagor_residual), ex::esys_residual_fn>);
static_assert(std::is_same_v<decltype(&pelagor_output), ex::esys_output_fn>);
static_assert(std::is_same_v<decltype(&pelagor_visual), ex::esys_visual_fn>);
static_assert(std::is_same_v<decltype(&cstr_qv2_pelagor_init), ardvane::constraint::cstr_init_fn>);
static_assert(std::is_same_v<decltype(&cstr_qv2_pelagor_update), ardvane::constraint::cstr_update_fn>);
static_assert(std::is_same_v<decltype(&cstr_pelagor_forced_disp_init), ardvane::constraint::cstr_init_fn>);
static_assert(std::is_same_v<decltype(&cstr_pelagor_forced_disp_update), ardvane::constraint::cstr_update_fn>);
static_assert(std::is_same_v<decltype(&buildinfo_echo), void (*)()>);

namespace {

const std::set<std::string> exports = {
    "buildinfo_echo",          "pelagor_init",           "pelagor_initcond",
    "pelagor_update",          "pelagor_residual",       "pelagor_output",
    "pelagor_visual",          "cstr_qv2_pelagor_init",  "cstr_qv2_pelagor_update",
    "cstr_pelagor_forced_disp_init", "cstr_pelagor_forced_disp_update"};

// The library named as a model names it, "pelagor.dll" in its folder.
ardvane::platform::dll_handle load(const char* so) {
    const std::filesystem::path path(so);
    return ardvane::platform::LOADDLL((path.parent_path() / (path.stem().string() + ".dll")).string());
}

template <class F>
F proc(ardvane::platform::dll_handle lib, const char* name) {
    return ardvane::platform::load_procedure<F>(lib, name);
}

}  // namespace

// Both builds export the C procedures and nothing else (the visual values serve the program in
// both; only the viewer draws).
TEST(PelagorExports, ExactlyTheProcedures) {
    EXPECT_EQ(plugin_test::exported_symbols(PELAGOR_SO), exports);
#ifdef PELAGOR_VIEWER_SO
    EXPECT_EQ(plugin_test::exported_symbols(PELAGOR_VIEWER_SO), exports);
#endif
}

// Two wave bodies made through the library: the build block once, before the first body's
// data (14 lines from the batch build, 13 from the viewer, two more from modified sources);
// the sizes of a body, and its mass matrix, from data lines as the program passes them: lower
// case, a relative path with a slash to files whose names have capitals.
TEST(PelagorExports, BodiesThroughTheLibrary) {
    plugin_test::ScratchDir dir;
    plugin_test::InDir in(dir.dir());
    std::filesystem::create_directory("Hydro");
    write_wamit("Hydro/Spar", "3 3 1\n", {{-1, 3, 3, 1.0}, {0, 3, 3, 1.0}, {5, 3, 3, 1.0, 0.0}}, {{5, 0, 3, 1, 0}});
    struct Case {
        const char* so;
        bool batch;
    };
    std::vector<Case> cases = {{PELAGOR_SO, true}};
#ifdef PELAGOR_VIEWER_SO
    cases.push_back({PELAGOR_VIEWER_SO, false});
#endif
    for (const Case& c : cases) {
        const ardvane::platform::dll_handle lib = load(c.so);
        ASSERT_NE(lib, nullptr) << ardvane::platform::dll_error();
        const auto init = proc<ex::esys_init_fn>(lib, "pelagor_init");
        ASSERT_NE(init, nullptr);
        const std::string text = data_text({"wamit_file hydro/spar ", "time_step 0.02 ", "mass 1000 ",
                                            "rij_cog 1 1 10 ", "cog 0 0 2 ", "end "});
        void* first = nullptr;
        void* second = nullptr;
        Sizes s;
        plugin_test::CapturedStdout out;
        init(&first, &s.nr, &s.nq, &s.nout, &s.nvis, &s.nvis_header, text.data(), static_cast<std::int32_t>(text.size()));
        init(&second, &s.nr, &s.nq, &s.nout, &s.nvis, &s.nvis_header, text.data(), static_cast<std::int32_t>(text.size()));
        const std::vector<std::string> lines = out.lines();
        const bool modified = lines.size() > 3 && lines[3 + c.batch].find("WARNING") != std::string::npos;
        EXPECT_EQ(lines.size(), (c.batch ? 14u : 13u) + (modified ? 2u : 0u)) << c.so;
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], " *  Build information for PELAGOR.DLL (SVN)");
        EXPECT_EQ(lines[2] == " *  VUZODOR version", c.batch);
        EXPECT_EQ(std::vector<int>({s.nr, s.nq, s.nout, s.nvis, s.nvis_header}), std::vector<int>({6, 0, 37, 12, 6}));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, first);
        const auto& body = *static_cast<const ardvane::pelagor::pelagor_body_type*>(first);
        EXPECT_EQ(body.M(3, 3), 1.0e5 + 4000.0);
        EXPECT_EQ(body.M(0, 0), 1000.0);
        EXPECT_EQ(body.KHYD(2, 2), 1025.0 * 9.82);
        // Its visual values, and in the batch build no drawing for mode -1.
        double q[6], qd[6], qdd[6], vis[12];
        proc<ex::esys_initcond_fn>(lib, "pelagor_initcond")(&first, q, qd, qdd);
        std::int32_t mode = 1;
        proc<ex::esys_visual_fn>(lib, "pelagor_visual")(&first, &mode, vis);
        EXPECT_EQ(vis[3], 1.0);
        if (c.batch) {
            mode = -1;
            vis[0] = 42.0;
            proc<ex::esys_visual_fn>(lib, "pelagor_visual")(&first, &mode, vis);
            EXPECT_EQ(vis[0], 42.0);
        }
    }
}

// A refused body: one line, and nR = -1, on which the program stops.
TEST(PelagorExports, RefusedInit) {
    plugin_test::ScratchDir dir;
    plugin_test::InDir in(dir.dir());
    const ardvane::platform::dll_handle lib = load(PELAGOR_SO);
    ASSERT_NE(lib, nullptr);
    proc<void (*)()>(lib, "buildinfo_echo")();  // the block, out of the way
    const std::string text = data_text({"wamit_file missing ", "time_step 0.02 "});
    void* inst = nullptr;
    Sizes s;
    plugin_test::CapturedStdout out;
    proc<ex::esys_init_fn>(lib, "pelagor_init")(&inst, &s.nr, &s.nq, &s.nout, &s.nvis, &s.nvis_header, text.data(),
                                                static_cast<std::int32_t>(text.size()));
    EXPECT_EQ(out.text(), " *** ERROR *** pelagor: the WAMIT file missing.hst cannot be opened\n");
    EXPECT_EQ(s.nr, -1);
}
