#pragma once
// The elastic-bar mooring line of the mooring library (external system `elasticbar`): a chain
// of `nelem` straight two-node bars whose nelem + 1 nodes carry their global positions as
// states (node k: entries 3k - 2 .. 3k, 1-based), all of them interface states, so that
// constraint libraries can hold them (bar_constraints.hpp). The program's global z axis points
// down: gravity acts along +z, the seabed lies at z = zb and the water surface at z = 0.
//
// The model, formed at every update:
//  - Green strain eps = (l^2 - L0^2) / (2 L0^2) and axial force N = EA eps of each bar, with
//    the consistent (geometric and material) tangent;
//  - consistent mass m1 (L0/6) [[2I, I], [I, 2I]], and axial damping damping_ratio L0 times
//    the material stiffness;
//  - a one-sided seabed at every node, growing with the square of the depth below zb - b:
//    f = kb d^2 / (2b) + cb (d / b) z', d = z - zb + b >= 0, upward, from each of the node's
//    bars (kb = W/b and cb = 2 zeta_b sqrt(W kb / 2) from the reference bar weight W);
//  - Morison drag (normal c1, tangential c2) and inertia (c3, also the added mass) on the
//    motion relative to the water, the water's kinematics from the program when
//    `apply_wave_forces` is 1;
//  - buoyancy B = 9.81 (m1 - m2) per length as a normal load plus the hydrostatic pressure
//    B z on the bar ends (together the displaced weight, upward), with the end pressures'
//    stiffness; the water surface is not considered;
//  - gravity 9.81 m1 per length, fixed at the initial state.
// A bar couples only its two nodes, so every matrix of the line is block tridiagonal in the
// nodes' 3 x 3 blocks: the record keeps them so (node_band_type) and hands them to the program
// dense, whole at the first update into a given array; later updates into the same array
// write its band only, as the program keeps the arrays untouched between updates (the zeros
// outside the band stay). Nothing is allocated after init.
//
// Data lines of its ext_sys block, one keyword and its values per line, starting in column 1
// (case matters; "end" ends the data):
//   nelem n | length l (replaced by |end_pos - start_pos|) | mass m1 m2 | start_pos x y z |
//   end_pos x y z | cl_cd_cm c1 c2 c3 | axial_stiff EA (or axial_stif) |
//   read_write_initcond read write | bottom_prop zb b zeta_b | damping_ratio r |
//   apply_wave_forces 1 | output position n (or pos n) | output force e
// A line without a keyword is read as the next line of the older positional layout (nelem,
// length, mass, start_pos, end_pos, cl_cd_cm, axial_stiff, read_write_initcond, bottom_prop,
// and a tenth line that ends the data), with a warning.
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

#include "core/types.hpp"

namespace ardvane::tethrin {

// Gravity of the line's weight and buoyancy [m/s^2].
inline constexpr double BAR_GRAVITY = 9.81;
// Gravity of the seabed's reference weight: 9.81 held in single precision.
inline constexpr double SEABED_GRAVITY = double(9.81f);

// One `output` line: kind 1 the position of node `index`, 2 the axial force of element
// `index`, 0 an unknown word (no channel).
struct bar_output_request_type {
    int kind = 0;
    int index = 0;
};

// A matrix of the line's ntot = 3 (nelem + 1) states whose entries couple each node only with
// itself and its two neighbours. Column c (of node k = c / 3, 0-based) keeps the rows of nodes
// k - 1 .. k + 1, 3 k - 3 + r for r = 0 .. 8, in v(r, c); rows outside the matrix stay zero.
struct node_band_type {
    static constexpr int ROWS = 9;
    MatX v;                                  // ROWS x ntot

    void resize(int n) { v = MatX::Zero(ROWS, n); }
    void clear() { v.setZero(); }
    int size() const { return static_cast<int>(v.cols()); }
    // Entry (i, j); zero outside the band.
    double operator()(int i, int j) const {
        const int r = i - 3 * (j / 3) + 3;
        return r >= 0 && r < ROWS ? v(r, j) : 0.0;
    }
    double& at(int i, int j) { return v(i - 3 * (j / 3) + 3, j); }  // i within the band of j
    // The 3 x 3 block of the rows of the node starting at row i and the columns of the node
    // starting at column j (i, j multiples of 3, |i - j| <= 3).
    auto block(int i, int j) { return v.block<3, 3>(i - j + 3, j); }
    // y += A x.
    void multiply_add(const double* x, double* y) const;
    // dense := the sum of the given matrices (all of size n): the band, and with `whole` the
    // zeros outside it too.
    static void write_dense(std::initializer_list<const node_band_type*> parts, double* dense, bool whole = true);
    MatX dense() const;                      // the whole matrix (tests)
};

struct elastic_bar_type {
    int nr = 0;                          // interface states, 3 nelem + 3
    int nq = 0;                          // internal states: none
    int ntot = 0;                        // nr + nq
    int nelem = 0;
    double elem_length = 0.0;            // L0, set by the initial state
    double length = 0.0;                 // |end_pos - start_pos| after input
    double mass_per_length = 0.0;        // m1: mass matrix, gravity, buoyancy
    double wet_mass_per_length = 0.0;    // m2: the weight left after buoyancy
    double coef_normal_drag = 0.0;       // c1
    double coef_tangential_drag = 0.0;   // c2
    double coef_inertia = 0.0;           // c3
    double axial_stiffness = 0.0;        // EA
    double seabed_z = 0.0;               // zb
    double seabed_transition = 1.0;      // b
    double seabed_damping_ratio = 1.0;   // zeta_b
    double seabed_stiffness = 0.0;       // kb
    double seabed_damping = 0.0;         // cb
    Mat6 elem_mass_shape = Mat6::Zero(); // (L0/6) [[2I, I], [I, 2I]], set by the initial state
    int read_initcond = 0;
    int write_initcond = 0;
    double damping_ratio = 0.0;
    int apply_wave_forces = 0;
    VecX strain, axial_force;            // per element, of the latest update
    node_band_type m_struct, c_struct, k_geo, m_added, k_buoy, c_seabed, k_mat;  // ntot x ntot
    VecX f_int, f_grav, f_buoy, f_hydro, f_seabed;                      // ntot
    // The program's mass, damping and stiffness arrays of the last update (written whole).
    const double* written[3] = {nullptr, nullptr, nullptr};
    // The program's state arrays of the system, kept from the initial state (they stay in
    // place for the run).
    double* q = nullptr;
    double* qdot = nullptr;
    double* qddot = nullptr;
    Vec3 start_pos = Vec3::Zero();
    Vec3 end_pos = Vec3::Zero();
    int n_out = 0;
    std::vector<bar_output_request_type> requests;
};

// What the viewer's drawing mode keeps of a line: its number of elements.
struct elastic_bar_viewer_type {
    int count = 0;
};

struct ElasticbarState {
    std::deque<elastic_bar_type> bars;             // one per system; never moved
    std::deque<elastic_bar_viewer_type> viewers;   // one per viewer start
};
ElasticbarState& elasticbar_state();
void reset_elasticbar_state();

// Reads the data lines into a new line and returns the sizes: nR 3 nelem + 3, nQ 0, the
// output values, nR visual values per step and one in the header. Refused: a value that
// cannot be read, nelem below 1 or so large that the program's matrices of the line (3 nelem
// + 3 states squared) would exceed its limit for one array, a seabed transition depth that is
// zero or negative, or so small that the seabed's stiffness is no number, coincident end
// points, an output request for a node outside 1 .. nelem + 1 or an element below 1.
elastic_bar_type& ELASTICBAR_INIT(const char* data, std::int32_t len, std::int32_t& nr, std::int32_t& nq,
                                  std::int32_t& nout, std::int32_t& nvis, std::int32_t& nvis_header);
// Places the line (straight from start_pos to end_pos, or from the start-state file), at
// rest, and keeps the program's state arrays. Stored positions between which a bar's length is
// no number are refused, naming the group.
void ELASTICBAR_INITCOND(elastic_bar_type& b, double* q, double* qd, double* qdd);
// The matrices of the current state into the program's MEFF, CEFF, KEFF (ntot x ntot, by
// columns, written whole), and the force vectors the residual uses.
void ELASTICBAR_UPDATE(elastic_bar_type& b, double time, double* meff, double* ceff, double* keff);
// res := f_int + M a + C v - f_grav - f_buoy - f_hydro - f_seabed.
void ELASTICBAR_RESIDUAL(const elastic_bar_type& b, const double* qd, const double* qdd, double* res);
// The output values: the requested groups, or node by node x, y, z and an axial force.
void ELASTICBAR_OUTPUT(const elastic_bar_type& b, double* values);
// Mode 2: nelem (one header value); mode 1: the node positions; other modes: nothing.
void ELASTICBAR_VISUAL(const elastic_bar_type& b, int mode, double* values);
// Stores the node positions in the start-state file when writing is on.
void ELASTICBAR_EXIT(const elastic_bar_type& b);

// The viewer: a record of the count values(1) (truncated), and the drawing of the node
// positions of a step as one line strip with a 1 m tick along +z at every node.
elastic_bar_viewer_type& ELASTICBAR_VIEWER_START(const double* values);
void ELASTICBAR_DRAW(const elastic_bar_viewer_type& v, const double* values);

}  // namespace ardvane::tethrin
