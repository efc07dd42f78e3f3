#pragma once
// A matrix written to a binary file for a look at it outside the program (a debugging aid of
// the drivetrain library).
#include <cstdint>

namespace ardvane::trandel {

inline constexpr const char* DUMP_MATRIX_FILE = "trandel_matrix.bin";

// Writes n and m (32-bit integers) and the n x m values of A (doubles, column by column) to
// DUMP_MATRIX_FILE in the working folder, replacing what it held: 8 + 8 n m bytes in the
// machine's byte order. A file that cannot be written is an error.
void DUMP_MATRIX(std::int32_t n, std::int32_t m, const double* A);

}  // namespace ardvane::trandel
