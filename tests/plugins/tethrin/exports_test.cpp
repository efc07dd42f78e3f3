// The mooring library as the program sees it: the procedures its shared libraries export and
// their types, and what they do when called through the library.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <type_traits>

#include "constraint/constraint_dll.hpp"  // the program's procedure types (declarations only)
#include "extsys/esys.hpp"
#include "plugin_test_support.hpp"
#include "plugins/tethrin/tethrin_exports.hpp"

namespace ex = ardvane::extsys;

// Every export has the type through which the program calls it.
static_assert(std::is_same_v<decltype(&buoyesys_init), ex::esys_init_fn>);
static_assert(std::is_same_v<decltype(&buoyesys_initcond), ex::esys_initcond_fn>);
static_assert(std::is_same_v<decltype(&buoyesys_update), ex::esys_update_fn>);
static_assert(std::is_same_v<decltype(&buoyesys_residual), ex::esys_residual_fn>);
static_assert(std::is_same_v<decltype(&buoyesys_visual), ex::esys_visual_fn>);
static_assert(std::is_same_v<decltype(&buoyesys_exit), ex::esys_exit_fn>);
static_assert(std::is_same_v<decltype(&buildinfo_echo), void (*)()>);
static_assert(std::is_same_v<decltype(&elasticbar_init), ex::esys_init_fn>);
static_assert(std::is_same_v<decltype(&elasticbar_initcond), ex::esys_initcond_fn>);
static_assert(std::is_same_v<decltype(&elasticbar_update), ex::esys_update_fn>);
static_assert(std::is_same_v<decltype(&elasticbar_residual), ex::esys_residual_fn>);
static_assert(std::is_same_v<decltype(&elasticbar_output), ex::esys_output_fn>);
static_assert(std::is_same_v<decltype(&elasticbar_visual), ex::esys_visual_fn>);
static_assert(std::is_same_v<decltype(&elasticbar_exit), ex::esys_exit_fn>);
static_assert(std::is_same_v<decltype(&anchorlinelookup_init), ex::esys_init_fn>);
static_assert(std::is_same_v<decltype(&anchorlinelookup_initcond), ex::esys_initcond_fn>);
static_assert(std::is_same_v<decltype(&anchorlinelookup_update), ex::esys_update_fn>);
static_assert(std::is_same_v<decltype(&anchorlinelookup_residual), ex::esys_residual_fn>);
static_assert(std::is_same_v<decltype(&anchorlinelookup_output), ex::esys_output_fn>);
static_assert(std::is_same_v<decltype(&anchorlinelookup_visual), ex::esys_visual_fn>);
#define TETHRIN_CONSTRAINT_TYPES(kind)                                                                   \
    static_assert(std::is_same_v<decltype(&kind##_init), ardvane::constraint::cstr_init_fn>);            \
    static_assert(std::is_same_v<decltype(&kind##_update), ardvane::constraint::cstr_update_fn>);
TETHRIN_CONSTRAINT_TYPES(cstrbarfixedtoglobal)
TETHRIN_CONSTRAINT_TYPES(cstrbarinitposition)
TETHRIN_CONSTRAINT_TYPES(cstrbarlinpos)
TETHRIN_CONSTRAINT_TYPES(cstrbarposfromfile)
TETHRIN_CONSTRAINT_TYPES(cstrbodyposfromfile)
TETHRIN_CONSTRAINT_TYPES(cstrbarfixedtobar)
TETHRIN_CONSTRAINT_TYPES(cstrbarsfixedtobody)
TETHRIN_CONSTRAINT_TYPES(cstrbarsfixedtobodyrelative)
TETHRIN_CONSTRAINT_TYPES(cstrbarsfixedtobodyforced)
#undef TETHRIN_CONSTRAINT_TYPES

namespace {

// The external systems' procedures (the visual ones of the buoy and the anchor line are the
// viewer twin's) and the nine bar constraints' init and update.
std::set<std::string> tethrin_exports() {
    std::set<std::string> names = {"buildinfo_echo",      "buoyesys_init",      "buoyesys_initcond",
                                   "buoyesys_update",     "buoyesys_residual",  "buoyesys_exit",
                                   "elasticbar_init",     "elasticbar_initcond", "elasticbar_update",
                                   "elasticbar_residual", "elasticbar_output",  "elasticbar_visual",
                                   "elasticbar_exit",     "anchorlinelookup_init", "anchorlinelookup_initcond",
                                   "anchorlinelookup_update", "anchorlinelookup_residual", "anchorlinelookup_output"};
    for (const char* kind : {"cstrbarfixedtoglobal", "cstrbarinitposition", "cstrbarlinpos", "cstrbarposfromfile",
                             "cstrbodyposfromfile", "cstrbarfixedtobar", "cstrbarsfixedtobody",
                             "cstrbarsfixedtobodyrelative", "cstrbarsfixedtobodyforced"}) {
        names.insert(std::string(kind) + "_init");
        names.insert(std::string(kind) + "_update");
    }
    return names;
}
const std::set<std::string> batch_exports = tethrin_exports();

// A library loaded on its own, as the program loads it.
struct Loaded {
    void* handle;
    explicit Loaded(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    template <class F>
    F get(const char* name) const {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

}  // namespace

// The batch library exports the C procedures and nothing else (no C++ name, no copy of the
// platform pieces that the program exports too); the viewer twin adds the buoy's and the
// anchor line's visual procedures.
TEST(TethrinExports, ExactlyTheProcedures) {
    EXPECT_EQ(plugin_test::exported_symbols(TETHRIN_SO), batch_exports);
#ifdef TETHRIN_VIEWER_SO
    std::set<std::string> viewer = batch_exports;
    viewer.insert("buoyesys_visual");
    viewer.insert("anchorlinelookup_visual");
    EXPECT_EQ(plugin_test::exported_symbols(TETHRIN_VIEWER_SO), viewer);
#endif
}

// The block comes once in the life of a library: 14 lines from the batch build (16 when built
// from modified sources), with the batch line after the title; one line fewer from the viewer.
TEST(TethrinExports, BuildBlockOncePerLibrary) {
    struct Case {
        const char* path;
        bool batch;
    };
    std::vector<Case> cases = {{TETHRIN_SO, true}};
#ifdef TETHRIN_VIEWER_SO
    cases.push_back({TETHRIN_VIEWER_SO, false});
#endif
    for (const Case& c : cases) {
        const Loaded lib(c.path);
        ASSERT_NE(lib.handle, nullptr) << dlerror();
        plugin_test::CapturedStdout out;
        lib.get<void (*)()>("buildinfo_echo")();
        lib.get<void (*)()>("buildinfo_echo")();
        const std::vector<std::string> lines = out.lines();
        const bool modified = lines.size() > 3 && lines[2 + c.batch].find("*****") != std::string::npos &&
                              lines[3 + c.batch].find("WARNING") != std::string::npos;
        EXPECT_EQ(lines.size(), (c.batch ? 14u : 13u) + (modified ? 2u : 0u)) << c.path;
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], " *  Build information for Tethrin.DLL (SVN)");
        EXPECT_EQ(lines[2] == " *  VUZODOR version", c.batch);
        EXPECT_EQ(lines.back(), " " + std::string(71, '*'));
    }
}

// A buoy bound through the library: a refused init returns nR = -1 with one line (on which
// the program stops); a good one runs to its exit.
TEST(TethrinExports, BuoyThroughTheLibrary) {
    const Loaded lib(TETHRIN_SO);
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    const auto init = lib.get<ex::esys_init_fn>("buoyesys_init");
    void* inst = nullptr;
    std::int32_t nr = 0, nq = 0, nout = 0, nvis = 0, nvis_header = 0;
    std::string text = "1000 100" + std::string(248, ' ');
    {
        plugin_test::CapturedStdout out;
        init(&inst, &nr, &nq, &nout, &nvis, &nvis_header, text.data(), static_cast<std::int32_t>(text.size()));
        EXPECT_EQ(out.text(), " *** ERROR *** buoyesys: 6 data lines are needed (ndata 6), 1 given\n");
    }
    EXPECT_EQ(nr, -1);

    for (const char* line : {"0 0 -2", "10 0", "0", "0 0", "0"}) text += line + std::string(256 - std::strlen(line), ' ');
    init(&inst, &nr, &nq, &nout, &nvis, &nvis_header, text.data(), static_cast<std::int32_t>(text.size()));
    ASSERT_EQ(nr, 0);
    ASSERT_EQ(nq, 3);
    double q[3], qd[3], qdd[3], M[9], C[9], K[9], res[3], t = 0.0;
    lib.get<ex::esys_initcond_fn>("buoyesys_initcond")(&inst, q, qd, qdd);
    EXPECT_EQ(q[2], -2.0);
    lib.get<ex::esys_update_fn>("buoyesys_update")(&inst, &t, q, qd, qdd, M, C, K);
    lib.get<ex::esys_residual_fn>("buoyesys_residual")(&inst, q, qd, qdd, res);
    EXPECT_EQ(M[0], 1000.0);
    EXPECT_EQ(C[4], 10.0);
    EXPECT_DOUBLE_EQ(res[2], -981.6);
    lib.get<ex::esys_exit_fn>("buoyesys_exit")(&inst);  // writing off: nothing
}

// An elastic bar bound through the library: its init prints the build block once in the life
// of the library (a refused init included) and returns nR = -1 with its error line; a good one
// runs, and the batch build's visual ignores the viewer's modes.
TEST(TethrinExports, ElasticbarThroughTheLibrary) {
    const Loaded lib(TETHRIN_SO);
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    const auto init = lib.get<ex::esys_init_fn>("elasticbar_init");
    void* inst = nullptr;
    std::int32_t nr = 0, nq = 0, nout = 0, nvis = 0, nvis_header = 0;
    std::string data = plugin_test::data_text({"nelem 0", "end_pos 1 0 0"});
    {
        plugin_test::CapturedStdout out;
        init(&inst, &nr, &nq, &nout, &nvis, &nvis_header, data.data(), static_cast<std::int32_t>(data.size()));
        const std::vector<std::string> lines = out.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), " *** ERROR *** elasticbar: nelem 0 is not a number of elements (1 or more)");
    }
    EXPECT_EQ(nr, -1);

    data = plugin_test::data_text(
        {"nelem 2", "end_pos 20 0 0", "mass 10 10", "axial_stiff 1e6", "bottom_prop 100 1 1", "end"});
    {
        plugin_test::CapturedStdout out;
        init(&inst, &nr, &nq, &nout, &nvis, &nvis_header, data.data(), static_cast<std::int32_t>(data.size()));
        EXPECT_EQ(out.text(), "");  // the block came with the first init
    }
    ASSERT_EQ(nr, 9);
    EXPECT_EQ(nout, 12);
    double q[9], qd[9], qdd[9], M[81], C[81], K[81], res[9], out[12], t = 0.0;
    lib.get<ex::esys_initcond_fn>("elasticbar_initcond")(&inst, q, qd, qdd);
    EXPECT_EQ(q[6], 20.0);
    lib.get<ex::esys_update_fn>("elasticbar_update")(&inst, &t, q, qd, qdd, M, C, K);
    lib.get<ex::esys_residual_fn>("elasticbar_residual")(&inst, q, qd, qdd, res);
    EXPECT_DOUBLE_EQ(res[5], -9.81 * 10.0 * 10.0);  // the middle node's weight
    lib.get<ex::esys_output_fn>("elasticbar_output")(&inst, &t, out);
    EXPECT_EQ(out[4], 10.0);
    std::int32_t mode = -2;
    double header = 7.0;
    lib.get<ex::esys_visual_fn>("elasticbar_visual")(&inst, &mode, &header);
    EXPECT_EQ(header, 7.0);  // the batch build has no viewer
    mode = 2;
    lib.get<ex::esys_visual_fn>("elasticbar_visual")(&inst, &mode, &header);
    EXPECT_EQ(header, 2.0);
}
