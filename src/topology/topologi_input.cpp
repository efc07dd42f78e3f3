// Reader of the new_vrc_structure block.
#include <stdexcept>

#include "constraint/constraint_input.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "topology/input_util.hpp"
#include "topology/topologi_calls.hpp"
#include "topology/topologi_typesnvars.hpp"

namespace ardvane::topology {

namespace {

// External systems are read and bound by their own subsystem, registered above this floor.
void read_external_system(core::masterfile_type*& mf) {
    const ext_sys_reader_fn reader = ext_sys_reader();
    if (!reader) throw std::logic_error("no reader of ext_sys blocks is registered");
    reader(mf);
}

// Constraint blocks are read by the constraint subsystem into input.CONSTRAINT; a later
// block adds to the same record.
void read_constraints(core::masterfile_type*& mf, structure_input_type& input) {
    // Made at the first constraint block, so a null CONSTRAINT means that the input had none;
    // TOPOLOGI_ARDVANESTRUCTURE_INIT relies on this.
    if (!input.CONSTRAINT) input.CONSTRAINT = std::make_shared<constraint::constraint_input_type>();
    constraint::CONSTRAINT_INPUT(mf, *input.CONSTRAINT);
}

}  // namespace

// Returns a reference to the stored pointer, so a reader is registered by assigning to the call's
// result. The local static is set up on first use, which makes registration independent of the
// order in which source files are initialised.
ext_sys_reader_fn& ext_sys_reader() {
    static ext_sys_reader_fn reader = nullptr;
    return reader;
}

// Runs one command loop up to the end of the block. The file-name commands only store names and
// flags for later use, while a begin line hands mf to the reader of that sub-block, which moves it
// on. Main bodies must come before any orientation or constraint block, and orientation before any
// constraint; orientation_read and constraint_read enforce this order.
void TOPOLOGI_INPUT(core::masterfile_type*& mf) {
    TopologyState& state = topology_state();
    if (state.STRUCTURE_INPUT) {
        core::message("*** ERROR *** Topologi_input is called more than once! Previous topologi_input are neglected");
        // Moving the pointer leaves the record at its address, so references into it stay valid.
        // The lookups through MBDS keep searching its main bodies until the new block defines its
        // first one.
        state.retired.push_back(std::move(state.STRUCTURE_INPUT));
    }
    state.STRUCTURE_INPUT = std::make_unique<structure_input_type>();
    structure_input_type& input = *state.STRUCTURE_INPUT;

    std::string line;
    core::words_type w;
    int reset = 0;
    // number_error marks an unreadable number in an eigenanalysis command. Such a number does not
    // end the reading: it is remembered here and reported once at the end command.
    bool orientation_read = false, constraint_read = false, number_error = false;
    // A refused command ends the reading of the block: the rest of it (and of a sub-block
    // whose begin line was just read) is passed over, so that none of its lines is taken
    // for a command of the enclosing input.
    auto give_up = [&](bool inside_sub_block) {
        command_line_error(*mf);
        // The inner block goes first, because mf stands inside it. w still holds its begin line,
        // so word[2] is the name to skip to.
        if (inside_sub_block) core::skip_block(mf, w.word[2]);
        core::skip_block(mf, "new_vrc_structure");
    };
    for (;;) {
        core::read_command(mf, line, w, reset, "new_vrc_structure");
        const std::string& cmd = w.word[1];
        if (cmd.empty()) continue;
        if (cmd == "beam_output_file_name") {
            input.BEAM_FILE = w.word[2];
            input.WRITE_BEAM = true;
        } else if (cmd == "body_output_file_name") {
            input.BODY_FILE = w.word[2];
            input.WRITE_BODY = true;
        } else if (cmd == "struct_inertia_output_file_name") {
            input.INERTIA_FILE = w.word[2];
            input.WRITE_INERTIA = true;
        } else if (cmd == "body_eigenanalysis_file_name") {
            input.BODY_EIGEN_FILE = w.word[2];
            input.WRITE_BODY_EIGEN = true;
        } else if (cmd == "constraint_output_file_name") {
            input.CONSTRAINT_FILE = w.word[2];
            input.WRITE_CONSTRAINT = true;
        } else if (cmd == "structure_eigenanalysis_file_name") {
            input.STRUCT_EIGEN_FILE = w.word[2];
            input.STRUCT_EIGEN = true;
            // The count includes the command word: 2 means a file name alone, which selects the
            // damped analysis, and 3 adds a flag of 0 or 1.
            if (w.word_count == 2) {
                input.STRUCT_EIGEN_DAMPED = true;
            } else if (w.word_count == 3) {
                double v = 0.0;
                if (!read_numbers(w, 3, 1, &v)) {
                    number_error = true;
                } else if (const int d = round_int(v); d == 0 || d == 1) {
                    input.STRUCT_EIGEN_DAMPED = d == 1;
                } else {
                    core::message("*** ERROR *** in structure_eigenanalysis_file_name 3rd parameter must be 0 or 1");
                    return give_up(false);
                }
            } else {
                core::message("*** ERROR *** in structure_eigenanalysis_file_name number of parameters (2 or 3 needed!)");
                return give_up(false);
            }
        } else if (cmd == "system_eigenanalysis") {
            // One to four parameters are accepted after the command word: file name, damping flag,
            // number of modes and time. They go by position, so a later one needs all those before
            // it.
            if (w.word_count < 2 || w.word_count > 5) {
                core::message("*** ERROR *** in system_eigenanalysis number of parameters (2 or 3 needed!)");
                return give_up(false);
            }
            input.SYS_EIGEN_FILE = w.word[2];
            input.SYS_EIGEN = true;
            double v = 0.0;
            if (w.word_count >= 3) {
                // Values that are missing or unreadable keep the defaults of the record: damped,
                // 20 modes, time 0. Only a flag that rounds to 0 turns damping off, so
                // "system_eigenanalysis out.dat 0 12" gives an undamped analysis with 12 modes at
                // time 0.
                if (!read_numbers(w, 3, 1, &v)) number_error = true;
                else if (round_int(v) == 0) input.SYS_EIGEN_DAMPED = false;
            }
            if (w.word_count >= 4) {
                if (!read_numbers(w, 4, 1, &v)) number_error = true;
                else input.SYS_EIGEN_NMODES = trunc_int(v);
            }
            if (w.word_count >= 5) {
                if (!read_numbers(w, 5, 1, &v)) number_error = true;
                else input.SYS_EIGEN_TIME = v;
            }
        } else if (cmd == "begin") {
            const std::string& sub = w.word[2];
            if (sub.empty()) continue;
            if (sub == "main_body") {
                if (constraint_read) {
                    core::message("*** ERROR *** Main_body is written after a constraint has been defined");
                    return give_up(true);
                }
                if (orientation_read) {
                    core::message("*** ERROR *** Main_body is written after orientation has been defined");
                    return give_up(true);
                }
                // The body is appended before it is read, so lookups through MBDS already see this
                // record while its input is processed. The reference stays valid when more bodies
                // follow, since appending to a deque does not move its elements. The name check
                // below therefore has to leave out the body itself, and it also passes over bodies
                // without a name.
                mainbody_type& mb = INC_MAIN_BODY(input);
                TOPOLOGI_MAIN_BODY_INPUT(mf, mb);
                // A second main body of one name could never be reached by its name: every
                // orientation, constraint and sensor would take the first.
                for (const mainbody_type& other : input.MAIN_BODY)
                    if (&other != &mb && !mb.NAME.empty() && other.NAME == mb.NAME)
                        throw ardvane::StopRun{1, core::cat("*** ERROR *** Two main bodies have the name ", mb.NAME)};
            } else if (sub == "ext_sys") {
                read_external_system(mf);
            } else if (sub == "orientation") {
                if (constraint_read) {
                    core::message("*** ERROR *** Orientation is written after a constraint has been defined");
                    return give_up(true);
                }
                // A second orientation block is read into the same record, not into a new one.
                if (!input.ORIENTATION) input.ORIENTATION = std::make_shared<orientation_input_type>();
                ORIENTATION_INPUT(mf, *input.ORIENTATION);
                orientation_read = true;
            } else if (sub == "constraint") {
                read_constraints(mf, input);
                constraint_read = true;
            } else {
                core::msg("*** ERROR *** Unknown begin command in topologi. Line number: ", mf->line_number,
                          " Masterfile name: ", mf->filename);
                // Skipped by its own name, so that its lines, its end line included, are not taken
                // for commands of this block.
                core::skip_block(mf, sub);
            }
        } else if (cmd == "end") {
            // Only reported here. If the block has main bodies but no orientation record,
            // TOPOLOGI_ARDVANESTRUCTURE_INIT stops the run later; without constraints the
            // structure is still built.
            if (!orientation_read) core::message("*** ERROR *** In topologi, orientation not defined!");
            if (!constraint_read) core::message("*** ERROR *** In topologi, constraint not defined!");
            core::message("Topologi commands read with succes");
            if (number_error) command_line_error(*mf);
            return;
        } else {
            command_line_error(*mf);
        }
    }
}

}  // namespace ardvane::topology
