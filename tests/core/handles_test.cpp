/*
 * Checks the global registry that publishes variables and arrays under a name, so that other code
 * can find them and read or write them in place. Exports store the address of the publisher's data
 * with a name and a unit, and `HANDLE_GET_BY_NAME` returns the entry or null. Entries outlive a
 * test, so each test starts with `reset_handle_state`.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/handles.hpp"

using namespace ardvane::core;

namespace {
std::string var_name(int i) {
    std::string n = "v";
    n += std::to_string(i);
    return n;
}
}  // namespace

TEST(Handles, GrowthKeepsEntriesAndTheirReferences) {
    reset_handle_state();
    // The variables are static because the registry keeps their addresses after the test body has
    // returned.
    static std::array<double, 11> vars{};
    for (int i = 0; i < 10; ++i) HANDLE_EXPORT_VAR(vars[i], var_name(i + 1), "NON-DIM");
    EXPECT_EQ(handle_state().capacity, 10);
    handle_type* first = HANDLE_GET_BY_NAME("v1");
    // The eleventh entry exceeds the capacity of 10 and raises it to 20.
    HANDLE_EXPORT_VAR(vars[10], "v11", "m");
    EXPECT_EQ(handle_state().capacity, 20);
    EXPECT_EQ(handle_state().HANDLES.size(), 11u);
    EXPECT_EQ(HANDLE_GET_BY_NAME("v1"), first);  // not moved by the growth
    for (int i = 0; i < 11; ++i) {
        handle_type* h = HANDLE_GET_BY_NAME(var_name(i + 1));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->var, &vars[i]);
    }
    // Setting through the handle changes the publisher's variable.
    *HANDLE_GET_BY_NAME("v7")->var = 0.25;
    EXPECT_EQ(vars[6], 0.25);
    EXPECT_EQ(HANDLE_GET_BY_NAME("v11")->unit_name, "m");
}

TEST(Handles, LookupByName) {
    reset_handle_state();
    static double a = 1.0, b = 2.0;
    // Trailing blanks are ignored both in the stored name and in the name looked up, so the next
    // export is a duplicate of this one. Leading blanks count.
    HANDLE_EXPORT_VAR(a, "shaft_rot angle  ", "NON-DIM");
    HANDLE_EXPORT_VAR(b, "shaft_rot angle", "deg");
    EXPECT_EQ(HANDLE_GET_BY_NAME("shaft_rot angle")->var, &a);  // the first of equal names
    EXPECT_EQ(HANDLE_GET_BY_NAME("shaft_rot angle      ")->var, &a);
    EXPECT_EQ(HANDLE_GET_BY_NAME("Shaft_rot angle"), nullptr);  // case counts
    EXPECT_EQ(HANDLE_GET_BY_NAME(" shaft_rot angle"), nullptr);
    EXPECT_EQ(HANDLE_GET_BY_NAME("unknown"), nullptr);

    // Names and units are cut to their lengths; a long name still finds its entry.
    const std::string long_name(120, 'x');
    HANDLE_EXPORT_VAR(b, long_name, "a unit text longer than ten");
    const handle_type* h = HANDLE_GET_BY_NAME(long_name);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->name.size(), 100u);
    EXPECT_EQ(h->unit_name, "a unit tex");
}

TEST(Handles, ArrayWithStrideAndLowerBound) {
    reset_handle_state();
    static double store[6] = {0, 1, 2, 3, 4, 5};
    HANDLE_EXPORT_ARR(store + 1, 3, 2, 0, "odd", "N");  // elements 0..2 are store[1], [3], [5]
    handle_type* h = HANDLE_GET_BY_NAME("odd");
    ASSERT_NE(h, nullptr);
    // An array entry leaves `var` null, so code that expects a scalar must check it before use.
    EXPECT_EQ(h->var, nullptr);
    EXPECT_EQ(h->arr.count, 3);
    // Element i lies at `store[1 + 2 * i]`, so element 2 is `store[5]`.
    EXPECT_EQ(h->arr(2), 5.0);
    h->arr(1) = -3.0;
    EXPECT_EQ(store[3], -3.0);
}
