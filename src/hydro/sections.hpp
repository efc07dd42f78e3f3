#pragma once
// Load sections of the elements that sit on a main body (hydrodynamic and drag elements):
// their placement along the main body's centre line and the lookup of their properties in the
// element's table of rows along the body.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "loadlink/genlink.hpp"

namespace ardvane::hydro {

// Relative curve positions of n sections spaced evenly from the start (0) to the end (1) of a
// main body; n must be at least 2.
std::vector<double> uniform_positions(int n);

// One section per relative curve position of `s` on the centre line of main body `mbdy_name`:
// R0 and TSEC0 (section axes -> main-body axes, z along the centre line), TSEC0_T, and ZSEC, 0
// at the first section and growing by the straight distance from each section to the next.
// `secs` is resized to the count. An unknown main body stops the run.
void place_sections(const std::string& mbdy_name, std::span<const double> s,
                    std::vector<loadlink::seclink_type>& secs);

// The pair of table rows (k - 1, k), 0-based, between which a value at position z is
// interpolated (core::INTPOL) or extrapolated: k is the first row whose position exceeds z,
// at most the last row and at least 1. `zs` holds the rows' positions, two or more.
std::size_t upper_row(std::span<const double> zs, double z);

}  // namespace ardvane::hydro
