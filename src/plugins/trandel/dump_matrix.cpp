/*
 * Writes a size header, then the values as one block; a failed open, write or flush ends in the
 * same error.
 */
#include "plugins/trandel/dump_matrix.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include "plugins/common/stop_rule.hpp"

namespace ardvane::trandel {

void DUMP_MATRIX(std::int32_t n, std::int32_t m, const double* A) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(DUMP_MATRIX_FILE, "wb"), std::fclose);
    // Widened before multiplying, as 50000 x 50000 overflows 32 bits; a size below 1 leaves A
    // unread.
    const std::size_t count = n > 0 && m > 0 ? static_cast<std::size_t>(n) * static_cast<std::size_t>(m) : 0;
    const std::int32_t sizes[2] = {n, m};
    // Buffered writes may fail only at the flush, and the deleter discards fclose's result.
    if (!file || std::fwrite(sizes, sizeof sizes, 1, file.get()) != 1 ||
        (count > 0 && std::fwrite(A, sizeof(double), count, file.get()) != count) || std::fflush(file.get()) != 0)
        plugins::fail(std::string("*** ERROR *** trandel: cannot write the matrix file ") + DUMP_MATRIX_FILE);
}

}  // namespace ardvane::trandel
