/*
 * Turns the text of one output block into settings and sensors of the record it is given. A loop
 * takes one command at a time and compares its first word with the fixed commands, then with the
 * registered sensor owners. Settings go straight into the record, while a sensor line goes to its
 * owner's procedure. A line that cannot be used is reported and the loop carries on; its one
 * return is at `end`.
 */
#include "core/output_input.hpp"

#include "core/messages.hpp"
#include "core/output_driver.hpp"

namespace ardvane::core {

namespace {

// Reads `count` numbers from word 2 on. On a failure the reader has printed why; the
// line's place is added and the command is left out.
bool read_values(const words_type& w, int count, double* values, const masterfile_type& mf) {
    int status = 0;
    GET_PARAMETERS(w, 2, count, values, status);
    // Callers store the numbers only on true, so a failed line leaves the block's earlier setting
    // in place.
    if (status == 0) return true;
    error_in_command_line(mf);
    return false;
}

void set_buffer(output_type& output, double value, const masterfile_type& mf) {
    // Halves round away from zero: 0.5 gives 1 row and is accepted, 0.4 gives 0 and is reported
    // and raised to 1.
    int rows = nint(value);
    if (rows < 1) {
        error_in_command_line(mf);
        msg("*** ERROR *** Output buffer must hold at least one output step - buffer set to 1");
        rows = 1;
    }
    if (output_hooks().set_ascii_buffer) output_hooks().set_ascii_buffer(output, rows);
}

void sensor_line(const words_type& w, masterfile_type& mf, output_type& output) {
    const sensor_owner_type* owner = find_sensor_owner(w.word[1]);
    // Not tested for null: MASTEROUTPUT calls this only after the same lookup has succeeded.
    if (owner->define) {
        owner->define(w, mf, output);
        return;
    }
    error_in_command_line(mf);
    msg("*** ERROR *** Output sensors of type ", w.word[1], " are not available in this build");
    message("Output sensor neglected");
}

}  // namespace

void MASTEROUTPUT(masterfile_type*& mf, output_type& output) {
    output.SENSOR.clear();
    std::string line;
    words_type w;
    int reset = 0;
    for (;;) {
        read_command(mf, line, w, reset, "output");
        const std::string& cmd = w.word[1];
        double v[2] = {0.0, 0.0};
        if (cmd.empty()) {
            continue;
        } else if (cmd == "end") {
            message("output commands read with succes");
            message("Output commands read");
            return;
        } else if (cmd == "filename") {
            output.FILENAME = w.word[2];
        } else if (cmd == "data_format") {
            output.DATA_FORMAT = w.word[2];
            // Back to "not yet resolved", so that an index found for the former format is not
            // kept.
            output.format_index = 0;
        } else if (cmd == "deltat") {
            if (read_values(w, 1, v, *mf)) output.DELTAT = v[0];
        } else if (cmd == "time") {
            if (read_values(w, 2, v, *mf)) {
                output.time_given = true;
                output.time_start = v[0];
                output.time_end = v[1];
            }
        } else if (cmd == "buffer") {
            if (read_values(w, 1, v, *mf)) set_buffer(output, v[0], *mf);
        } else if (find_sensor_owner(cmd)) {
            sensor_line(w, *mf, output);
        } else {
            error_in_command_line(*mf);
        }
    }
}

}  // namespace ardvane::core
