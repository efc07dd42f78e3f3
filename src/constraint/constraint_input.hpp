#pragma once
// The `constraint` sub-block of `new_vrc_structure` and the joints declared in it: fixed
// joints fix0 .. fix4, bearings bearing1 .. bearing5 and library constraints (`dll`,
// constraint_dll.hpp). The readers fill one input record per joint; CONSTRAINT_INIT turns
// them into constraints of the structure once the bodies are placed, kind by kind in the
// order fix0, fix1, fix2, fix3, fix4, bearing1 .. bearing5, dll, each kind in input order.
//
//   fix0      first body of a main body clamped                one type 3
//   fix1      two nodes welded (position and orientation)      type 4, three type 6
//   fix2      selected global coordinates of a frame origin    one type 2 per direction
//   fix3      selected global rotations of a node locked       one type 6 (one body) per axis
//   fix4      two nodes joined, an initial gap closed over a time   one type 4
//   bearing1  free revolute joint                              4, 6, 6
//   bearing2  revolute joint at a prescribed angle             4, 6, 6, 13
//   bearing3  revolute joint at a prescribed speed             4, 6, 6, 12
//   bearing4  cardan joint                                     4, 6
//   bearing5  ball joint                                       4
// Every bearing creates a pitch sensor of its name (bearing4: name_r1 and name_r2).
//
// Records that a sub-block left incomplete (missing mandatory commands, a number that could
// not be read, a zero bearing axis, an unknown vector frame) are kept but marked; creating
// the constraints stops the run on them, as it does on a node outside its main body and on
// a bearing name used twice.
#include <array>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"

namespace ardvane::core { struct structure_type; }

namespace ardvane::constraint {

struct fix0_input_type {
    std::string name;            // main body
    double disable_at = -1.0;    // release time [s]; negative: never
    bool incomplete = false;
};

struct fix1_input_type {
    std::string mbdy1_name, mbdy2_name;
    int node1 = 0, node2 = 0;    // nodes along the main bodies, from 1
    int prefer_next1 = 0;        // a node shared by two bodies: 0 the body ending there,
    int prefer_next2 = 0;        //   otherwise the body starting there
    double disable_at = -1.0;
    bool incomplete = false;
};

// fix2 and fix3.
struct fix23_input_type {
    std::string name;
    int node = 1;                // fix3 only; fix2 always acts on node 1
    std::array<int, 3> dof{};    // a direction / axis is selected by the value 1
    bool incomplete = false;
};
using fix2_input_type = fix23_input_type;
using fix3_input_type = fix23_input_type;

struct fix4_input_type {
    std::string mbdy1_name, mbdy2_name;
    int node1 = 0, node2 = 0;
    double time = 2.0;           // closing time [s]; up to 1e-6: no ramp
    int prefer_next1 = 0, prefer_next2 = 0;
    bool incomplete = false;
};

// All five bearing kinds (the kind decides which of the last fields it reads).
struct bearing_input_type {
    std::string name;
    std::string mbdy1_name, mbdy2_name;
    int node1 = 0, node2 = 0;
    int vector_frame = 0;        // 0 global, 1 frame of body 1's node, 2 of body 2's node
    Vec3 bearing_vector = Vec3::Zero();
    double disable_at = -1.0;    // bearing1, bearing2
    double omegas = 0.0;         // bearing3: prescribed speed [rad/s]
    int cstr_index = 0;          // bearing2, bearing3: number of the last constraint
    bool incomplete = false;
};
using bearing1_input_type = bearing_input_type;
using bearing2_input_type = bearing_input_type;
using bearing3_input_type = bearing_input_type;
using bearing4_input_type = bearing_input_type;
using bearing5_input_type = bearing_input_type;

// The constraint component of the topology input record; counts equal the array lengths.
struct constraint_input_type {
    int NFIX0 = 0, NFIX1 = 0, NFIX2 = 0, NFIX3 = 0, NFIX4 = 0;
    std::vector<fix0_input_type> CTR_FIX0_INPUT;
    std::vector<fix1_input_type> CTR_FIX1_INPUT;
    std::vector<fix2_input_type> CTR_FIX2_INPUT;
    std::vector<fix3_input_type> CTR_FIX3_INPUT;
    std::vector<fix4_input_type> CTR_FIX4_INPUT;
    int NBEA1 = 0, NBEA2 = 0, NBEA3 = 0, NBEA4 = 0, NBEA5 = 0;
    std::vector<bearing1_input_type> CTR_BEA1_INPUT;
    std::vector<bearing2_input_type> CTR_BEA2_INPUT;
    std::vector<bearing3_input_type> CTR_BEA3_INPUT;
    std::vector<bearing4_input_type> CTR_BEA4_INPUT;
    std::vector<bearing5_input_type> CTR_BEA5_INPUT;
};

// ---- Reading ----------------------------------------------------------------------------
// Reads one `constraint` block (the line after its begin up to its end) into `ci`.
void CONSTRAINT_INPUT(core::masterfile_type*& mf, constraint_input_type& ci);

// Grow routines: one default record appended (the caller raises the count).
void INC_CONSTRAINT_FIX0(std::vector<fix0_input_type>& a);
void INC_CONSTRAINT_FIX1(std::vector<fix1_input_type>& a);
void INC_CONSTRAINT_FIX2(std::vector<fix2_input_type>& a);
void INC_CONSTRAINT_FIX3(std::vector<fix3_input_type>& a);
void INC_CONSTRAINT_FIX4(std::vector<fix4_input_type>& a);
void INC_CONSTRAINT_BEA(std::vector<bearing_input_type>& a);

// Kind readers: one sub-block (the line after its begin up to its end) into the record.
void CONSTRAINT_FIX0_INPUT(core::masterfile_type*& mf, fix0_input_type& r);
void CONSTRAINT_FIX1_INPUT(core::masterfile_type*& mf, fix1_input_type& r);
void CONSTRAINT_FIX2_INPUT(core::masterfile_type*& mf, fix2_input_type& r);
void CONSTRAINT_FIX3_INPUT(core::masterfile_type*& mf, fix3_input_type& r);
void CONSTRAINT_FIX4_INPUT(core::masterfile_type*& mf, fix4_input_type& r);
// kind: 1 .. 5 for bearing1 .. bearing5.
void CONSTRAINT_BEA_INPUT(core::masterfile_type*& mf, bearing_input_type& r, int kind);

// ---- Creation ---------------------------------------------------------------------------
// Creates every constraint (and pitch sensor) of the input and of the library constraints.
void CONSTRAINT_INIT(core::structure_type& s, constraint_input_type& ci);

void CONSTRAINT_FIX0_INIT(core::structure_type& s, std::vector<fix0_input_type>& a, int n);
void CONSTRAINT_FIX1_INIT(core::structure_type& s, std::vector<fix1_input_type>& a, int n);
void CONSTRAINT_FIX2_INIT(core::structure_type& s, std::vector<fix2_input_type>& a, int n);
void CONSTRAINT_FIX3_INIT(core::structure_type& s, std::vector<fix3_input_type>& a, int n);
void CONSTRAINT_FIX4_INIT(core::structure_type& s, std::vector<fix4_input_type>& a, int n);
void CONSTRAINT_BEA_INIT(core::structure_type& s, std::vector<bearing_input_type>& a, int n, int kind);

// Registers FIX(1) of the last constraint of every bearing2 (prescribed angle [rad]) and
// bearing3 (prescribed speed [rad/s]) under the bearing's name, unit "NON-DIM".
void BEARING2_HANDLES_INIT(int n, std::vector<bearing2_input_type>& a, core::structure_type& s);
void BEARING3_HANDLES_INIT(int n, std::vector<bearing3_input_type>& a, core::structure_type& s);

// ---- Messages shared by the readers -------------------------------------------------------
// "*** ERROR ***  in command line <n> Masterfile name: <file>"
void command_line_error(const core::masterfile_type& mf);
// "Command line ignored. Line number: <n> Masterfile name: <file>"
void command_line_ignored(const core::masterfile_type& mf);

}  // namespace ardvane::constraint
