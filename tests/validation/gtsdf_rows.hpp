#pragma once
// The rows of a double-precision GTSDF result file (an output block with data_format
// gtsdf64), for the runs that compare channels closer than the six digits of an ASCII file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "results/hdf5_reader.hpp"

namespace ardvane::validation {

// The rows of a double-precision GTSDF result file and their times (the time channel is
// stored as the blocks' start and step, so a row holds the other channels).
struct GtsdfRows {
    std::vector<double> time;
    std::vector<std::vector<double>> rows;
};
inline GtsdfRows gtsdf_rows(const std::filesystem::path& file) {
    GtsdfRows out;
    ardvane::testing::H5Reader r(file.string());
    EXPECT_TRUE(r.ok()) << file;
    if (!r.ok()) return out;
    for (int b = 0; b < r.attr_int("/", "no_blocks"); ++b) {
        char block[32];
        std::snprintf(block, sizeof block, "block%04d", b);
        const std::vector<hsize_t> d = r.dims(std::string(block) + "/data");
        const std::vector<double> v = r.doubles(std::string(block) + "/data");
        const double start = r.attr_double(block, "time_start"), step = r.attr_double(block, "time_step");
        for (hsize_t i = 0; i < d[0]; ++i) {
            out.time.push_back(start + static_cast<double>(i) * step);
            out.rows.emplace_back(v.begin() + static_cast<std::ptrdiff_t>(i * d[1]),
                                  v.begin() + static_cast<std::ptrdiff_t>((i + 1) * d[1]));
        }
    }
    return out;
}

}  // namespace ardvane::validation
