// Rotor initialisation: blades with aerodynamic sections placed along their centre lines
// (a main body's c2_def or a blade_c2_def curve), span coordinates, the quarter-chord shift,
// and every section's profile table resampled from the bracketing ae rows and pc tables.
#include <cmath>

#include "aero/ae_pc_files.hpp"
#include "aero/aero.hpp"
#include "aero/aero_tools.hpp"
#include "aero/ext_bladedata.hpp"
#include "aero/blade_c2_def.hpp"
#include "aero/profile_tables.hpp"
#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "topology/c2def.hpp"
#include "topology/mainbody.hpp"

namespace ardvane::aero {

namespace {

// Throws StopRun with code 1, so callers need no return after it. Blade numbers are 1-based, as in
// the input.
[[noreturn]] void refuse(const aero_rotor_type& rotor, int blade, const std::string& why) {
    throw StopRun{1, core::cat("*** ERROR *** Aero rotor ", rotor.NAME, ", blade ", blade, ": ", why)};
}

// The ae set `number` of the blade, checked: it exists, was read whole and has two rows.
const ae_set_type& usable_ae_set(const aero_rotor_type& rotor, const aero_input_type& input, int blade,
                                 const ae_data_type& ae, int number) {
    const std::string file = input.EXTDLL ? " of external DLL " + input.EXTDLL->FILENAME : " of ae file " + input.AE_FILENAME;
    if (number < 1 || number > ae.NSET) {
        core::message("*** ERROR *** Requested blade _ae set number not found in _ae file");
        refuse(rotor, blade, core::cat("ae set ", number, " is not one of the ", ae.NSET, " sets", file));
    }
    if (number > static_cast<int>(ae.SET.size()) || !ae.SET[number - 1].complete)
        refuse(rotor, blade, core::cat("ae set ", number, file, " was not read whole"));
    const ae_set_type& set = ae.SET[number - 1];
    // GET_AE_DATA starts from the row pair 0 and 1, so a single row would make it read past the
    // end.
    if (set.NROWS < 2) refuse(rotor, blade, core::cat("ae set ", number, file, " has fewer than 2 rows"));
    return set;
}

// Every pc set the ae set refers to, checked: it exists, was read whole, has two tables and
// every table two rows.
void check_pc_sets(const aero_rotor_type& rotor, const aero_input_type& input, int blade, const ae_set_type& set,
                   const pc_data_type& pc) {
    const std::string file = input.EXTDLL ? " of external DLL " + input.EXTDLL->FILENAME : " of pc file " + input.PC_FILENAME;
    // PC_SET holds a set number per ae row; testing them here lets GET_AE_DATA index pc.SET
    // without further checks.
    for (int p : set.PC_SET) {
        if (p < 1 || p > pc.NSET)
            refuse(rotor, blade, core::cat("pc set ", p, " is not one of the ", pc.NSET, " sets", file));
        if (p > static_cast<int>(pc.SET.size()) || !pc.SET[p - 1].complete)
            refuse(rotor, blade, core::cat("pc set ", p, file, " was not read whole"));
        const pc_set_type& s = pc.SET[p - 1];
        if (s.NTABLES < 2) refuse(rotor, blade, core::cat("pc set ", p, file, " has fewer than 2 tables"));
        for (int t = 0; t < s.NTABLES; ++t)
            if (s.SECTION[t].NROWS < 2)
                refuse(rotor, blade, core::cat("table ", t + 1, " of pc set ", p, file, " has fewer than 2 rows"));
    }
}

// The three coefficients of one pc set at alfa and thickness t. False when t lies more than
// 0.0001 above the thickest table.
bool polar(const pc_set_type& set, double alfa, double t, float out[3]) {
    // The first table with a thickness of at least t - 0.0001 becomes the upper one of a pair,
    // which brackets t if the tables ascend in thickness. With tables 15, 18 and 21 and t =
    // 18.00005, the test 17.99995 <= 18 picks b = 1, so rounding in t does not push the search on
    // to 21 or, at the thickest table, into failure.
    int b = -1;
    for (int k = 0; k < set.NTABLES; ++k)
        if (t - 0.0001 <= static_cast<double>(set.SECTION[k].THICKNESS)) {
            b = k;
            break;
        }
    if (b < 0) return false;
    // At or below the thinnest table there is no table before b, so the first two are used.
    if (b == 0) b = 1;
    float at_table[2][3];
    for (int side = 0; side < 2; ++side) {
        const pc_table_type& T = set.SECTION[b - 1 + side];
        // The first row whose angle is not below alfa; a table that ends below alfa goes on
        // along its last two rows.
        int q = T.NROWS - 1;
        for (int k = 0; k < T.NROWS; ++k)
            if (static_cast<double>(T.ALFA[k]) >= alfa) {
                q = k;
                break;
            }
        if (q == 0) q = 1;
        const std::vector<float>* X[3] = {&T.CL, &T.CD, &T.CM};
        for (int c = 0; c < 3; ++c)
            at_table[side][c] =
                static_cast<float>(INTPOL48(alfa, T.ALFA[q - 1], T.ALFA[q], (*X[c])[q - 1], (*X[c])[q]));
    }
    // The angle is resolved within each table first, so the two tables need not share angle rows;
    // thickness is interpolated afterwards.
    const float t1 = set.SECTION[b - 1].THICKNESS, t2 = set.SECTION[b].THICKNESS;
    for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(INTPOL48(t, t1, t2, at_table[0][c], at_table[1][c]));
    return true;
}

// Relative curve positions of n sections by the distribution rule.
double curve_position(const aero_input_type& input, const ae_set_type* rows, int s, int n) {
    const double pi = core::global_vars().PI;
    // The ae radii are returned unscaled, so they must already be fractions of the length, as
    // GET_AE_DATA's comparison with S / sn also requires.
    if (input.DISTRIBUTION->TYPE == "ae_file") return rows->RADIUS[s - 1];
    // Inner sections sit at the middles of n - 2 equal angle steps, with the two ends added: n = 4
    // gives 0, 0.146, 0.854 and 1. The early returns also keep n = 2 away from the division by n -
    // 2.
    if (input.INDUCTION_METHOD == 2) {
        if (s == 1) return 0.0;
        if (s == n) return 1.0;
        return (1.0 - std::cos(pi * (2.0 * s - 3.0) / (2.0 * (n - 2)))) / 2.0;
    }
    // Equal angle steps crowd the sections towards both ends: n = 5 gives 0, 0.146, 0.5, 0.854 and
    // 1. AEROLOAD_INIT's demand for two sections rules out a zero divisor.
    return (1.0 - std::cos(pi * (s - 1.0) / (n - 1.0))) / 2.0;
}

topology::c2def_input_type& main_body_line(const aero_rotor_type& rotor, int blade, const std::string& name) {
    topology::mainbody_type& mb = topology::GET_MAIN_BODY_INPUT_BY_NAME(name);
    if (!mb.C2DEF_INPUT) refuse(rotor, blade, "main body " + name + " has no c2_def centre line");
    return *mb.C2DEF_INPUT;
}

}  // namespace

// Sections are placed twice. The first pass yields the span coordinates S, from which chords and
// profile tables are interpolated; the second needs those chords for the quarter-chord shift.
// Input errors leave through StopRun, and the rotor may then be partly filled.
void AEROLOAD_INIT(aero_rotor_type& rotor, aero_input_type& input) {
    core::message("Initialization of rotor aerodynamics");
    const int nblades = std::max(input.NBLADES, 0);
    rotor.BLADE.clear();
    rotor.BLADE.resize(static_cast<std::size_t>(nblades));

    // Blade layout.
    ae_data_type ae;
    if (input.EXTDLL) {
        // One layout set from the library, used by every blade.
        OPEN_DLL(*input.EXTDLL);
        READ_AE_DATA_FROM_EXTDLL(*input.EXTDLL, ae);
        // The set number from the input has no meaning for the library's single set, so it is
        // overwritten in the input itself.
        for (auto& bi : input.BLADE_INPUT) bi.AE_SET = 1;
    } else if (nblades > 0) {
        READ_AE_DATA_FROM_FILE(ae, input.AE_FILENAME);
    }

    // Section counts, with the checks every blade must pass before sections can be placed.
    const bool by_ae = input.DISTRIBUTION && input.DISTRIBUTION->TYPE == "ae_file";
    for (int b = 1; b <= nblades; ++b) {
        aero_blade_type& blade = rotor.BLADE[b - 1];
        const blade_input_type& bi = input.BLADE_INPUT[b - 1];
        if (!input.DISTRIBUTION || (input.DISTRIBUTION->TYPE != "default" && !by_ae))
            refuse(rotor, b, "no section distribution (aerosections or aero_distribution) was given");
        if (bi.LINK_NAME.empty()) refuse(rotor, b, "the blade has no link to a centre line");
        blade.AE_SET = bi.AE_SET;
        // Called for its checks; the returned set is not needed yet.
        usable_ae_set(rotor, input, b, ae, blade.AE_SET);
        int nsec = input.DISTRIBUTION->NUMBER;
        if (by_ae) {
            // With ae_file, NUMBER is a blade number and not a section count. If it is 2 and blade
            // 2's ae set has 20 rows, each blade of the rotor gets 20 sections.
            const int n = input.DISTRIBUTION->NUMBER;
            if (n < 1 || n > nblades)
                refuse(rotor, b, core::cat("aero_distribution ae_file names blade ", n, ", not one of 1 .. ", nblades));
            nsec = usable_ae_set(rotor, input, n, ae, input.BLADE_INPUT[n - 1].AE_SET).NROWS;
        }
        if (nsec < 2) refuse(rotor, b, core::cat(nsec, " aerodynamic sections; at least 2 are needed"));
        core::check_input_count(nsec, sizeof(aero_section_type) + sizeof(loadlink::seclink_type),
                                "aerodynamic sections of a blade");
        blade.NSEC = nsec;
        blade.SEC.clear();
        blade.SEC.resize(static_cast<std::size_t>(nsec));
        blade.SECLINKS.assign(static_cast<std::size_t>(nsec), loadlink::seclink_type{});
        // The blade's transformations are unknown until its link writes them.
        blade.BASELINK.BASE_AMAT.setZero();
        blade.BASELINK.BASE_AMAT_T.setZero();
    }

    // First placement and span coordinates.
    for (int b = 1; b <= nblades; ++b) {
        aero_blade_type& blade = rotor.BLADE[b - 1];
        const std::string& link = input.BLADE_INPUT[b - 1].LINK_NAME;
        // Null without ae_file, the one case in which curve_position reads it. It points into ae,
        // so it must not be used once ae is emptied below.
        const ae_set_type* rows =
            by_ae ? &ae.SET[input.BLADE_INPUT[input.DISTRIBUTION->NUMBER - 1].AE_SET - 1] : nullptr;
        const int n = blade.NSEC;
        for (int s = 1; s <= n; ++s) {
            const double f = curve_position(input, rows, s, n);
            aero_section_type& sec = blade.SEC[s - 1];
            if (link == "blade_c2_def") {
                Mat3 A;
                GET_BLADE_POSNORIENTATION(blade_curve(b), f, sec.POS, A);
            } else {
                topology::GET_BODY_POS(main_body_line(rotor, b, link), f, sec.POS);
            }
        }
        // S sums the straight distances between neighbouring sections, not the arc length of the
        // curve. Points (0,0,0), (0,3,4) and (0,3,10) give S = 0, 5, 11 and S_REL = 0, 0.455, 1.
        blade.SEC[0].S = 0.0;
        for (int s = 2; s <= n; ++s)
            blade.SEC[s - 1].S = blade.SEC[s - 2].S + (blade.SEC[s - 1].POS - blade.SEC[s - 2].POS).norm();
        const double length = blade.SEC[n - 1].S;
        // The negated test also stops on NaN. Later steps divide by this length.
        if (!(length > 0.0)) refuse(rotor, b, "all its sections lie at one point");
        for (auto& sec : blade.SEC) sec.S_REL = sec.S / length;
    }

    // Must stand between the two placements: it reads S and fills the chord used below. It also
    // empties ae, so no ae row may be used after it.
    GET_AEROLOADS_NORMAL_INIT(rotor, input, ae);

    // Final placement: the section frame, the point a quarter chord ahead of the centre line.
    for (int b = 1; b <= nblades; ++b) {
        aero_blade_type& blade = rotor.BLADE[b - 1];
        const std::string& link = input.BLADE_INPUT[b - 1].LINK_NAME;
        const bool curve = link == "blade_c2_def";
        const double length = blade.SEC[blade.NSEC - 1].S;
        for (int s = 1; s <= blade.NSEC; ++s) {
            aero_section_type& sec = blade.SEC[s - 1];
            // The curve is evaluated at the fraction of S, not at the first pass's curve_position
            // value, and S is left as it was.
            const double f = sec.S / length;
            Vec3 P;
            if (curve) {
                GET_BLADE_POSNORIENTATION(blade_curve(b), f, P, sec.FRAME);
            } else {
                topology::GET_BODY_POSNORIENTATION(main_body_line(rotor, b, link), f, P, sec.FRAME);
            }
            sec.FRAME_T = sec.FRAME.transpose();
            const double chord = static_cast<double>(sec.PROFDATA->CHORD);
            // A chord of 2 moves the point 0.5 against the section's x axis. Main body lines under
            // induction method 3 stay on the centre line, while a blade_c2_def curve is shifted
            // under every method. The explicit Vec3 gives both branches one type.
            sec.POS = (!curve && input.INDUCTION_METHOD == 3) ? P : Vec3(P - chord / 4.0 * sec.FRAME.col(0));
            loadlink::seclink_type& l = blade.SECLINKS[s - 1];
            l.R0 = sec.POS;
            l.TSEC0 = sec.FRAME;
            l.TSEC0_T = sec.FRAME_T;
            l.ZSEC = sec.S;
        }
    }

    // Rotor radius: the mean spanwise coordinate of the tips.
    double sum = 0.0;
    // back() relies on the check for two sections. The tips are read after the quarter-chord
    // shift; z values 62 and 64 give a radius of 63.
    for (const auto& blade : rotor.BLADE) sum += blade.SEC.back().POS(2);
    rotor.RADIUS = nblades > 0 ? sum / nblades : 0.0;
    auto& gv = core::global_vars();
    // This can raise the shared length but not lower it, so a smaller rotor handled later leaves
    // it alone.
    gv.TURB_BUFFER_LENGTH = std::max(gv.TURB_BUFFER_LENGTH, 2.0 * rotor.RADIUS);

    if (induction_hooks().init) induction_hooks().init(rotor, input);
}

// Gives each section a profile table, reads the pc data once for the whole rotor and has
// GET_AE_DATA fill the tables. Without blades it returns before anything is read; otherwise the
// caller's ae comes back empty.
void GET_AEROLOADS_NORMAL_INIT(aero_rotor_type& rotor, aero_input_type& input, ae_data_type& ae) {
    for (auto& blade : rotor.BLADE)
        for (auto& sec : blade.SEC) sec.PROFDATA = std::make_unique<profile_table_type>();
    if (rotor.BLADE.empty()) return;
    pc_data_type pc;
    if (input.EXTDLL) {
        OPEN_DLL(*input.EXTDLL);
        READ_PC_DATA_FROM_EXTDLL(*input.EXTDLL, pc);
    } else {
        READ_PC_DATA_FROM_FILE(pc, input.PC_FILENAME);
    }
    for (std::size_t b = 0; b < rotor.BLADE.size(); ++b)
        GET_AE_DATA(rotor, input, static_cast<int>(b) + 1, rotor.BLADE[b], ae, pc);
    ae = ae_data_type{};
}

// Builds the profile tables of one blade: it finds the ae rows around a section's relative span,
// interpolates the geometry between them, then samples the polars of those rows' pc sets on the
// table's own angle grid. S must be filled with its last value above zero, and PROFDATA allocated.
void GET_AE_DATA(const aero_rotor_type& rotor, const aero_input_type& input, int blade, aero_blade_type& b,
                 const ae_data_type& ae, const pc_data_type& pc) {
    const ae_set_type& A = usable_ae_set(rotor, input, blade, ae, b.AE_SET);
    check_pc_sets(rotor, input, blade, A, pc);
    const double pi = core::global_vars().PI;
    const double sn = b.SEC[b.NSEC - 1].S;
    for (auto& sec : b.SEC) {
        profile_table_type& T = *sec.PROFDATA;
        const double r = sec.S / sn;
        // Bracketing rows.
        int lo = 0, up = 1;
        // k becomes the first row at or beyond r, which needs ascending radii. Rows at 0, 0.3 and
        // 1 with r = 0.5 give k = 2, hence lo = 1 and up = 2; k = 0 keeps the pair 0 and 1.
        int k = -1;
        for (int i = 0; i < A.NROWS; ++i)
            if (static_cast<double>(A.RADIUS[i]) >= r) {
                k = i;
                break;
            }
        if (k > 0) {
            lo = k - 1;
            up = k;
        } else if (k < 0) {
            core::message("*** ERROR *** Error related to blade radius aerodynamic module - contact Ardvane2 programmer");
            lo = up = A.NROWS - 1;
        }
        const float r_lo = A.RADIUS[lo], r_up = A.RADIUS[up];
        T.CHORD = static_cast<float>(INTPOL48(r, r_lo, r_up, A.CHORD[lo], A.CHORD[up]));
        T.THICKNESS = static_cast<float>(INTPOL48(r, r_lo, r_up, A.THICKNESS[lo], A.THICKNESS[up]));
        if (A.STALL_MODEL) {
            const double m = INTPOL_I_R4(r, r_lo, r_up, (*A.STALL_MODEL)[lo], (*A.STALL_MODEL)[up]);
            // The cast truncates towards zero, so half is added with the sign of m to reach the
            // nearest integer: 1.6 becomes 2.1 and then 2, and -1.6 becomes -2.
            T.STALL_MODEL = static_cast<int>(m < 0.0 ? m - 0.5 : m + 0.5);
        }
        T.FORCE_POINT = input.INDUCTION_METHOD == 3 ? Vec3::Zero() : Vec3(0.5 * T.CHORD, 0.0, 0.0);
        T.CL.assign(static_cast<std::size_t>(T.NALFA), 0.0f);
        T.CD.assign(static_cast<std::size_t>(T.NALFA), 0.0f);
        T.CM.assign(static_cast<std::size_t>(T.NALFA), 0.0f);
        const int p1 = A.PC_SET[lo], p2 = A.PC_SET[up];
        const double t = T.THICKNESS;
        for (int i = 0; i < T.NALFA; ++i) {
            // The grid starts at -pi, so the angles in the pc tables must be in radians too. With
            // a step of pi / 180, i = 180 would give alfa = 0.
            const double alfa = i * T.DALFA - pi;
            float c1[3], c2[3];
            // c2 is filled only when the pc sets differ and must not be read otherwise. Both sets
            // are asked at the section's interpolated thickness, so each must reach it.
            if (!polar(pc.SET[p1 - 1], alfa, t, c1) || (p1 != p2 && !polar(pc.SET[p2 - 1], alfa, t, c2))) {
                throw StopRun{1, core::cat("*** ERROR *** ", p1 != p2 ? "Error" : "error", " finding thickness ", t,
                                           " in profile coefficient file")};
            }
            if (p1 != p2)
                for (int c = 0; c < 3; ++c) c1[c] = static_cast<float>(INTPOL48(r, r_lo, r_up, c1[c], c2[c]));
            T.CL[i] = c1[0];
            T.CD[i] = c1[1];
            T.CM[i] = c1[2];
        }
    }
}

}  // namespace ardvane::aero
