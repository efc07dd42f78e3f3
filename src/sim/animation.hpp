#pragma once
// Animation file: a binary stream that lets a viewer replay the motion of the structure.
// A header describes every body once (sample points along its elements, undeformed) and the
// visual header data of external systems; one frame per converged step gives each body's
// Euler parameters and frame origin, the elastic displacement of every sample point and the
// visual values of the external systems. Integers are 4-byte, reals 8-byte, little-endian,
// no record markers. Frame m belongs to time m x deltat (frame 0: the initial state).
//
// Layout, header: deltat (real); total elements (int); sample points per element, 4 (int);
// number of bodies NB (int); per body: r0 (3 reals), its element count (int), per element
// and sample point: body-frame position P (3 reals) and global position r0 + A P (3 reals);
// "ESYS" and a zero byte; the number NE of external systems with visual output (int); per
// such system: its visual procedure's name, a zero byte and a line feed, n_vis_header (int),
// the header values (reals), n_vis (int).
// Frame: per body: Euler parameters (4 reals), r0 (3 reals), per element and sample point
// the elastic displacement in body axes (3 reals); per external system its n_vis values.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/types.hpp"

namespace ardvane::body {
struct body_type;
}

namespace ardvane::core {

inline constexpr int ANIMATION_POINTS = 4;  // sample points per element: nodes and third-points

using ShapeMatrix = Eigen::Matrix<double, 6, 12>;

// One beam element as the file sees it: undeformed, in body axes.
struct animation_element_type {
    double L = 0.0;                // length
    Vec3 P1 = Vec3::Zero();        // body-frame position of its first node
    Vec3 D = Vec3::Zero();         // vector from its first to its second node
    Mat3 T = Mat3::Identity();     // element axes to body axes
};

// One body: its frame, its elastic coordinates and its elements.
struct animation_body_type {
    Vec3 r0 = Vec3::Zero();        // frame origin (QALL entries 1-3)
    Mat3 AMAT = Mat3::Identity();  // body to global axes
    Vec4 EULER = Vec4(1.0, 0.0, 0.0, 0.0);
    VecX Q;                        // elastic coordinates: 6 per node from node 2 on (u, theta)
    std::vector<animation_element_type> elements;  // element j joins nodes j and j+1
    // Shape-function matrix N(s) of element j (1-based) at the distance s from its first node.
    std::function<void(int j, double s, ShapeMatrix& N)> shape;
};

// One external system with visual output.
struct animation_esys_type {
    std::string visual_name;      // name of its visual procedure
    std::vector<double> header;   // n_vis_header values (visual procedure, mode 2)
    std::vector<double> values;   // n_vis values of the current state
    std::function<void(std::vector<double>& values)> update;  // visual procedure, mode 1
};

// The model as the file sees it. Filled from the structure container and the external
// systems by gather_animation_model (animation.cpp).
struct animation_model_type {
    std::vector<animation_body_type> bodies;
    std::vector<animation_esys_type> esys;
};

struct structure_type;  // the structure container (structure.hpp)

struct AnimationState {
    structure_type* structure = nullptr;  // the structure the file describes
    std::FILE* file = nullptr;
    bool open = false;          // the file is open: frames are written
    int total_elements = 0;
    std::string name;
};
AnimationState& animation_state();
void reset_animation_state();   // closes an open file

// Creates the file (folders included), writes the header and the first frame of the
// structure. A file that cannot be opened is reported and the run goes on without frames.
void STRUCTURE_ANIMATION_HEADER(structure_type& structure, const std::string& name);
// Writes one frame of the current state; nothing when no file is open. The output driver
// calls it after every converged step.
void STRUCTURE_ANIMATION_WRITE(structure_type& structure);

// The same, for a model given explicitly.
void animation_header(const std::string& name, double deltat, animation_model_type& model);
void animation_frame(animation_model_type& model);

// The file's view of an elastic body: its elements, and its frame and elastic coordinates
// as they are now. The body must stay where it is (its shape functions are read from it).
animation_body_type animation_body_of(body::body_type& body);
// Brings the frame and the elastic coordinates of the view up to date (no allocation).
void refresh_animation_body(animation_body_type& view, const body::body_type& body);

// Elastic displacement, in body axes, of sample point k (0..3) of element j (1-based).
Vec3 animation_displacement(const animation_body_type& body, int j, int k);

}  // namespace ardvane::core
