// Lookup tables: growth, the one-time ordering and interpolation with end clamps.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "plugins/brennic/dtable.hpp"
#include "plugins/common/stop_rule.hpp"

using namespace ardvane::brennic;

namespace {

// A table of rows (key, 10 key + 1).
dtable_type table_of(const std::vector<double>& keys) {
    dtable_type t;
    for (double k : keys) DTABLE_ADD(t, std::array{k, 10.0 * k + 1.0});
    return t;
}

double value_at(dtable_type& t, double x) {
    const int cols[1] = {2};
    double v[1];
    DTABLE_LOOKUP(t, 1, x, cols, v);
    return v[0];
}

}  // namespace

// Linear interpolation inside, the end rows outside and at the ends; several columns at once.
TEST(Dtable, InterpolatesAndClampsAtTheEnds) {
    dtable_type t;
    DTABLE_ADD(t, std::array{1.0, 10.0, -1.0});
    DTABLE_ADD(t, std::array{2.0, 20.0, -3.0});
    DTABLE_ADD(t, std::array{4.0, 30.0, -4.0});
    const struct {
        double x, col2, col3;
    } cases[] = {{0.0, 10, -1}, {1.0, 10, -1}, {1.5, 15, -2}, {2.0, 20, -3}, {3.0, 25, -3.5}, {4.0, 30, -4}, {9.0, 30, -4}};
    for (const auto& c : cases) {
        const int cols[2] = {3, 2};
        double v[2];
        DTABLE_LOOKUP(t, 1, c.x, cols, v);
        EXPECT_DOUBLE_EQ(v[0], c.col3) << c.x;
        EXPECT_DOUBLE_EQ(v[1], c.col2) << c.x;
    }
    // The key column may be any column.
    const int cols[1] = {1};
    double v[1];
    DTABLE_LOOKUP(t, 2, 25.0, cols, v);
    EXPECT_DOUBLE_EQ(v[0], 3.0);
}

TEST(Dtable, OneRowAnswersEveryKey) {
    dtable_type t = table_of({5.0});
    for (double x : {-1e9, 4.0, 5.0, 6.0, 1e9}) EXPECT_EQ(value_at(t, x), 51.0) << x;
}

// The capacity grows by the step (10, then 20) and keeps the rows already stored.
TEST(Dtable, GrowsByItsStepKeepingTheRows) {
    dtable_type t;
    for (int r = 1; r <= 10; ++r) DTABLE_ADD(t, std::array{double(r), 100.0 + r, 200.0 + r});
    EXPECT_EQ(t.capacity, 10);
    EXPECT_EQ(t.ncols, 3);
    DTABLE_ADD(t, std::array{11.0, 111.0, 211.0, 999.0});  // values past the columns are not kept
    EXPECT_EQ(t.capacity, 20);
    EXPECT_EQ(t.nrows, 11);
    for (int r = 1; r <= 11; ++r) {
        EXPECT_EQ(t.at(r, 1), r);
        EXPECT_EQ(t.at(r, 2), 100.0 + r);
        EXPECT_EQ(t.at(r, 3), 200.0 + r);
    }
}

// Descending first keys: reversed by the first lookup, then as ascending. The order is tested
// once: rows added later stay where they are, and an ascending table is left alone.
TEST(Dtable, DescendingKeysAreReversedOnce) {
    dtable_type down = table_of({4.0, 3.0, 2.0, 1.0, 0.0});
    EXPECT_EQ(value_at(down, 2.5), 26.0);
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(down.at(r, 1), r - 1.0);
    DTABLE_ADD(down, std::array{-1.0, -9.0});
    EXPECT_EQ(down.at(6, 1), -1.0);
    // Keys 0 1 2 3 4 -1: below the first key the first row; above it the first row j >= 2
    // whose key exceeds x closes the interval; the last row's key is -1, so every x >= -1 is
    // "at or above the last key".
    EXPECT_EQ(value_at(down, -2.0), 1.0);
    EXPECT_EQ(value_at(down, 0.5), -9.0);

    dtable_type up = table_of({0.0, 1.0, 3.0, 2.0});
    // Not reordered: keys 0 1 3 2, so x = 1.5 falls between 1 and 3, and x >= 2 is past the end.
    EXPECT_EQ(value_at(up, 2.5), 21.0);
    EXPECT_EQ(up.at(3, 1), 3.0);
    EXPECT_EQ(value_at(up, 0.5), 6.0);
    EXPECT_EQ(value_at(up, 1.5), 16.0);
}

TEST(Dtable, LookupWithoutRowsIsAnError) {
    dtable_type t;
    EXPECT_THROW(value_at(t, 1.0), ardvane::plugins::plugin_error);
}
