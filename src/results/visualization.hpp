#pragma once
// The HDF5 visualization file of the structure's motion (module VISUALIZATION), from which a
// viewer replays the run:
//   /                      "time_start", "time_step", "time_stop" (double), "ground" (text)
//   /constraints/<kind>    one 1024-character text per constraint of the kind ("fix0",
//                          "fix1", "fix2", "bearing1", "bearing2", "bearing3")
//   /structure/<main body> "nbodies", optional "profile_type" and "profile_param"
//     /<body>              the body's name blank-padded to 256 characters: "id",
//                          "constraint", "initial_position", "initial_orientation",
//                          "node_positions" (ne+1 x 3, body axes), "Tes" (ne x 9: element
//                          axes 1, 2, 3 in body axes, one after the other), and at the end
//                          of the window "position" (steps x 3), "orientation" (steps x 4,
//                          Euler parameters, scalar first) and "displacement" (steps x 3 ne:
//                          translations of nodes 2 .. ne+1, body axes), single precision.
//   /extsys/<system>       per external system with visual values (name blank-padded to 256
//                          characters): "dll_name", "proc_name_visual", "header" (visual
//                          procedure, mode 2), "initial_data" (mode 1) and at the end "data"
//                          (n_vis x steps, mode 1 at every step stored).
//
// How the run drives it: INIT_VISUALIZATION and STRUCTURE_VISUALIZATION once in the
// post-initialisation (the description and the initial state as the first step), then
// visualization_output_step after every converged step: the steps inside the window
// [start, stop] are stored in memory and written to the file at the stop step, at an orderly
// early end of the run (ending = true), or, after a fatal stop, when the run shuts down.
#include <deque>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "loadlink/genlink.hpp"

namespace ardvane::body { struct body_type; }
namespace ardvane::constraint { struct constraint_input_type; }

namespace ardvane::results {

// The `visualization` command of the simulation block and the run length.
struct visualization_request {
    std::string filename;
    double start = 0.0;       // first time stored [s]
    double stop = 0.0;        // last time stored [s]
    double time_stop = 0.0;   // the run's stop time [s]
};

// Steps stored for one body, rows = steps.
struct vis_body_steps {
    Eigen::MatrixXf POSITION;      // S x 3, frame origin
    Eigen::MatrixXf EULER_PARAM;   // S x 4
    Eigen::MatrixXf DISPLACEMENT;  // S x 3 ne
};

struct VisualizationState {
    bool initialised = false;      // INIT_VISUALIZATION has run
    bool failed = false;           // the file could not be created: nothing more is written
    bool saved = false;            // the steps are in the file
    visualization_request request;
    double deltat = 0.0;
    bool has_output = false;       // the run has an `output` block
    int S = 1;                     // step columns of every buffer
    int n_start = 0, n_stop = 0;   // step numbers of the window's first and last steps
    int vis_call_count = 0;        // steps offered
    bool vis_active = false;
    int vis_column = 0;            // steps stored
    std::deque<body::body_type>* bodies = nullptr;
    std::vector<vis_body_steps> steps;  // per body, body number - 1
    // Per external system (index in ESYSS): its visual values per step, n_vis x S; empty
    // for a system without visual values or visual procedure.
    std::vector<Eigen::MatrixXd> WRKVISARR;
};
VisualizationState& visualization_state();
void reset_visualization_state();

// Prepares the step buffers and the profiles of the main bodies, creates the file and writes
// the constraint texts.
void INIT_VISUALIZATION(std::deque<body::body_type>& bodies, const std::vector<loadlink::rotorlink_type>& rotors,
                        const visualization_request& request);
// Writes the description of the structure and stores the initial state as the first step.
void STRUCTURE_VISUALIZATION(std::deque<body::body_type>& bodies, const std::string& filename);
// Stores the current state as the next step (when the step is inside the first output
// block's window and a column is left).
void STRUCTURE_VISUALIZATION_WRITE(std::deque<body::body_type>& bodies);
// Writes the stored steps to the file and frees the buffers.
void STRUCTURE_VISUALIZATION_SAVE(std::deque<body::body_type>& bodies, const std::string& filename);

// After every converged step (GLOBAL_TIME): stores the step when it is inside the window and
// saves at the stop step; `ending` (an orderly early end of the run) saves what is stored.
void visualization_output_step(bool ending);

// The texts of the constraints of one kind ("fix0", ..., "bearing3") in input order, each
// blank-padded to 1024 characters: the dataset /constraints/<kind>.
std::vector<std::string> visualization_constraint_texts(const constraint::constraint_input_type& ci,
                                                        const std::string& kind);

}  // namespace ardvane::results
