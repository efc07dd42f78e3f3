/*
 * Reads a visualization_profile sub-block into a table of sections. The type fixes how many
 * numbers a sec line must hold, nsec sizes the table and each sec line fills the next entry, so
 * they have to come in that order. A refused command passes over the rest of the sub-block, an
 * unknown one is only reported, and the end command checks that the table was filled.
 */
#include "topology/vis_profile.hpp"

#include <algorithm>

#include "core/integers.hpp"
#include "core/messages.hpp"
#include "topology/input_util.hpp"

namespace ardvane::topology {

void VISUALIZATION_PROFILE_INPUT(core::masterfile_type*& mf, visualization_profile_type& profile) {
    std::string line;
    core::words_type w;
    int reset = 0;
    bool type_read = false;
    bool nsec_read = false;
    int nsec_lines = 0;  // `sec` lines read, over every table of this sub-block
    // A refused command ends the reading; the rest of the sub-block is passed over so that
    // its end line never closes the main body.
    auto give_up = [&] { core::skip_block(mf, "visualization_profile"); };
    for (;;) {
        core::read_command(mf, line, w, reset, "visualization_profile");
        const std::string& cmd = w.word[1];
        if (cmd.empty()) continue;
        if (cmd == "type") {
            profile.TYPE = w.word[2];
            if (profile.TYPE == "cylinder") {
                // NVALUES sets how many numbers each later sec line must supply: 2 for a cylinder,
                // 3 for a cube or blade.
                profile.NVALUES = 2;
            } else if (profile.TYPE == "cube" || profile.TYPE == "blade") {
                profile.NVALUES = 3;
            } else {
                core::msg("*** ERROR ***  in command line ", mf->line_number, " Masterfile name: ",
                          mf->filename, " type not recognized");
                command_line_error(*mf);
                return give_up();
            }
            type_read = true;
        } else if (cmd == "nsec") {
            if (!type_read) {
                core::message("*** ERROR ***  in visualization_profile command - type not specifyed before nsec");
                return give_up();
            }
            double v = 0.0;
            if (!read_numbers(w, 2, 1, &v)) {
                command_line_error(*mf);
                return give_up();
            }
            core::check_input_count(v, sizeof(visualization_section_type), "nsec");
            profile.NSEC = round_int(v);
            // The max keeps a negative count from turning into a huge unsigned size; the count
            // itself is refused just below.
            profile.SEC.assign(static_cast<std::size_t>(std::max(profile.NSEC, 0)), visualization_section_type{});
            nsec_read = true;
            if (profile.NSEC < 2) {
                core::message("*** ERROR *** Number of visualization_profile sections less than 2, line not defined!");
                command_line_error(*mf);
                return give_up();
            }
        } else if (cmd == "sec") {
            // Three places, the largest NVALUES that a type sets.
            double v[3] = {};
            if (!read_numbers(w, 2, profile.NVALUES, v)) {
                command_line_error(*mf);
                return give_up();
            }
            if (!nsec_read) {
                core::message("*** ERROR ***  in visualization_profile command - nsec not specifyed before sec");
                return give_up();
            }
            ++nsec_lines;
            // Keeps the index nsec_lines - 1 inside SEC, which has NSEC entries.
            if (nsec_lines > profile.NSEC) {
                core::msg("*** ERROR *** In visualization_profile, more sections defined than nsec=", profile.NSEC);
                command_line_error(*mf);
                return give_up();
            }
            visualization_section_type& s = profile.SEC[static_cast<std::size_t>(nsec_lines - 1)];
            for (int i = 0; i < profile.NVALUES; ++i) s.VALUES[static_cast<std::size_t>(i)] = v[i];
            // The value -1 marks the section as filled; the end command looks for exactly this
            // value.
            s.GIVEN = -1;
        } else if (cmd == "end") {
            // nsec_read is needed as well, because all_of is true for an empty table and a
            // sub-block without any nsec would count as complete.
            const bool all_given =
                nsec_read && std::all_of(profile.SEC.begin(), profile.SEC.end(),
                                         [](const visualization_section_type& s) { return s.GIVEN == -1; });
            if (all_given)
                core::message("visualization_profile read with succes");
            else
                core::message("*** ERROR *** Not all needed visualization_profile commands present - error");
            return;
        } else {
            command_line_error(*mf);
        }
    }
}

}  // namespace ardvane::topology
