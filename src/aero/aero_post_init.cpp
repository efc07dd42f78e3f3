// Post-initialisation of a rotor at its first evaluation, when the structure stands in its
// initial position: the 3-D correction of the lift tables for rotation, the dynamic-stall
// model of every section, and the profile-coefficient output file.
#include <cmath>
#include <string>

#include "aero/aero.hpp"
#include "aero/aero_tools.hpp"
#include "aero/dynstall_ateflap.hpp"
#include "aero/dynstall_mhh.hpp"
#include "aero/dynstall_so.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "platform/files.hpp"
#include "platform/fortran_format.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::aero {

namespace {

// Lift correction for rotation of one section at distance r0 from the rotor axis.
void correct_section(aero_section_type& sec, double r0) {
    const auto& gv = core::global_vars();
    profile_table_type& T = *sec.PROFDATA;
    // The floor of 0.001 keeps c / r finite for a section that lies on the rotor axis.
    const double r = std::max(r0, 0.001);
    double c0, cp, cm5, cd, cm;
    // Only the lift of these three look-ups is used; cd and cm are overwritten each time and
    // dropped. They must come before the loop, which rewrites the lift values that c0 and the
    // slope are read from.
    INTERPOLATE_PROFCOEF(T, 0.0, c0, cd, cm);
    INTERPOLATE_PROFCOEF(T, 5.0 * gv.DEG2RAD, cp, cd, cm);
    INTERPOLATE_PROFCOEF(T, -5.0 * gv.DEG2RAD, cm5, cd, cm);
    const double slope = (cp - cm5) / (10.0 * gv.DEG2RAD);
    // Thin-profile theory gives a slope of 2 pi per radian, so the limit is a quarter of that. For
    // example, cp = 0.6 and cm5 = -0.4 give 1.0 / 0.1745 = 5.73, which passes. Below the limit the
    // table is left unchanged.
    if (slope < gv.PI / 2.0) {
        core::message("*** INFO *** Cl slope (-5:5deg) is very low or negative at radius " +
                      platform::format_F(r0, 6, 2) + " 3D corrections bypassed!");
        return;
    }
    const double c = T.CHORD;
    // The correction grows with the square of chord over radius: a chord of 2 gives k = 0.03 at r
    // = 20 and k = 0.75 at r = 4. Closer in, k exceeds 1 and l3 overshoots the straight line, so
    // the limits in the branches below matter most there.
    const double k = 3.0 * (c / r) * (c / r);
    for (int i = 0; i < T.NALFA; ++i) {
        const double alfa = i * T.DALFA - gv.PI;
        const double deg = alfa * gv.RAD2DEG;
        const double l = T.CL[i];
        // Moves the lift by the fraction k towards the straight line c0 + slope * alfa. With l =
        // 1.0, a line value of 2.0 and k = 0.2, l3 becomes 1.2.
        const double l3 = l + k * (c0 + slope * alfa - l);
        // The allowance falls from 0.25 at 25 degrees to 0 at 45 degrees (0.125 at 35), so the
        // limit meets the untouched table without a jump. Outside that band g is an extrapolated
        // number that no branch uses.
        const double g = INTPOL_R8(std::abs(deg), 25.0, 45.0, 0.25, 0.0);
        double v = l;
        if (deg < -45.0) {
            v = l;
        } else if (deg < -25.0) {
            v = std::max(l - g, l3);
        } else if (deg < 0.0) {
            v = std::max(l - 0.25, l3);
        } else if (deg < 25.0) {
            v = std::min(l + 0.25, l3);
        } else if (deg < 45.0) {
            v = std::min(l + g, l3);
        }
        // The result replaces the table value, so a second pass over the same table would correct
        // it again. GET_AEROLOAD guards against that with POST_INITIALISED.
        T.CL[i] = static_cast<float>(v);
    }
}

// The coefficient model of every section by the rotor's dynamic-stall method; per-section
// choice without a stall-model number leaves the sections steady, which is said once per rotor.
void choose_models(aero_rotor_type& rotor, aero_input_type& input) {
    const profile_table_type& first = *rotor.BLADE.front().SEC.front().PROFDATA;
    if (first.STALL_MODEL) {
        // Replaces whatever method the input gave; -1 makes the loop below take each section's own
        // number.
        input.DYNSTALL_METHOD = -1;
        core::message("Dyn. stall method defined in _ae file used for entire rotor");
    } else {
        core::message("Dynamic stall method: " + platform::format_I(input.DYNSTALL_METHOD, 2) +
                      " used for entire rotor");
    }
    if (input.DYNSTALL_METHOD == 3) core::message("   ... initialization of ATEFlap model.");
    bool steady_fallback = false;
    for (std::size_t b = 0; b < rotor.BLADE.size(); ++b)
        for (std::size_t j = 0; j < rotor.BLADE[b].SEC.size(); ++j) {
            aero_section_type& sec = rotor.BLADE[b].SEC[j];
            int model = input.DYNSTALL_METHOD;
            if (model == -1) {
                if (sec.PROFDATA->STALL_MODEL) {
                    model = *sec.PROFDATA->STALL_MODEL;
                } else {
                    model = 0;
                    steady_fallback = true;
                }
            }
            switch (model) {
                case 0:
                    sec.COEF_MODEL = 0;
                    break;
                case 1:
                    // The block is created by the first section that needs it and shared by the
                    // later ones. GET_AEROLOAD dereferences it without a test, so COEF_MODEL may
                    // be 1 only once it exists.
                    if (!input.DSSO_INPUT) input.DSSO_INPUT = std::make_shared<dynstall_so_input_type>();
                    DYNSTALL_SO_INIT(sec, *input.DSSO_INPUT,
                                     core::cat("aero rotor ", rotor.NAME, ", blade ", b + 1, ", section ", j + 1));
                    sec.COEF_MODEL = 1;
                    break;
                case 2:
                    // The initialisation does not take this block, but DYNSTALL_MHH_CALC is handed
                    // its contents at every evaluation, so it has to exist before COEF_MODEL
                    // becomes 2.
                    if (!input.DSMHH_INPUT) input.DSMHH_INPUT = std::make_shared<dynstall_mhh_input_type>();
                    DYNSTALL_MHH_INIT(sec);
                    sec.COEF_MODEL = 2;
                    break;
                case 3:
                    if (!input.DSATEFLAP_INPUT)
                        input.DSATEFLAP_INPUT = std::make_shared<dynstall_ateflap_input_type>();
                    DYNSTALL_ATEFLAP_INIT(sec, *input.DSATEFLAP_INPUT, static_cast<int>(b + 1), static_cast<int>(j + 1));
                    sec.COEF_MODEL = 3;
                    break;
                default:
                    sec.COEF_MODEL = -1;  // coefficients left as they are
                    break;
            }
        }
    if (steady_fallback)
        core::msg("*** WARNING *** Aero rotor ", rotor.NAME,
                  ": some sections have no stall-model number; they use steady coefficients");
}

// Writes three blocks per blade (lift, drag, moment), with one row per angle and one column per
// section. It reads the tables as they stand, so a lift correction made earlier is included.
void write_profile_output(const aero_rotor_type& rotor, const aero_input_type& input, const std::string& name) {
    platform::CREATE_DIRS(name);
    std::FILE* f = platform::open_file(name, "w");
    if (!f) {
        core::message("*** ERROR *** Error opening out output profile coefficients file");
        return;
    }
    const auto line = [&](const std::string& text) {
        std::fputs(text.c_str(), f);
        std::fputc('\n', f);
    };
    std::string version = core::global_vars().VERSION_ID;
    // Cuts trailing blanks. For an all-blank string the search gives npos, npos + 1 wraps to 0,
    // and the whole string is erased.
    version.erase(version.find_last_not_of(' ') + 1);
    line("Version ID : " + version);
    if (input.PC_3DCORRECT_METHOD && *input.PC_3DCORRECT_METHOD == 1)
        line("Profile coefficients have been 3D corrected inside Ardvane2");
    // One blank plus a 12-wide number makes 13 characters, the same as the heading " alfa[r]-r[m]"
    // and the column numbers, so the columns line up.
    const auto E = [](double v) {
        std::string field(1, ' ');
        field += platform::format_E(v, 12, 5, 0, 1);
        return field;
    };
    const double pi = core::global_vars().PI;
    for (std::size_t b = 0; b < rotor.BLADE.size(); ++b) {
        const aero_blade_type& blade = rotor.BLADE[b];
        const profile_table_type& first = *blade.SEC.front().PROFDATA;
        const char* titles[3] = {"# Cl-static", "# Cd-static", "# Cm-static"};
        for (int block = 0; block < 3; ++block) {
            line(std::string(120, '_'));
            line("Blade number: " + platform::format_I(static_cast<long long>(b + 1), 4));
            line(titles[block]);
            line("# r [m]");
            std::string head = " alfa[r]-r[m]";
            for (const auto& sec : blade.SEC) head += E(sec.S);
            line(head);
            std::string columns;
            // Runs to NSEC inclusive because column 0 is the angle and the sections follow from 1.
            for (int j = 0; j <= blade.NSEC; ++j) {
                columns += ' ';
                columns += platform::format_I(j, 12);
            }
            line(columns);
            // The angles and the row count come from the blade's first section, and the other
            // tables are read at the same index. They therefore need the same angle grid, or at
            // least NALFA values each.
            for (int i = 0; i < first.NALFA; ++i) {
                std::string row = E(i * first.DALFA - pi);
                for (const auto& sec : blade.SEC) {
                    const profile_table_type& T = *sec.PROFDATA;
                    const std::vector<float>& X = block == 0 ? T.CL : block == 1 ? T.CD : T.CM;
                    row += E(X[static_cast<std::size_t>(i)]);
                }
                line(row);
            }
        }
    }
    if (!platform::close_file(f)) core::file_write_failed(name);
}

}  // namespace

// The order counts: the lift tables are corrected before the stall models are initialised with
// their sections and before the tables are written out.
void GET_AEROLOADS_POST_INIT(aero_rotor_type& rotor, aero_input_type& input) {
    if (rotor.BLADE.empty()) return;
    // Without a wind block the air has no density, and every section load would be zero.
    if (!(wind::wind_state().wind.density > 0.0))
        core::msg("*** WARNING *** Aero rotor ", rotor.NAME, ": the air density is ", wind::wind_state().wind.density,
                  " (is the wind block missing?); the rotor carries no aerodynamic loads");
    // 1. Lift corrected for rotation, from each section's distance to the rotor axis.
    if (input.PC_3DCORRECT_METHOD && *input.PC_3DCORRECT_METHOD == 1)
        for (auto& b : rotor.BLADE)
            for (std::size_t j = 0; j < b.SEC.size(); ++j) {
                // In hub axes component 1 runs along the rotor axis, so leaving it out gives the
                // distance to that axis: p = (3, 1, 4) gives 5.
                const Vec3 p = rotor.HUB.ROT * (b.SECLINKS[j].POS - rotor.HUB.HUBPOS);
                correct_section(b.SEC[j], std::sqrt(p(0) * p(0) + p(2) * p(2)));
            }
    // 2. Dynamic stall.
    choose_models(rotor, input);
    // 3. Profile-coefficient output.
    if (input.OUTPUT_PROF_COEF_FILENAME && !input.EXTDLL) write_profile_output(rotor, input, *input.OUTPUT_PROF_COEF_FILENAME);
}

}  // namespace ardvane::aero
