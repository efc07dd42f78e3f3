#pragma once
// Spanwise tables of one rotor at one instant (`output_at_time` blocks of kind "aero"):
//
//     begin output_at_time aero 10.0 ;
//       filename ./res/span_10s ;
//       rotorname rotor1 ;          (optional: the first rotor otherwise)
//       vrel 1 ;                     one column per quantity line
//       secforce 2 1 4 ;             blade, component, frame code
//       vawt_qr 12 ;                 vertical-axis rotors: azimuth grid index
//     end output_at_time ;
//
// The reader stores one sensor record per quantity line (WORDS[1] the quantity word,
// PARAMS[1..3] blade, component, frame code; a vawt line keeps blade 1 and its grid index in
// PARAMS[2]). When the block is due the table gets one row per aerodynamic section of the
// rotor's first blade: the span position first, then the columns in the order of the lines.
// Frame codes: 1 section, 2 carrying body (forces and moments) or blade (motion, wind),
// 3 global, 4 rotor plane of the blade.
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::aero_output {

// Value of the rotor-state columns (local thrust and torque coefficients, tip-loss factor)
// of a rotor that keeps no such state.
inline constexpr double NO_INDUCTION_STATE = 9990.0;

// Reads the block's lines after its `begin` line (`begin` holds its words) up to and including
// its `end`; a quantity line whose numbers cannot be read ends the reading after that line.
void AERO_OUTPUT_AT(const core::words_type& begin, core::masterfile_type*& mf, core::output_type& block);

// Fills the table of a due block from the rotor it names (or the first rotor): file and rotor
// names, the header texts STRING[0..NCOL] and the values DAT (sections x (NCOL + 1)).
void AERO_CALC_OUTPUT_AT(core::output_type& block, core::output_at_table_type& table);

}  // namespace ardvane::aero_output
