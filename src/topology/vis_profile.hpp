#pragma once
// Drawing profile of a main body for the visualization file: the shape of its cross-section
// ("cylinder", "cube" or "blade") and how it varies along the body, read from the
// `visualization_profile` sub-block of a `main_body` block.
//
//     begin visualization_profile ;
//       type cylinder ;        shape word
//       nsec 2 ;               number of sections (at least 2)
//       sec 0.0 1.5 ;          position along the body, then the shape values
//       sec 1.0 0.8 ;
//     end visualization_profile ;
#include <array>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"

namespace ardvane::topology {

// One section of a profile. Value 1 is the position along the main body (only its ratio to
// the last section's value 1 counts); the further values describe the shape and are passed
// to the visualization writer unchanged. The fourth value is never set.
struct visualization_section_type {
    std::array<double, 4> VALUES{};
    int GIVEN = 0;  // 0: no `sec` line yet, -1: given
};

struct visualization_profile_type {
    std::string TYPE;    // shape word as read
    int NSEC = 0;        // section count
    int NVALUES = 0;     // values per section: 2 for "cylinder", 3 for "cube" and "blade"
    std::vector<visualization_section_type> SEC;  // section k at SEC[k-1]
};

// Reads one `visualization_profile` sub-block (the line after its begin up to its end) into
// the new record `profile`. A command that cannot be used is reported, what was read so far
// stays in the record, and the rest of the sub-block is passed over to its end.
void VISUALIZATION_PROFILE_INPUT(core::masterfile_type*& mf, visualization_profile_type& profile);

}  // namespace ardvane::topology
