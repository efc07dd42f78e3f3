#pragma once
// The `simulation` block: run length, Newton iteration limits and relaxation, the reaction to
// non-convergence, the animation, visualization and log files, and (through its `newmark`
// sub-block) the time step.
#include <array>
#include <optional>
#include <string>

#include "core/tokenizer.hpp"

namespace ardvane::core {

// The visualization file request.
struct visualization_type {
    std::string filename;
    double start_time = 0.0;                         // first time written [s]
    double stop_time = static_cast<double>(1e11f);   // last time written [s]
};

// Run settings of the `simulation` block. Written while the block is read, read-only after.
struct SimulationSettings {
    double time_stop = 0.0;                 // the time loop runs while the time is below it [s]
    bool time_stop_given = false;
    int solvertype = 1;                     // stored only
    double solver_relax = 1.0;              // factor on every Newton increment
    bool continue_on_no_convergence = false;
    // Limits of the force-residual norm, the increment norm and the constraint-residual norm.
    std::array<double, 3> convergence_limits{10.0, 1.0, 1e-7};
    int max_iterations = 100;               // most Newton iterations in one time step
    std::optional<std::string> ANIMATION_NAME;            // animation file, when requested
    std::optional<visualization_type> VISUALIZATION;      // HDF5 visualization file, when requested
    std::optional<std::string> LOGFILE_NAME;              // log file, when requested
};
SimulationSettings& simulation_settings();
void reset_simulation_settings();

// Reads the `simulation` block, its `begin` line already read, up to and including its `end`.
// A block without `time_stop` stops the run after its error message.
void SIMINPUT(masterfile_type*& mf);

// Writes the header of the log file (version, time and date) on the message output.
void write_log_header();

}  // namespace ardvane::core
