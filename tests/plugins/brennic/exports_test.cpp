// The mooring-line force library as the program sees it: exactly the two procedures of a force
// library, of the program's procedure types, sharing one mooring system.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

#include "loadlink/force.hpp"  // the program's procedure types (declarations only)
#include "plugin_test_support.hpp"
#include "plugins/brennic/brennic_exports.hpp"

namespace ll = ardvane::loadlink;

static_assert(std::is_same_v<decltype(&brennic), ll::force_update_fn>);
static_assert(std::is_same_v<decltype(&output), ll::force_output_fn>);

TEST(BrennicExports, ExactlyTheProcedures) {
    const std::set<std::string> expected = {"brennic", "output"};
    EXPECT_EQ(plugin_test::exported_symbols(BRENNIC_SO), expected);
}

// The count query reads the file; the velocity and angular acceleration have no effect.
TEST(BrennicExports, CountQueryThenUpdates) {
    plugin_test::ScratchDir dir;
    plugin_test::InDir in(dir.dir());
    dir.write("mooringsys.dat", "NLINES\n1\nANCHORPOS\n100 0 -50\nLINETYPE_MIMOSA\nc.txt 1\nLINETYPE_MAP\n1\n");
    dir.write("c.txt", "Line characteristics number: 1\nh\nh\nh\nh\n 10 500 300 0 0\n");
    const plugin_test::Loaded lib(BRENNIC_SO);
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    const auto out = lib.get<ll::force_output_fn>("output");
    const auto update = lib.get<ll::force_update_fn>("brennic");
    std::int32_t n = 0;
    double scratch = 0.0;
    out(&n, &scratch);
    EXPECT_EQ(n, 1);
    double t = 0.0, r[3] = {0, 0, 0}, a[3] = {0, 0, 0}, w[3] = {0, 0, 0};
    double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double F1[3], M1[3], F2[3], M2[3];
    double v1[3] = {0, 0, 0}, alpha1[3] = {0, 0, 0}, v2[3] = {3, -4, 5}, alpha2[3] = {7, 8, 9};
    update(&t, r, v1, a, R, w, alpha1, F1, M1);
    update(&t, r, v2, a, R, w, alpha2, F2, M2);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(F1[k], F2[k]);
        EXPECT_EQ(M1[k], M2[k]);
    }
    EXPECT_EQ(F1[1], -300000.0);
    double tension = 0.0;
    out(&n, &tension);
    EXPECT_EQ(tension, 500.0);
}
