/*
 * Stores rows column by column and interpolates between them. The first append fixes the shape;
 * the first lookup may reorder the table itself, so lookups need a mutable one. Interpolation
 * relies on ascending keys.
 */
#include "plugins/brennic/dtable.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

#include "plugins/common/stop_rule.hpp"

namespace ardvane::brennic {

void DTABLE_CREATE(dtable_type& t, int ncols) {
    t.ncols = ncols;
    t.capacity = t.step;
    t.rows.assign(static_cast<std::size_t>(t.capacity) * static_cast<std::size_t>(ncols), 0.0);
}

void DTABLE_ADD(dtable_type& t, std::span<const double> row) {
    if (t.ncols == 0) DTABLE_CREATE(t, static_cast<int>(row.size()));
    assert(static_cast<int>(row.size()) >= t.ncols);
    if (t.nrows == t.capacity) {
        const int grown = t.capacity + t.step;
        std::vector<double> rows(static_cast<std::size_t>(grown) * static_cast<std::size_t>(t.ncols), 0.0);
        // The capacity is the column stride, so columns move: growing from 10 to 20 rows takes
        // column 2 from index 10 to 20. at() needs the old capacity until the copy is done.
        for (int c = 1; c <= t.ncols; ++c)
            std::copy_n(&t.at(1, c), t.nrows, rows.begin() + static_cast<std::ptrdiff_t>((c - 1) * grown));
        t.rows = std::move(rows);
        t.capacity = grown;
    }
    ++t.nrows;
    for (int c = 1; c <= t.ncols; ++c) t.at(t.nrows, c) = row[static_cast<std::size_t>(c - 1)];
}

void DTABLE_LOOKUP(dtable_type& t, int key, double x, std::span<const int> cols, std::span<double> result) {
    const int n = t.nrows;
    if (n < 1) plugins::fail("*** ERROR *** Lookup in a table without rows");
    if (!t.ordered) {
        // Stopping at n / 2 leaves the middle row of an odd count in place.
        if (n >= 2 && t.at(2, key) < t.at(1, key))
            for (int r = 1; r <= n / 2; ++r)
                for (int c = 1; c <= t.ncols; ++c) std::swap(t.at(r, c), t.at(n + 1 - r, c));
        t.ordered = true;
    }
    for (std::size_t k = 0; k < result.size(); ++k) {
        const int c = cols[k];
        if (x <= t.at(1, key)) {
            result[k] = t.at(1, c);
        } else if (x >= t.at(n, key)) {
            result[k] = t.at(n, c);
        } else {
            // Here x lies strictly between the end keys, so the scan stops by row n, and x0 <= x <
            // x1 keeps the divisor positive. Keys 90 and 100 with values 400 and 500 give 450 at x
            // = 95.
            int j = 2;
            while (t.at(j, key) <= x) ++j;
            const double x0 = t.at(j - 1, key), x1 = t.at(j, key);
            const double v0 = t.at(j - 1, c), v1 = t.at(j, c);
            result[k] = v0 + (x - x0) * (v1 - v0) / (x1 - x0);
        }
    }
}

}  // namespace ardvane::brennic
