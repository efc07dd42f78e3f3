#pragma once
// Cells of a rotor's momentum grid as the output sensors select them: the azimuth sector that
// holds an azimuth, the radial point just inside a radius, and the numbering of whole-grid
// channel lists (radial point fastest). Numbers are 1-based, as users write them.
#include "aero/induction_types.hpp"

namespace ardvane::induction {

// The sector (1 .. nazi) whose span [(i - 1) d, i d), d = 2 pi / nazi, holds the azimuth
// `degrees`, wrapped into one turn in single-precision pi (so 360 degrees, slightly less than
// a turn, falls in the last sector).
int grid_sector(int nazi, double degrees);
// Start azimuth of sector i in degrees, as the labels show it.
double grid_sector_start_degrees(int nazi, int sector);

// The radial point (1 .. NRAD) just inside r_nd = r / R: the last point strictly below the first
// point at or beyond r_nd, at least 1 and at most `limit`; 0 (no channel value) when r_nd is at or
// beyond the last point. A radius exactly on a point selects the one below it.
int grid_radial_point(const bem_induction_type& bem, double r_nd, int limit);

// Sector and radial point of channel j (1-based) of a whole-grid list; sector > NAZI lies
// beyond the grid.
struct grid_cell {
    int sector = 0;
    int radial = 0;
};
grid_cell grid_channel_cell(int j, int nrad);

}  // namespace ardvane::induction
