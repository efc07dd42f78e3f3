/*
 * Reads one `main_body` block command by command into a record, handing nested `begin` blocks to
 * their own readers. Each command stores its values at once and most raise a flag; the `end` line
 * weighs the flags. The verdict is only printed, not returned, and a refused block keeps what was
 * stored so far, so later steps must check the record themselves. Copying from another main body
 * goes through the lookup by name over the shared list MBDS().
 */
#include "topology/mainbody.hpp"

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "topology/input_util.hpp"
#include "topology/topologi_typesnvars.hpp"
#include "topology/vis_profile.hpp"

namespace ardvane::topology {

namespace {

// Blade data from an external blade-data library belong to the aerodynamic core; without
// its reader the main body gets empty records, and the division refuses it.
void read_external_blade_data(mainbody_type& mb, const std::string& library) {
    // The hook starts out null, so it is tested before the call.
    if (external_blade_data_reader()) return external_blade_data_reader()(mb, library);
    core::msg("*** ERROR *** External blade data libraries are not available in this build: ", library);
    mb.C2DEF_INPUT = std::make_shared<c2def_input_type>();
    mb.TIMOSCHENKO_INPUT = std::make_shared<timoschenko_input_type>();
}

}  // namespace

// Returns a reference to the one static pointer, so a caller installs a reader by assigning to the
// result. This has to happen before a block with external blade data is read.
external_blade_data_fn& external_blade_data_reader() {
    static external_blade_data_fn reader = nullptr;
    return reader;
}

// The new record is left at the back for the caller to fill; the count is taken from the vector so
// the two cannot drift apart.
void INC_CONC_MASS_ARRAY(std::vector<mbdy_conc_mass_type>& conc_mass, int& count) {
    conc_mass.emplace_back();
    count = static_cast<int>(conc_mass.size());
}

void TOPOLOGI_MAIN_BODY_INPUT(core::masterfile_type*& mf, mainbody_type& mb) {
    std::string line;
    core::words_type w;
    int reset = 0;
    bool f_name = false, f_type = false, f_nbodies = false, f_nodes = false, f_c2def = false,
         f_set = false, f_copy = false;
    // A refused command ends the reading of this main body; the rest of the sub-block is
    // passed over so that its end line never closes new_vrc_structure.
    auto give_up = [&] {
        command_line_error(*mf);
        core::skip_block(mf, "main_body");
    };
    for (;;) {
        core::read_command(mf, line, w, reset, "main_body");
        const std::string& cmd = w.word[1];
        if (cmd.empty()) continue;
        if (cmd == "copy_main_body") {
            // The assignment replaces the whole record, including anything read earlier in this
            // block, so the name is saved around it. The c2_def and other tables are held by
            // shared pointer and stay common to both bodies; a later `begin` block makes a new
            // table for this body and leaves the source's alone.
            const std::string own = mb.NAME;
            mb = GET_MAIN_BODY_INPUT_BY_NAME(w.word[2]);
            mb.NAME = own;
            f_copy = true;
        } else if (cmd == "name") {
            mb.NAME = w.word[2];
            core::msg("Reading data of main body : ", mb.NAME);
            f_name = true;
        } else if (cmd == "type") {
            mb.TYPE = w.word[2];
            f_type = true;
        } else if (cmd == "nbodies") {
            double v = 0.0;
            if (!read_numbers(w, 2, 1, &v)) return give_up();
            // Counts here are truncated, so 2.9 gives 2, while c2_def rounds its numbers.
            mb.NBODIES = trunc_int(v);
            f_nbodies = true;
        } else if (cmd == "body_distribution") {
            mb.BODY_DISTRIBUTION = w.word[2];
            if (mb.BODY_DISTRIBUTION != "auto" && mb.BODY_DISTRIBUTION != "auto_old") return give_up();
        } else if (cmd == "node_distribution") {
            mb.NODE_DISTRIBUTION = w.word[2];
            if (mb.NODE_DISTRIBUTION == "uniform") {
                double v = 0.0;
                if (!read_numbers(w, 3, 1, &v)) return give_up();
                mb.NNODES = trunc_int(v);
            } else if (mb.NODE_DISTRIBUTION != "c2_def") {
                return give_up();
            }
            // For c2_def the node count is not known yet; it is filled in at the `end` line.
            f_nodes = true;
        } else if (cmd == "damping" || cmd == "damping_posdef" || cmd == "damping_aniso" ||
                   cmd == "damping_stiffprop") {
            // Read into a local array first, so a refused line leaves the stored damping
            // untouched.
            double d[6] = {};
            if (!read_numbers(w, 2, 6, d)) return give_up();
            for (int i = 0; i < 6; ++i) mb.DAMPING[i] = d[i];
            // The code selects the damping model later on; the division, for one, zeroes shear
            // centre offsets for "ray". The last damping command or block read decides it.
            mb.DAMPING_CODE = cmd == "damping" ? "ray" : cmd == "damping_posdef" ? "pos"
                            : cmd == "damping_aniso" ? "ani" : "stf";
        } else if (cmd == "gravity") {
            double g = 0.0;
            if (!read_numbers(w, 2, 1, &g)) return give_up();
            mb.GRAVITY = g;
        } else if (cmd == "external_bladedata_dll") {
            read_external_blade_data(mb, w.word[4]);
            // Both tables count as given, since the external data stand in for the c2_def and
            // timoschenko_input blocks.
            f_c2def = f_set = true;
        } else if (cmd == "concentrated_mass") {
            INC_CONC_MASS_ARRAY(mb.CONC_MASS, mb.NCONC_MASS);
            mbdy_conc_mass_type& cm = mb.CONC_MASS.back();
            if (w.word[2] == "last") {
                // `last` is resolved at once, so the node count must already be set, by an earlier
                // `node_distribution uniform` or a copied body.
                if (mb.NNODES == 0) {
                    core::message("*** ERROR *** In concentrated node : Last node is requested but not defined yet");
                    core::skip_block(mf, "main_body");
                    return;
                }
                cm.NODE = mb.NNODES;
            } else {
                double v = 0.0;
                if (!read_numbers(w, 2, 1, &v)) return give_up();
                cm.NODE = trunc_int(v);
            }
            double v[10] = {};
            // The count includes the command word: 9 is command, node and seven values, 12 adds
            // the three products of inertia. In the short form v[7] to v[9] keep their zeros, so
            // JXY, JXZ and JYZ become 0.
            if (w.word_count == 9) {
                if (!read_numbers(w, 3, 7, v)) return give_up();
            } else if (w.word_count == 12) {
                if (!read_numbers(w, 3, 10, v)) return give_up();
            } else {
                core::message("*** ERROR *** in concentrated_mass number of parameters (8 or 11 needed!)");
                return give_up();
            }
            cm.OFFSET = Vec3(v[0], v[1], v[2]);
            cm.MASS = v[3];
            cm.JXX = v[4];
            cm.JYY = v[5];
            cm.JZZ = v[6];
            cm.JXY = v[7];
            cm.JXZ = v[8];
            cm.JYZ = v[9];
        } else if (cmd == "begin") {
            const std::string& sub = w.word[2];
            if (sub == "c2_def") {
                // A fresh record for each block: a repeated c2_def starts without old rows or an
                // old spline fit.
                mb.C2DEF_INPUT = std::make_shared<c2def_input_type>();
                C2_DEF_INPUT(mf, *mb.C2DEF_INPUT);
                // The flag tells that the block was present, not that it was accepted; the latter
                // is the record's own `complete`, tested by the division.
                f_c2def = true;
            } else if (sub == "timoschenko_input") {
                mb.TIMOSCHENKO_INPUT = std::make_shared<timoschenko_input_type>();
                TIMOSCHENKO_INPUT(mf, *mb.TIMOSCHENKO_INPUT);
                f_set = true;
            } else if (sub == "damping_distributed" || sub == "damping_posdef_distributed") {
                mb.DAMPING_INPUT = std::make_shared<damping_input_type>();
                DAMPING_INPUT(mf, *mb.DAMPING_INPUT);
                // Both block names share one reader, so the damping code is taken from the name
                // here.
                mb.DAMPING_CODE = sub == "damping_distributed" ? "ray" : "pos";
            } else if (sub == "visualization_profile") {
                mb.VISUALIZATION_PROFILE_INPUT = std::make_shared<visualization_profile_type>();
                VISUALIZATION_PROFILE_INPUT(mf, *mb.VISUALIZATION_PROFILE_INPUT);
            } else {
                core::msg("*** ERROR *** Unknown begin command in topologi main body. Line number: ",
                          mf->line_number, " Masterfile name: ", mf->filename);
                // Skipped under its own name, so that its lines and its `end` are not taken for
                // those of the main body. Without a name there is nothing to skip to.
                if (!sub.empty()) core::skip_block(mf, sub);
            }
        } else if (cmd == "end") {
            // A copied body brings the other data with it, so only the name is still required.
            const bool complete = f_name && (f_copy || (f_type && f_nbodies && f_nodes && f_c2def && f_set));
            // Done at the end because node_distribution may come before the c2_def block. A line
            // of 11 rows gives 11 nodes.
            if (complete && mb.NODE_DISTRIBUTION == "c2_def" && mb.C2DEF_INPUT)
                mb.NNODES = mb.C2DEF_INPUT->NSEC;
            if (mb.DAMPING_CODE.empty()) core::msg("*** INFO *** No damping applied to main_body ", mb.NAME);
            if (complete)
                core::msg("Topologi main body ", mb.NAME, " commands read with succes");
            else
                core::message("*** ERROR *** Not all needed topologi main body commands present - error");
            return;
        } else {
            command_line_error(*mf);
        }
    }
}

// Gives the stored record itself, so changes through the reference reach the shared list. With
// duplicate names the first one wins, and an unknown name stops the run, so callers need no check.
mainbody_type& GET_MAIN_BODY_INPUT_BY_NAME(const std::string& name) {
    for (mainbody_type& mb : MBDS())
        if (mb.NAME == name) return mb;
    throw StopRun{1, core::cat("*** ERROR *** Main body not found, name: ", name)};
}

}  // namespace ardvane::topology
