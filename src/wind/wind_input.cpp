/*
 * Reads one wind block command by command into the shared wind state, then checks that the needed
 * commands and sub-blocks were there. Plain commands store numbers through the numbers helper,
 * while each known "begin" hands the reading to the sub-block's own reader and notes that it was
 * present. Nothing is evaluated here: GETWINDSPEED_INIT later derives the frames, shear fields and
 * gust code from what is stored. Most problems are only reported, so the state can still hold
 * settings that the initialisation has to switch off.
 */
#include "wind/wind_input.hpp"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "topology/input_util.hpp"
#include "wind/tower_shadow.hpp"
#include "wind/turb_export.hpp"
#include "wind/vexa.hpp"
#include "wind/wake.hpp"
#include "wind/wind_reader.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::wind {

namespace {

// The commands every wind block must give.
enum required_command : unsigned {
    // One bit per command, set in WINDINPUT when its numbers have been read; a repeated command
    // sets the same bit again and does no harm.
    REQ_DENSITY = 1u << 0,
    REQ_WSP = 1u << 1,
    REQ_TINT = 1u << 2,
    REQ_HORIZONTAL_INPUT = 1u << 3,
    REQ_ROTATIONS = 1u << 4,
    REQ_CENTER = 1u << 5,
    REQ_TURB_FORMAT = 1u << 6,
    REQ_SHEAR_FORMAT = 1u << 7,
    REQ_TOWER_SHADOW = 1u << 8,
    // Nine flags in bits 0 to 8 give 512 - 1 = 511. A new required command needs the next bit and
    // a larger shift here, or the closing check will not ask for it.
    REQ_ALL = (1u << 9) - 1,
};

void add_ramp(wind_type& wind, const char* type, ramp_code kind, const std::array<double, 4>& v) {
    // Each ramp command appends an entry, so several ramps act together: wind_ramps multiplies the
    // factors and adds the absolute values. It selects by kind, so kind must be set along with the
    // type text.
    wind_ramp_type& r = INC_WIND_RAMP(wind.WIND_RAMP);
    r.type = type;
    r.kind = kind;
    r.t0 = v[0];
    r.t1 = v[1];
    r.f0 = v[2];
    r.f1 = v[3];
}

void declare_table(user_shear_type& table, const std::string& name, const char* twice, const char* used) {
    // The name is stored before the test for a second declaration, which is why the last table
    // named is the one used.
    table.filename = name;
    if (table.declared) {
        core::message(twice);
        core::message(used);
    } else {
        table.declared = true;
    }
}

}  // namespace

// Unreadable numbers end the reading at once: the closing checks and the final message are
// skipped, and the values stored up to then stay in the wind state.
void WINDINPUT(core::masterfile_type*& mf) {
    wind_type& wind = wind_state().wind;
    const double deg2rad = core::global_vars().DEG2RAD;
    std::string line;
    core::words_type w;
    int reset = 0;
    unsigned given = 0;
    std::array<double, 4> v{};

    // Numbers of a command: false after the parameter messages, when the rest of the block
    // has been passed over and the reading ends.
    auto numbers = [&](int first, int count) {
        // The buffer v has room for four numbers, so count must not be larger. The argument first
        // is the word where the numbers begin: 2 straight after the command, 3 when a type word
        // stands between.
        int status = 0;
        core::GET_PARAMETERS(w, first, count, v.data(), status);
        if (status == 0) return true;
        core::skip_block(mf, "wind");
        return false;
    };

    for (;;) {
        core::read_command(mf, line, w, reset, "wind");
        const std::string& key = w.word[1];
        // A line without a command word is passed over without a message.
        if (key.empty()) continue;
        if (key == "end") break;
        if (key == "density") {
            if (!numbers(2, 1)) return;
            wind.density = v[0];
            given |= REQ_DENSITY;
        } else if (key == "wsp") {
            if (!numbers(2, 1)) return;
            wind.wsp = v[0];
            given |= REQ_WSP;
        } else if (key == "tint") {
            if (!numbers(2, 1)) return;
            wind.tint = v[0];
            given |= REQ_TINT;
        } else if (key == "scale_time_start") {
            if (!numbers(2, 1)) return;
            wind.scale_time_start = v[0];
        } else if (key == "horizontal_input") {
            if (!numbers(2, 1)) return;
            // Fractions are cut off, so -1.0 gives the -1 that makes GETWINDSPEED_INIT treat wsp
            // as a horizontal speed.
            wind.horizontal_input = core::trunc_int(v[0]);
            given |= REQ_HORIZONTAL_INPUT;
        } else if (key == "windfield_rotations") {
            if (!numbers(2, 3)) return;
            // Stored in radians, as the sines and cosines of the frames need them: 90 degrees
            // becomes about 1.5708.
            for (int k = 0; k < 3; ++k) wind.windfield_rotations[k] = v[k] * deg2rad;
            given |= REQ_ROTATIONS;
        } else if (key == "center_pos0") {
            if (!numbers(2, 3)) return;
            wind.center_pos0 = Vec3(v[0], v[1], v[2]);
            given |= REQ_CENTER;
        } else if (key == "turb_format") {
            if (!numbers(2, 1)) return;
            wind.turb_format = core::trunc_int(v[0]);
            given |= REQ_TURB_FORMAT;
        } else if (key == "shear_format") {
            // Both numbers are needed even for a format without a parameter. What the second one
            // means depends on the format, so it waits in shear_param until GETWINDSPEED_INIT
            // copies it to the field of the chosen law.
            if (!numbers(2, 2)) return;
            wind.shear_format = core::trunc_int(v[0]);
            wind.shear_param = v[1];
            given |= REQ_SHEAR_FORMAT;
        } else if (key == "tower_shadow_method") {
            if (!numbers(2, 1)) return;
            wind.tower_shadow_method = core::trunc_int(v[0]);
            given |= REQ_TOWER_SHADOW;
        } else if (key == "wind_ramp_factor") {
            if (!numbers(2, 4)) return;
            add_ramp(wind, "factor", RAMP_FACTOR, v);
            // The ramp is kept despite the warning. A factor near zero takes the wakes and
            // turbulence down with it, since GETWINDSPEED scales them by the same F; an absolute
            // ramp has no such test because zero is its neutral value.
            if (std::abs(v[2]) < 1e-7) core::message("In windturb, scalefactor abs(f0)<1E-7 - might cause trouble!");
            if (std::abs(v[3]) < 1e-7) core::message("In windturb, scalefactor abs(f1)<1E-7 - might cause trouble!");
        } else if (key == "wind_ramp_abs") {
            if (!numbers(2, 4)) return;
            add_ramp(wind, "absolute", RAMP_ABSOLUTE, v);
        } else if (key == "user_defined_shear") {
            declare_table(wind.user_shear, w.word[2], "*** ERROR *** User defined shear declared more than once",
                          "*** ERROR *** Only last defined shear used");
        } else if (key == "user_defined_shear_turbulence") {
            declare_table(wind.user_shear_turb, w.word[2],
                          "*** ERROR *** User defined shear turbulence declared more than once",
                          "*** ERROR *** Only last defined turbulence shear used");
        } else if (key == "iec_gust") {
            if (!numbers(3, 4)) return;
            // Only the first three letters count, and check_gust compares them with its own words
            // at initialisation; an unknown type then leaves the gust off. A second iec_gust
            // command replaces the first.
            wind.gust_type = w.word[2].substr(0, 3);
            // The order is fixed by the gust functions: amplitude, angle, start and duration.
            // Input 15 48 100 10 is stored as 15, about 0.838 rad, 100 and 10; only the angle is
            // converted.
            wind.gust_values = {v[0], v[1] * deg2rad, v[2], v[3]};
        } else if (key == "met_mast_wind") {
            wind.met_mast_on = true;
            // Creates the record that the met_mast_wind sub-block fills, so this command has to
            // stand before that "begin".
            wind.MMWD = std::make_shared<met_mast_type>();
            wind.MMWD->filename = w.word[2];
        } else if (key == "begin") {
            const std::string& sub = w.word[2];
            if (sub == "mann") {
                // A new record for each mann block, so the last one read is the one in use.
                wind.TMID = std::make_shared<mann_input_type>();
                MANNINPUT(mf, *wind.TMID);
                wind.mann_present = true;
            } else if (sub == "vexa") {
                VEXAINPUT(mf);
                wind.vexa_present = true;
            } else if (sub == "tower_shadow_potential") {
                TSHADOW_POT_INPUT(mf);
                wind.tshadow_pot_present = true;
            } else if (sub == "tower_shadow_jet") {
                TSHADOW_JET_INPUT(mf);
                wind.tshadow_jet_present = true;
            } else if (sub == "tower_shadow_potential_2") {
                // Each of these blocks adds one more tower to the list, and GETWINDSPEED goes
                // through the whole list when the method is selected. The same holds for the jet_2
                // blocks below.
                TSHADOW_POT2_INPUT(mf, INC_TP2V_ALL(wind.TP2V_ALL));
                wind.tshadow_pot2_present = true;
            } else if (sub == "tower_shadow_jet_2") {
                TSHADOW_JET2_INPUT(mf, INC_TJ2V_ALL(wind.TJ2V_ALL));
                wind.tshadow_jet2_present = true;
            } else if (sub == "turb_export") {
                TTURB_EXPORT_INPUT(mf);
                wind.turb_export_present = true;
            } else if (sub == "wakes") {
                core::message("Dynamic wake meandering model is on");
                // The presence of this record is the switch: GETWINDSPEED adds wakes as soon as it
                // exists, and no format number has to select them.
                wind.WA = std::make_shared<wake_type>();
                WINDTURB_WAKE_INPUT(*wind.WA, mf);
            } else if (sub == "met_mast_wind" && wind.MMWD) {
                GET_MET_MAST_WIND_INPUT(*wind.MMWD, mf);
                wind.met_mast_data_present = true;
            } else {
                // Unknown, or met-mast data before the command that switches it on: the
                // sub-block is not read, and its `end` must not close this block.
                unknown_command(mf, w);
            }
        } else {
            // An unknown command is reported and the loop goes on with the next line, so it does
            // not cost the rest of the block.
            topology::command_line_error(*mf);
        }
    }

    // Closing checks.
    bool complete = (given & REQ_ALL) == REQ_ALL;
    if (wind.turb_format != TURB_NONE) {
        // Tested before the sub-blocks, so with no intensity the format is cleared and a missing
        // mann or vexa block is no longer reported.
        if (wind.tint <= 0.0) {
            core::message("*** ERROR *** Turbulence model on, but turbulence intensity less or equal to zero - ERROR!");
            core::message("Turbulence will be neglected!");
            wind.turb_format = TURB_NONE;
        } else if (given & REQ_TURB_FORMAT) {
            // The present flags live in the wind state, while the given bits start from zero at
            // each call. A sub-block from an earlier wind block therefore counts here, but the
            // required commands must all stand in this one.
            if (wind.turb_format == TURB_MANN && !wind.mann_present) {
                core::message("*** ERROR *** Mann turbulence input not defined - error");
                complete = false;
            } else if (wind.turb_format == TURB_VEXA && !wind.vexa_present) {
                core::message("*** ERROR *** Vexa turbulence input not defined - error");
                complete = false;
            }
        }
    }
    // Only the selected method needs its data; sub-blocks for other methods may be present and are
    // left alone.
    if (given & REQ_TOWER_SHADOW) {
        const char* missing = nullptr;
        switch (wind.tower_shadow_method) {
            case TSHADOW_POTENTIAL:
                if (!wind.tshadow_pot_present) missing = "*** ERROR *** Tower shadow potential input not defined - error";
                break;
            case TSHADOW_JET:
                if (!wind.tshadow_jet_present) missing = "*** ERROR *** Tower shadow jet input not defined - error";
                break;
            case TSHADOW_POTENTIAL_2:
                if (!wind.tshadow_pot2_present) missing = "*** ERROR *** Tower shadow potential_2 input not defined - error";
                break;
            case TSHADOW_JET_2:
                if (!wind.tshadow_jet2_present) missing = "*** ERROR *** Tower shadow jet2 input not defined - error";
                break;
            default: break;
        }
        if (missing) {
            core::message(missing);
            complete = false;
        }
    }
    if (wind.met_mast_on && !wind.met_mast_data_present) {
        core::message("*** ERROR *** Met mast wind data is on, but no data is defined - error");
    }
    // The outcome only chooses the message. The caller gets no status, so an incomplete block does
    // not stop the run here.
    core::message(complete ? "Wind commands read with succes" : "*** ERROR *** Not all needed wind commands present - error");
}

}  // namespace ardvane::wind
