#pragma once
// Output sensors of the hydrodynamic model (owner word `hydro`):
//     hydro water_surface x y;                    global z of the free surface above (x, y)
//     hydro water_vel_acc x y z [only n];         water velocity and acceleration, global axes
//     hydro fm e r c [only n];                    inertia load per length of Morison element e
//     hydro fd e r c [only n];                    drag load per length of Morison element e
// e counts the Morison elements in input order; r is a position along the element, measured
// like its sections' curve coordinate, and selects the nearest section; c = 1 global, c = 2
// section components. Loads are in kN/m, as the element stored them in its last evaluation.
//
// A line takes one record of the output block per channel; its first record carries the
// numbers and the index of its entry in the module's line list. Element, section and the
// channel texts are settled at the line's first evaluation (the model is complete by then);
// a sensor that cannot be evaluated writes "empty" channels of value 0.
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"
#include "core/types.hpp"
#include "hydro/morison.hpp"

namespace ardvane::hydro {

// Reads a sensor line of an `output` block.
void HYDRO_OUTPUT(const core::words_type& words, core::masterfile_type& mf, core::output_type& output);
// Evaluates the block's hydro sensors and hands their channels on.
void HYDRO_CALC_OUTPUT(core::output_mode mode, core::output_type& output, bool first_iteration);

// The 1-based number of the section of `elem` nearest to the curve position `radius`: the
// first below the first section's position, the last at or beyond the last's, otherwise the
// section number interpolated between the two positions around it and rounded (halves up).
// 0 for an element without sections.
int GETNEARESTSECNUMBER_HY(const hydro_element_type& elem, double radius);

// One sensor line with its channels.
struct hydro_sensor_line {
    int kind = 0;                 // water_surface, water_vel_acc, fm or fd
    int n = 1;                    // channels
    double params[3] = {};        // the numbers of the line
    bool ready = false;           // settled at the first evaluation
    int code = 0;                 // fm, fd: coordinate code as read
    const hydro_section_type* sec = nullptr;          // fm, fd: the section; null when none
    const loadlink::seclink_type* seclink = nullptr;  // fm, fd: its link record
    core::channel_type ch[6];
};

}  // namespace ardvane::hydro
