#pragma once
// Line types of the mooring-line force library: the quasi-static characteristic of one
// mooring line, tension and its horizontal component at the fairlead as functions of the
// horizontal distance between fairlead and anchor, taken from a line-characteristics file in
// the layout of the mooring analysis program MIMOSA.
//
// The part of such a file that is read: the first line holding "Line characteristics
// number:" followed by the wanted number, then four heading lines, then one row of five
// numbers per line (distance [m], tension [kN], horizontal force [kN], two columns kept but
// not used) up to the first line that does not hold five numbers. Lines are taken as up to
// 1024 characters.
//
// A row must be one the lookup and the pull can use: its horizontal force from zero to its
// tension, its pull in newtons a number, its distance beyond the row before in the direction
// of the first two rows (ascending, or descending, strictly), the interpolation from the row
// before a number. A row item written as a number that is not a finite one ("nan", "inf",
// "1e999"), and a row begun on the file's last line without its line end (a file cut short),
// are damage, not the end of the table.
#include <deque>
#include <span>
#include <string>

#include "plugins/brennic/dtable.hpp"

namespace ardvane::brennic {

struct mooringlinetype_mimosa_type {
    dtable_type table;          // five columns a row
    double last_tension = 0.0;  // tension [kN] at the distance of the latest lookup
    std::string file;           // where the table comes from, for messages
    int number = 0;
};

struct MooringLineTypeState {
    std::deque<mooringlinetype_mimosa_type> types;  // numbered from 1 in the order added
};
MooringLineTypeState& mooringlinetype_state();
void reset_mooringlinetype_state();

// Appends a line type without rows and returns it (it never moves).
mooringlinetype_mimosa_type& MOORINGLINETYPE_MIMOSA_ADD();

// Fills the table from the characteristic numbered words[3] (an integer as text) of the file
// words[2]; words[0] and words[1] are not read. A file that cannot be opened or read, or a
// number that is not an integer, is reported on the console and leaves the rows read so far;
// a row that breaks the rules above stops with an error naming file and line.
void MOORINGLINETYPE_MIMOSA_INTERPRET_LINE(mooringlinetype_mimosa_type& lt, std::span<const std::string> words);

// The pull of the line on the fairlead at horizontal distance x [m]: force[0] horizontal
// (negative: towards the anchor), force[1] vertical (negative: downwards), force[2] = 0, in
// newtons. Keeps the tension looked up.
void MOORINGLINETYPE_MIMOSA_GETFRC(mooringlinetype_mimosa_type& lt, double x, double force[3]);

}  // namespace ardvane::brennic
