/*
 * Reads the command file as a loop over top-level lines and dispatches each `begin` line through a
 * table from block word to reader function. A reader consumes its whole block from the same file
 * object, so the loop resumes at the command after it. Readers store what they read in their own
 * subsystems, which makes block order matter where one block relies on another. Unknown commands
 * are reported and skipped.
 */
#include "sim/input_file.hpp"

#include <algorithm>

#include "aero/aero.hpp"
#include "aero/blade_c2_def.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "extsys/dll_control.hpp"
#include "hydro/hydro.hpp"
#include "loadlink/force.hpp"
#include "results/output_at.hpp"
#include "core/output_input.hpp"
#include "sim/simulation_input.hpp"
#include "superelement/superelement.hpp"
#include "topology/topologi_calls.hpp"
#include "wind/wind_input.hpp"

namespace ardvane::core {

namespace {

// Blocks that are refused with a message; their lines are then met one by one at the top level.
void refuse_old_structure(masterfile_type*&, const words_type&) {
    message("*** ERROR *** Old_vrc_structure formate no longer valid");
}

// A `blade_c2_def` block describes the blades of the `aero` block read before it.
void blade_c2_def(masterfile_type*& mf, const words_type&) {
    // The count comes from state left by an earlier block, so `blade_c2_def` placed before `aero`
    // finds no blades. In that case nothing is read here and the block's lines go back to the
    // top-level loop.
    const int nblades = aero::latest_nblades();
    if (nblades > 0) {
        aero::BLADE_C2_INPUT(mf, nblades);
    } else {
        message("*** ERROR *** blade_c2_input requested without prior information of blade numbers - error");
    }
}

// The three bytes of the UTF-8 byte order mark; a line whose first word is just this mark is
// skipped like an empty one.
const std::string kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// super_element and superelement share one reader.
const std::vector<block_entry>& block_table() {
    // Built once, on the first call. The entries hold plain function pointers, so the lambdas must
    // not capture anything, and the words are views of string literals, which live as long as the
    // program.
    static const std::vector<block_entry> table = {
        {"old_vrc_structure", refuse_old_structure},
        {"new_vrc_structure", [](masterfile_type*& mf, const words_type&) { topology::TOPOLOGI_INPUT(mf); }},
        {"hydro", [](masterfile_type*& mf, const words_type&) { hydro::HYDROLOAD_INPUT(mf); }},
        {"soil", [](masterfile_type*& mf, const words_type&) { hydro::SOIL_INPUT(mf); }},
        {"force", [](masterfile_type*& mf, const words_type&) { loadlink::FORCE_CLASS_INPUT(mf); }},
        {"simulation", [](masterfile_type*& mf, const words_type&) { SIMINPUT(mf); }},
        {"aerodrag", [](masterfile_type*& mf, const words_type&) { hydro::AERODRAG_INPUT(mf); }},
        {"blade_c2_def", blade_c2_def},
        {"aero", [](masterfile_type*& mf, const words_type&) { aero::AEROINPUT(mf); }},
        {"wind", [](masterfile_type*& mf, const words_type&) { wind::WINDINPUT(mf); }},
        {"dll", [](masterfile_type*& mf, const words_type&) { extsys::DLL_INPUT(mf); }},
        {"output",
         [](masterfile_type*& mf, const words_type&) { MASTEROUTPUT(mf, INC_OUTPUTS(output_lists().OUTPUT)); }},
        {"output_at_time",
         [](masterfile_type*& mf, const words_type& w) {
             // This reader also needs the `begin` line itself, which is why every reader receives
             // the words.
             results::MASTEROUTPUT_AT(mf, w, INC_OUTPUT_AT(output_lists().OUT));
         }},
        {"super_element", [](masterfile_type*& mf, const words_type&) { superelement::SUPERELEMENT_INPUT(mf); }},
        {"superelement", [](masterfile_type*& mf, const words_type&) { superelement::SUPERELEMENT_INPUT(mf); }},
    };
    return table;
}

void READ_INPUTFILE(const std::string& filename) {
    masterfile_type main_file;
    main_file.filename = filename;
    if (!open_masterfile(main_file)) {
        stdout_line("Error opening file: " + filename);
        // The text is empty because the message has already been printed.
        throw StopRun{1, ""};
    }
    // Readers take this pointer by reference and may leave it on another file, so the loop and its
    // messages go through mf, not main_file.
    masterfile_type* mf = &main_file;
    std::string line;
    words_type w;
    int reset = -1;
    for (;;) {
        READLINE(*mf, line, reset);
        GETWORDS(line, w, mf);
        // The command is word 1 and the block word is word 2: `begin aero` gives "begin" and
        // "aero". Both references point into w and hold only until the next GETWORDS.
        const std::string& key = w.word[1];
        if (key == "begin") {
            const std::string& word = w.word[2];
            // A `begin` without a block word is passed over without a message.
            if (word.empty()) continue;
            const auto& table = block_table();
            // Whole words are compared, so `aerodrag` cannot match `aero`; for equal words the
            // first entry would win.
            const auto entry = std::find_if(table.begin(), table.end(),
                                            [&](const block_entry& e) { return e.word == word; });
            if (entry == table.end()) {
                error_in_command_line(*mf);
            } else {
                entry->reader(mf, w);
            }
        } else if (key == kByteOrderMark || key.empty()) {
            continue;
        } else if (key == "exit") {
            // `exit` is the loop's only regular way out, and lines after it are not read.
            break;
        } else {
            msg("*** ERROR *** Command unknown and ignored. Line number: ", mf->line_number,
                " Masterfile name: ", mf->filename);
        }
    }
    close_masterfile(main_file);
}

}  // namespace ardvane::core
