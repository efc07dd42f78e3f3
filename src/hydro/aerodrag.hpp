#pragma once
// Aerodynamic drag elements: the quadratic drag of the free wind on bluff members of the
// structure (towers, nacelles, braces). An `aerodrag` block holds `aerodrag_element`
// sub-blocks, each on one main body with a table of drag coefficient and diameter along it.
// At post-initialisation each element places its sections evenly along the main body; in every
// residual pass each section takes the free wind at its point (sampled once per time step,
// without tower shadow) and the motion the element's load link wrote, and hands back a drag
// force per unit length in the section plane. The drag is switched on between 5 s and 10 s.
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"
#include "loadlink/genlink.hpp"

namespace ardvane::hydro {

// The drag state of one section. Its point (position, frame, motion, loads) is the link
// record of the same index in the element's SECLINKS.
struct drag_section_type {
    Vec3 wvel = Vec3::Zero();    // free wind at the point, global axes [m/s]
    Vec3 urel = Vec3::Zero();    // air velocity relative to the point, section axes [m/s]
    double cd = 0.0;             // drag coefficient
    double d = 0.0;              // diameter [m]
    Vec3 fdrag = Vec3::Zero();   // drag per unit length before the start-up ramp, section axes [N/m]
};

// The element's input as read.
struct aerodrag_input_type {
    std::string method;                        // section placement; only "uniform" places sections
    int N = 0;                                 // sections to place
    std::optional<int> nsec;                   // table rows announced by `nsec`
    std::vector<std::array<double, 3>> SEC;    // rows as read: z along the main body [m], cd, d [m]
    bool abandoned = false;                    // the reader gave up on a line: no sections
};

struct aerodrag_element_type {
    std::string mbdy_name;
    bool update_states = true;    // the link updates the section motion in every residual pass
    std::vector<drag_section_type> SEC;
    std::vector<loadlink::seclink_type> SECLINKS;   // one per section, from the main body's start
    aerodrag_input_type INPUT;
    loadlink::baselink_type BASELINK;
};

// Every drag element of the run (the link keeps the addresses of their records).
struct aerodrag_type {
    std::deque<aerodrag_element_type> ELM;
};

// Reads one `aerodrag` block up to its `end`; a second block adds its elements.
void AERODRAG_INPUT(core::masterfile_type*& mf);
// Appends an element with nothing read.
aerodrag_element_type& AERODRAGELEMENT_ADD(aerodrag_type& model);
// Reads one `aerodrag_element` sub-block up to its `end`.
void AERODRAGELEMENT_INPUT(core::masterfile_type*& mf, aerodrag_element_type& elem);

// "Initialization of Aerodrag" and the set-up of every element, before the core links them.
void AERODRAG_INIT();
// Places the sections of one element and gives them their drag coefficient and diameter.
// An element without table rows stops the run.
void AERODRAGELEMENT_INIT(aerodrag_element_type& elem);

// The start-up ramp at time t: 0 before 5 s, sin^2(pi (t - 5) / 10) up to 10 s, then 1.
double aerodrag_ramp(double t);

// Drag of every element at the current time; `first` in the first residual pass of a step
// (the free wind is sampled then only). Nothing without an `aerodrag` block.
void GET_AERODRAGLOAD(bool first);
// Drag of one element's sections into their link records (FDIST; MDIST zero).
void AERODRAGELEMENT_GETLOAD(bool first, aerodrag_element_type& elem);

}  // namespace ardvane::hydro
