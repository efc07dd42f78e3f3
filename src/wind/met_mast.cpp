/*
 * Reads a sub-block describing a measuring mast, loads its time series from a text file and adds
 * the interpolated wind to a caller's vector. The stages share one met_mast_type and must run in
 * order: the sub-block gives level heights and timing, the initialisation sizes and fills LEVEL
 * from them, and the evaluation reads the result. Faults in the sub-block or data mostly leave the
 * model switched off through `usable`, while a data file that exists but can't be opened or read
 * stops the run. Heights are positive downwards throughout, so a higher level has a smaller z.
 */
#include "wind/met_mast.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "platform/files.hpp"
#include "platform/list_reader.hpp"
#include "topology/input_util.hpp"
#include "wind/wind_reader.hpp"

namespace ardvane::wind {

namespace {

// Leading blanks, tabs and carriage returns are passed over before the test. A blank line is not a
// header.
bool header_line(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r");
    return first != std::string::npos && line[first] == '#';
}

[[noreturn]] void cannot_open(const std::string& name) {
    core::stdout_msg("Error opening file: ", name, " - ERROR");
    core::stdout_msg("Error in reading of file: ", name, " - ERROR");
    throw StopRun{1, ""};
}

}  // namespace

void GET_MET_MAST_WIND_INPUT(met_mast_type& m, core::masterfile_type*& mf) {
    std::string line;
    core::words_type w;
    int reset = 0;
    bool deltat_given = false, components_given = false, nlevels_given = false;
    double v[2] = {};
    // Levels from an earlier sub-block would otherwise count against the new `nlevels`.
    m.Z_POS.clear();
    // Leaves through here skip the final checks, so `complete` keeps the value it had on entry.
    auto give_up = [&] { core::skip_block(mf, "met_mast_wind"); };
    for (;;) {
        core::read_command(mf, line, w, reset, "met_mast_wind");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") break;
        int status = 0;
        if (key == "deltat" || key == "t0" || key == "components" || key == "nlevels") {
            core::GET_PARAMETERS(w, 2, 1, v, status);
            if (status != 0) return give_up();
            if (key == "deltat") {
                m.deltat = v[0];
                deltat_given = true;
            } else if (key == "t0") {
                m.t0 = v[0];
            } else if (key == "components") {
                m.components = core::round_int(v[0]);
                components_given = true;
            } else if (nlevels_given) {
                // The levels already read belong to the first count.
                topology::command_line_error(*mf);
            } else {
                m.nlevels = core::round_int(v[0]);
                nlevels_given = true;
            }
        } else if (key == "level") {
            // The count must be known first because each new level is checked against it.
            if (!nlevels_given) {
                core::message("*** ERROR ***  in met_mast_wind input - nlevels not specified before level data");
                return give_up();
            }
            core::GET_PARAMETERS(w, 2, 2, v, status);
            if (status != 0) return give_up();
            if (static_cast<int>(m.Z_POS.size()) >= m.nlevels) {
                core::message("*** ERROR ***  in met_mast_wind input - more levels than nlevels");
                return give_up();
            }
            // Only the second number is kept. Levels are stored in the order of their lines, which
            // is also the column order in the data file.
            m.Z_POS.push_back(v[1]);
        } else {
            unknown_command(mf, w);
        }
    }
    const std::size_t n = m.Z_POS.size();
    bool heights_ok = true;
    // Strictly decreasing, so equal neighbours fail too: -10, -40, -80 passes and -40, -40 does
    // not. The height interpolation divides by the distance between neighbours.
    for (std::size_t i = 1; i < n; ++i) heights_ok = heights_ok && m.Z_POS[i] < m.Z_POS[i - 1];
    if (!heights_ok) {
        core::message("*** ERROR **** Z position in met mast wind input not continously decreasing - Error");
        core::message("*** ERROR **** First value has to be closest to surface, next point is further up");
        core::message("*** ERROR **** Remember z position is positive downwards");
    }
    // A single level can't fail the order test, so returning here skips only the closing message.
    if (n == 1 && m.Z_POS[0] > 0.0) {
        core::message("*** WARNING *** Z postion in met mast wind input >0.0 - Check sign conventions!");
        m.complete = deltat_given && components_given && nlevels_given;
        return;
    }
    m.complete = deltat_given && components_given && nlevels_given;
    core::message(m.complete ? "Met_mast_wind commands read with succes"
                             : "*** ERROR *** Not all needed met_mast_wind commands present - error");
    if (!heights_ok) topology::command_line_error(*mf);
}

void MET_MAST_WIND_INIT(met_mast_type& m) {
    // Cleared first, so that each early return below leaves the model off.
    m.usable = false;
    int unit = 0;
    platform::GETFREEUNIT(unit);
    const std::string& name = m.filename;
    auto not_applied = [&](const std::string& why) {
        core::msg("*** WARNING *** Met mast wind is not applied: ", why);
    };
    if (!platform::FILE_EXISTS(name)) {
        core::msg("*** ERROR ***  opening met_mast_wind data file ", name, " - ERROR");
        return not_applied("its data file is missing");
    }
    std::ifstream file(platform::resolve_path(name));
    if (!file) cannot_open(name);
    core::msg("Succes opening ", name);

    // Header lines, then one row per line.
    std::vector<std::string> rows;
    for (std::string line; std::getline(file, line);) {
        // Headers are skipped only until the first row is stored. After that every line takes a
        // row number, even a blank one, because a row's time follows from its position alone.
        if (rows.empty() && header_line(line)) continue;
        rows.push_back(line);
    }
    // Reaching the end of the file does not set bad(), so this catches real read failures only.
    if (file.bad()) {
        core::stdout_msg("Error in reading of file: ", name, " - ERROR");
        throw StopRun{1, ""};
    }
    m.nrows = static_cast<int>(rows.size());
    const int nl = static_cast<int>(m.Z_POS.size());
    // Sized by the levels actually read and filled with zeros, so components the file does not
    // carry stay 0.
    m.LEVEL.assign(static_cast<std::size_t>(std::max(nl, 0)),
                   std::vector<std::array<float, 3>>(rows.size(), std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    // The count sizes the row buffer and indexes a three-element array, so no row is parsed with a
    // value outside 1 to 3.
    const bool known_components = m.components >= 1 && m.components <= 3;
    if (known_components) {
        std::vector<float> values(static_cast<std::size_t>(nl * m.components));
        for (std::size_t k = 0; k < rows.size(); ++k) {
            // Each row is read from its own line; values it does not give stay 0.
            platform::list_reader in{std::string_view(rows[k])};
            std::fill(values.begin(), values.end(), 0.0f);
            if (in.read_array(values.data(), static_cast<int>(values.size())) == platform::list_status::bad_value) {
                core::msg("*** ERROR ***  reading met_mast_wind data file ", name, " - ERROR");
            }
            // A row holds all components of one level before the next level. With two components,
            // v of the second level is values[1 * 2 + 1], the fourth number.
            for (int l = 0; l < nl; ++l)
                for (int c = 0; c < m.components; ++c)
                    m.LEVEL[static_cast<std::size_t>(l)][k][static_cast<std::size_t>(c)] =
                        values[static_cast<std::size_t>(l * m.components + c)];
        }
    }
    // The checks run in sequence and only the first failure is reported.
    if (!m.complete) return not_applied("its sub-block is incomplete or missing");
    // The evaluation indexes heights and series up to `nlevels`, so at least that many levels must
    // exist.
    if (m.nlevels < 1 || nl < m.nlevels) {
        return not_applied(core::cat(nl, " level lines were given for ", m.nlevels, " levels"));
    }
    // Written as a negated comparison so that NaN is rejected as well; deltat is a divisor later.
    if (!(m.deltat > 0.0)) return not_applied("its time step deltat is not above zero");
    if (!known_components) return not_applied(core::cat("components must be 1, 2 or 3, not ", m.components));
    if (m.nrows < 1) return not_applied(core::cat("its data file ", name, " has no data rows"));
    m.usable = true;
}

// Picks two levels around the point and two rows around the current time, blends over height and
// then over time, and adds the result to what `wind` already holds.
void GET_MET_MAST_WIND(const met_mast_type& m, const Vec3& pos, std::array<float, 3>& wind) {
    if (!m.usable) return;
    const double z = pos[2];
    const double t = core::global_vars().GLOBAL_TIME;
    const int n = m.nlevels;
    const auto& Z = m.Z_POS;
    int la = 1, lb = 1;
    // Outside the mast the nearest level is used unchanged: below the lowest level here, at or
    // above the highest in the next branch. A single level always ends in one of these two.
    if (z > Z[0]) {
        la = lb = 1;
    } else if (Z[static_cast<std::size_t>(n - 1)] >= z) {
        la = lb = n;
    } else {
        // la and lb count from 1, so Z[la] is the level above la. For heights -10, -40, -80 and z
        // = -50 the search stops at la = 2, giving lb = 3.
        la = 1;
        while (la < n - 1 && !(z > Z[static_cast<std::size_t>(la)])) ++la;
        lb = la + 1;
    }
    const double tau = (t - m.t0) / m.deltat;
    // Limited to the stored rows while still a double, so a time far outside the series can't
    // overflow the integer. With deltat = 0.5, t0 = 0 and t = 1.2, tau is 2.4, which gives rows 3
    // and 4 and xi = 0.2.
    const int ia = static_cast<int>(std::clamp(std::floor(1.0 + tau), 1.0, double(m.nrows)));
    const int ib = static_cast<int>(std::min(std::max(std::ceil(tau), 0.0) + 1.0, double(m.nrows)));
    const double xi = (t - m.t0) - m.deltat * (ia - 1);
    // Height weights of the lower and upper level (one level: that level alone).
    double wa = 1.0, wb = 0.0;
    if (la != lb) {
        // Both differences are zero or negative, so their quotient is a proper weight. Between -40
        // and -80 at z = -50, dz = -40 and eta = -10, hence wa = 0.75 and wb = 0.25.
        const double dz = Z[static_cast<std::size_t>(lb - 1)] - Z[static_cast<std::size_t>(la - 1)];
        const double eta = z - Z[static_cast<std::size_t>(la - 1)];
        wa = (dz - eta) / dz;
        wb = eta / dz;
    }
    const auto& A = m.LEVEL[static_cast<std::size_t>(la - 1)];
    const auto& B = m.LEVEL[static_cast<std::size_t>(lb - 1)];
    const auto ka = static_cast<std::size_t>(ia - 1), kb = static_cast<std::size_t>(ib - 1);
    for (int c = 0; c < m.components; ++c) {
        const auto cc = static_cast<std::size_t>(c);
        const double later = A[kb][cc] * wa + B[kb][cc] * wb;
        const double earlier = A[ka][cc] * wa + B[ka][cc] * wb;
        // The time weights add up to one. Before the first row or after the last, ia equals ib, so
        // xi cancels out and that row's value is held.
        const float value = static_cast<float>((later * xi + earlier * (m.deltat - xi)) / m.deltat);
        wind[cc] = wind[cc] + value;
    }
}

}  // namespace ardvane::wind
