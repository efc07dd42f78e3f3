// The drivetrain library as the program sees it: the procedures trandel.so exports and their
// types, its build block at every gearbox's init, a refused init, and the matrix dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "constraint/constraint_dll.hpp"  // the program's procedure types (declarations only)
#include "extsys/esys.hpp"
#include "plugin_test_support.hpp"
#include "plugins/trandel/dump_matrix.hpp"
#include "plugins/trandel/trandel_exports.hpp"

namespace ex = ardvane::extsys;

static_assert(std::is_same_v<decltype(&trandel_init), ex::esys_init_fn>);
static_assert(std::is_same_v<decltype(&trandel_initcond), ex::esys_initcond_fn>);
static_assert(std::is_same_v<decltype(&trandel_update), ex::esys_update_fn>);
static_assert(std::is_same_v<decltype(&trandel_residual), ex::esys_residual_fn>);
static_assert(std::is_same_v<decltype(&trandel_visual), ex::esys_visual_fn>);
static_assert(std::is_same_v<decltype(&trandel_input), ex::esys_input_fn>);
static_assert(std::is_same_v<decltype(&trandel_output), ex::esys_output_fn>);
static_assert(std::is_same_v<decltype(&buildinfo_echo), void (*)()>);
namespace cs = ardvane::constraint;
static_assert(std::is_same_v<decltype(&esysesys96_init), cs::cstr_init_fn>);
static_assert(std::is_same_v<decltype(&esysesys96_update), cs::cstr_update_fn>);
static_assert(std::is_same_v<decltype(&constraint96_init), cs::cstr_init_fn>);
static_assert(std::is_same_v<decltype(&constraint96_update), cs::cstr_update_fn>);
static_assert(std::is_same_v<decltype(&constraint94_init), cs::cstr_init_fn>);
static_assert(std::is_same_v<decltype(&constraint94_update), cs::cstr_update_fn>);

using plugin_test::data_text;
using plugin_test::Loaded;

TEST(TrandelExports, ExactlyTheProcedures) {
    const std::set<std::string> expected = {
        "buildinfo_echo",    "trandel_init",        "trandel_initcond",  "trandel_update",
        "trandel_residual",  "trandel_visual",      "trandel_input",     "trandel_output",
        "esysesys96_init",   "esysesys96_update",   "constraint96_init", "constraint96_update",
        "constraint94_init", "constraint94_update"};
    EXPECT_EQ(plugin_test::exported_symbols(TRANDEL_SO), expected);
}

// Every gearbox's init prints the block (9 lines, 11 when built from modified sources): two
// gearboxes, two identical blocks. A refused init prints its line after the block and returns
// nR = -1, on which the program stops.
TEST(TrandelExports, BlockAtEveryInitAndRefusal) {
    const Loaded lib(TRANDEL_SO);
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    const auto init = lib.get<ex::esys_init_fn>("trandel_init");
    std::vector<std::string> lines = {"1e6", "4", "0.01", "0.5", "2e5", "100", "0.5", "0 0 0", "0", "2", "0.01"};
    const std::string good = data_text(lines);
    std::int32_t nr = 0, nq = 0, nout = 0, nvis = 0, nvis_header = 0;
    void* first = nullptr;
    void* second = nullptr;
    std::vector<std::string> out;
    {
        plugin_test::CapturedStdout captured;
        init(&first, &nr, &nq, &nout, &nvis, &nvis_header, good.data(), static_cast<std::int32_t>(good.size()));
        init(&second, &nr, &nq, &nout, &nvis, &nvis_header, good.data(), static_cast<std::int32_t>(good.size()));
        out = captured.lines();
    }
    EXPECT_EQ(nr, 6);
    EXPECT_EQ(nout, 24);
    EXPECT_NE(first, second);
    ASSERT_TRUE(out.size() == 18u || out.size() == 22u) << out.size();
    const std::size_t block = out.size() / 2;
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + block),
              std::vector<std::string>(out.begin() + block, out.end()));
    EXPECT_EQ(out[1], " *  Build information for Trandel.DLL (SVN)");
    EXPECT_EQ(out[2], " *  VUZODOR version");
    EXPECT_EQ(out[block - 4].substr(0, 20), " *  Modified      = ");
    EXPECT_EQ(out[block - 3].substr(0, 20), " *  DateUTC       = ");
    EXPECT_EQ(out[block - 2].substr(0, 20), " *  TimeNowUTC    = ");
    EXPECT_EQ(out[block - 1], " " + std::string(71, '*'));

    lines[1] = "0";
    const std::string bad = data_text(lines);
    plugin_test::CapturedStdout captured;
    init(&first, &nr, &nq, &nout, &nvis, &nvis_header, bad.data(), static_cast<std::int32_t>(bad.size()));
    EXPECT_EQ(nr, -1);
    EXPECT_EQ(captured.lines().back(), " *** ERROR *** trandel: the gear ratio (data line 2) must not be 0");
}

// A refused constraint binding ends the process with code 1 (before the program opens its
// result files), its line on the console.
TEST(TrandelExports, RefusedConstraintEndsTheRun) {
    const Loaded lib(TRANDEL_SO);
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    const auto init = lib.get<cs::cstr_init_fn>("constraint96_init");
    auto bind = [&] {
        void* slot = nullptr;
        int index = 0;
        double neq = 2, nbodies = 1, nesys = 1, geq[2], scratch = 0;
        std::string text = "0 1 0" + std::string(251, ' ');
        init(&slot, &index, &neq, &nbodies, &nesys, geq, &scratch, text.data(), 256);
    };
    EXPECT_EXIT(bind(), ::testing::ExitedWithCode(1), "");
}

// n, m and the matrix by columns: 8 + 8 n m bytes, the file replaced at every dump.
TEST(TrandelDumpMatrix, SizesThenColumns) {
    plugin_test::ScratchDir dir;
    plugin_test::InDir in(dir.dir());
    const double A[6] = {1, 2, 3, 4, 5, 6};  // 2 x 3
    ardvane::trandel::DUMP_MATRIX(2, 3, A);
    std::ifstream file(ardvane::trandel::DUMP_MATRIX_FILE, std::ios::binary);
    std::int32_t sizes[2];
    double values[6];
    file.read(reinterpret_cast<char*>(sizes), sizeof sizes);
    file.read(reinterpret_cast<char*>(values), sizeof values);
    ASSERT_TRUE(file);
    EXPECT_EQ(sizes[0], 2);
    EXPECT_EQ(sizes[1], 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], A[i]);
    file.close();
    EXPECT_EQ(std::filesystem::file_size(ardvane::trandel::DUMP_MATRIX_FILE), 8u + 8u * 6u);
    ardvane::trandel::DUMP_MATRIX(0, 3, A);
    EXPECT_EQ(std::filesystem::file_size(ardvane::trandel::DUMP_MATRIX_FILE), 8u);
}
