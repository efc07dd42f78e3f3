#pragma once
// A growable table of rows of doubles, looked up by linear interpolation on one key column.
//
// The rows are kept column by column in storage of `capacity` rows, which grows by `step`
// rows when it is full (10, 20, 30, ... with the default step). The first lookup puts the
// rows in ascending key order once, by reversing them when the first two keys descend; rows
// added later are taken as they come. Outside the key range a lookup returns the end rows;
// inside, the first row j >= 2 whose key exceeds x closes the interval.
//
//     dtable_type t;
//     DTABLE_ADD(t, std::array{100.0, 500.0, 300.0});
//     const int cols[2] = {2, 3};
//     double th[2];
//     DTABLE_LOOKUP(t, 1, 95.0, cols, th);   // columns 2 and 3 at key 95 of column 1
#include <span>
#include <vector>

namespace ardvane::brennic {

struct dtable_type {
    int nrows = 0;               // rows in use
    int ncols = 0;               // 0 until the first row is added, then fixed
    std::vector<double> rows;    // capacity x ncols, column by column
    int step = 10;               // rows added to the capacity at each growth
    int capacity = 0;            // rows allocated
    bool ordered = false;        // set by the first lookup

    // Row r, column c, both from 1.
    double& at(int r, int c) { return rows[static_cast<std::size_t>((c - 1) * capacity + (r - 1))]; }
    double at(int r, int c) const { return rows[static_cast<std::size_t>((c - 1) * capacity + (r - 1))]; }
};

// Fixes the column count at ncols and allocates `step` empty rows, dropping any storage the
// table held (the row count is left as it is).
void DTABLE_CREATE(dtable_type& t, int ncols);
// Appends one row; its length fixes the column count of a table without columns, afterwards
// its first ncols values are stored (a shorter row is a fault of the caller).
void DTABLE_ADD(dtable_type& t, std::span<const double> row);
// result[k] = column cols[k] at key x of column `key` (columns from 1), for every k of result.
// A table without rows is an error.
void DTABLE_LOOKUP(dtable_type& t, int key, double x, std::span<const int> cols, std::span<double> result);

}  // namespace ardvane::brennic
