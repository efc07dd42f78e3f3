/*
 * Turns a command file into anchors, fairleads and line types once, then sums the pull of the
 * lines into six loads at the force point on each evaluation. Reading stores the values and where
 * they stood, so checks that span several commands wait until the whole file is read; the
 * fairleads are placed after that. Evaluation repeats none of these checks, so
 * MOORINGSYS_INITIALISE has to come first. Settings, latest tensions and the log share one static
 * object, which the evaluation fills and MOORINGSYS_OUTPUT reads; the line types sit in a separate
 * shared list.
 */
#include "plugins/brennic/mooringsys.hpp"

#include <cmath>
#include <fstream>
#include <numbers>

#include "core/rotations.hpp"
#include "platform/files.hpp"
#include "platform/list_reader.hpp"
#include "plugins/brennic/mooringlinetype_mimosa.hpp"
#include "plugins/common/data_lines.hpp"
#include "plugins/common/sizes.hpp"
#include "plugins/common/stop_rule.hpp"

namespace ardvane::brennic {

namespace {

// The limit is tested before the correction, so up to 100 corrections are made and pass 101 fails.
constexpr int NEWTON_LIMIT = 100;  // passes of the fairlead placement

std::string place(int line) { return std::string(MOORINGSYS_FILE) + ", line " + std::to_string(line) + ": "; }

std::string error_at(int line) { return "*** ERROR *** " + place(line); }

// The input file as it is read: the reader, and where the commands that are checked at the end
// stood.
struct input_reader {
    explicit input_reader(platform::list_reader& reader) : r(reader) {}
    platform::list_reader& r;
    bool nlines_given = false;
    int anchors_line = 0;           // values of ANCHORPOS (0: not given for the lines)
    std::vector<int> map_line;      // each line's row of LINETYPE_MAP (0: not given)
    std::vector<int> type_line;     // each line type's values of LINETYPE_MIMOSA

    // One read of the values of `command`, starting on a new line.
    template <class... T>
    void values(const char* command, T&... v) {
        const platform::list_status s = r.read(v...);
        if (s != platform::list_status::ok)
            plugins::fail(error_at(r.line_number()) + command + ": " + plugins::read_failure({s, r.item()}));
    }
};

void read_command(input_reader& in, const std::string& word) {
    mooring_system_type& s = mooringsys_state().sys;
    // Ahead of NLINES this is 0: LINETYPE_MAP and ANCHORPOS then read no values, and the lines
    // meant as their values are met next as unknown commands.
    const int n = s.nlines;
    if (word == "NLINES") {
        int count = 0;
        in.values("NLINES", count);
        if (in.nlines_given) plugins::fail(error_at(in.r.line_number()) + "NLINES is given a second time");
        if (count < 0) plugins::fail(error_at(in.r.line_number()) + "NLINES must not be negative");
        // Vec3 is the largest element of the arrays sized below, so one check covers them. A
        // negative count has to be refused first, as the casts to size_t would make it huge.
        plugins::check_array_count(count, sizeof(Vec3), [&] { return place(in.r.line_number()) + "NLINES"; });
        in.nlines_given = true;
        s.nlines = count;
        s.anchorpos.assign(static_cast<std::size_t>(count), Vec3::Zero());
        s.attachment.assign(static_cast<std::size_t>(count), Vec3::Zero());
        s.linetype_map.assign(static_cast<std::size_t>(count), 0);
        s.tension.assign(static_cast<std::size_t>(count), 0.0);
        in.map_line.assign(static_cast<std::size_t>(count), 0);
    } else if (word == "DIAMETER") {
        in.values("DIAMETER", s.diameter);
        if (s.diameter < 0.0) plugins::fail(error_at(in.r.line_number()) + "DIAMETER must not be negative");
    } else if (word == "ANCHORPOS") {
        for (Vec3& a : s.anchorpos) in.values("ANCHORPOS", a.x(), a.y(), a.z());
        if (n > 0) in.anchors_line = in.r.line_number();
    } else if (word == "LINETYPE_MIMOSA") {
        std::string file;
        int number = 0;
        in.values("LINETYPE_MIMOSA", file, number);
        // Grows in step with the shared list of line types, so index k - 1 finds both the type and
        // its input line. That holds only if the shared list is empty when reading starts.
        in.type_line.push_back(in.r.line_number());
        const std::string words[4] = {word, "MIMOSA", file, std::to_string(number)};
        MOORINGLINETYPE_MIMOSA_INTERPRET_LINE(MOORINGLINETYPE_MIMOSA_ADD(), words);
    } else if (word == "LINETYPE_MAP") {
        // The type numbers are not checked here, because the types they name may be defined
        // further down the file; check_lines does it.
        for (int i = 0; i < n; ++i) {
            in.values("LINETYPE_MAP", s.linetype_map[static_cast<std::size_t>(i)]);
            in.map_line[static_cast<std::size_t>(i)] = in.r.line_number();
        }
    } else if (word == "ADDED_MASS") {
        in.values("ADDED_MASS", s.added_mass);
    } else if (word == "DAMPING_YAW") {
        in.values("DAMPING_YAW", s.damping_yaw);
    } else if (word == "LOGFILE") {
        in.values("LOGFILE", s.logfile);
        // A repeated LOGFILE replaces the earlier log, which is closed first so that its handle is
        // not lost.
        if (s.log) platform::close_file(s.log);
        s.log = platform::open_file(s.logfile, "w");
        if (!s.log)
            plugins::console_line("*** WARNING *** The mooring log file " + s.logfile +
                                  " cannot be opened: no tensions are logged");
    } else {
        std::string padded = word;
        padded.resize(std::max<std::size_t>(padded.size(), 256), ' ');
        plugins::console_line("*** ERROR: Could not interpret command" + padded);
    }
}

// Every line has an anchor and a line type with rows.
void check_lines(const input_reader& in) {
    const mooring_system_type& s = mooringsys_state().sys;
    if (s.nlines == 0) return;
    const std::string file = "*** ERROR *** " + std::string(MOORINGSYS_FILE) + ": ";
    if (in.anchors_line == 0)
        plugins::fail(file + "ANCHORPOS is not given for the " + std::to_string(s.nlines) + " lines");
    const auto& types = mooringlinetype_state().types;
    const int ntypes = static_cast<int>(types.size());
    for (int i = 1; i <= s.nlines; ++i) {
        const auto at = static_cast<std::size_t>(i - 1);
        const int k = s.linetype_map[at];
        if (in.map_line[at] == 0) plugins::fail(file + "LINETYPE_MAP is not given for line " + std::to_string(i));
        if (k < 1 || k > ntypes)
            plugins::fail(error_at(in.map_line[at]) + "line " + std::to_string(i) + " has line type " +
                          std::to_string(k) + ", and the file defines " + std::to_string(ntypes));
        const mooringlinetype_mimosa_type& lt = types[static_cast<std::size_t>(k - 1)];
        // A characteristic that was not found, or whose file did not open, leaves an empty table
        // without stopping the reading. It becomes fatal here, and only if a line uses it.
        if (lt.table.nrows == 0)
            plugins::fail(error_at(in.type_line[static_cast<std::size_t>(k - 1)]) + "line type " + std::to_string(k) +
                          " (characteristic " + std::to_string(lt.number) + " of " + lt.file +
                          ") has no rows, and line " + std::to_string(i) + " uses it");
    }
}

// The fairlead of line i of n: where the circle of diameter D/2 around the point at angle
// phi = 2 pi (i - 1)/n of the fairlead circle meets the next one (angle phi + 2 pi/n), found
// by Newton's method on the angles a and b along the two circles. For n >= 3 that is radius
// D cos(pi/n), midway in angle; one line ends at (D, 0, 0), two at the centre.
Vec3 attachment_point(int i, int n, double D) {
    constexpr double pi = std::numbers::pi;
    const double phi = 2.0 * pi * (i - 1) / n, psi = phi + 2.0 * pi / n;
    const double r = D / 2.0;
    const Vec3 c1(r * std::cos(phi), r * std::sin(phi), 0.0), c2(r * std::cos(psi), r * std::sin(psi), 0.0);
    // Starting 18 degrees inside the two centre angles leads to the outer crossing and not to the
    // common point at the centre. For n = 4, i = 1 the angles start at 18 and 72 degrees, are
    // about 92.7 and -2.7 after one correction, and settle at 90 and 0, which gives (D/2, D/2, 0).
    double a = phi + pi / 10.0, b = psi - pi / 10.0;
    for (int pass = 1;; ++pass) {
        const Vec3 q1(r * std::cos(a), r * std::sin(a), 0.0), q2(r * std::cos(b), r * std::sin(b), 0.0);
        const Vec3 e = (c1 + q1) - (c2 + q2);
        const double gap = std::sqrt(core::LENGTH(2, e.data()));
        // An absolute tolerance in metres. With a diameter of 0 the gap is 0 at the first pass, so
        // the function returns before dividing by a zero delta.
        if (gap <= 1.0e-6) return c1 + q1;
        if (!std::isfinite(gap) || pass > NEWTON_LIMIT) {
            char diameter[32];
            std::snprintf(diameter, sizeof diameter, "%.6g", D);
            plugins::fail("*** ERROR *** " + std::string(MOORINGSYS_FILE) + ": the fairlead of line " +
                          std::to_string(i) + " cannot be placed on the circle of diameter " + diameter);
        }
        // Equals r^2 sin(b - a), the determinant of the 2 x 2 Newton system with its sign turned.
        // When the two angles coincide it vanishes, and the resulting non-finite gap is caught at
        // the next pass.
        const double delta = r * r * (std::sin(b) * std::cos(a) - std::sin(a) * std::cos(b));
        const double da = r * (std::cos(b) * e.x() + std::sin(b) * e.y()) / delta;
        const double db = r * (std::cos(a) * e.x() + std::sin(a) * e.y()) / delta;
        a -= da;
        b -= db;
    }
}

}  // namespace

MooringSysState& mooringsys_state() {
    static MooringSysState s;
    return s;
}

void reset_mooringsys_state() {
    MooringSysState& st = mooringsys_state();
    // The state holds a plain FILE pointer, so overwriting it without closing would leak the file.
    // The line types are not part of this state and stay as they are.
    if (st.sys.log) platform::close_file(st.sys.log);
    st = MooringSysState{};
}

void MOORINGSYS_INITIALISE() {
    MooringSysState& st = mooringsys_state();
    mooring_system_type& s = st.sys;
    std::ifstream file(platform::resolve_path(MOORINGSYS_FILE));
    if (!file) plugins::fail("*** ERROR *** The mooring input file " + std::string(MOORINGSYS_FILE) + " cannot be opened");
    platform::list_reader r(file);
    input_reader in(r);
    // The word is emptied before each read, so a read that leaves it untouched cannot repeat the
    // previous command.
    for (std::string word; word.clear(), r.read_word(word) != platform::list_status::end_of_file;) read_command(in, word);
    check_lines(in);
    for (int i = 1; i <= s.nlines; ++i) s.attachment[static_cast<std::size_t>(i - 1)] = attachment_point(i, s.nlines, s.diameter);
    // The log record is written at every step: its storage is taken now.
    s.log_values.assign(static_cast<std::size_t>(s.nlines) + 1, 0.0);
    // Sixteen characters a value cover its 15-wide field and leave room for line ends: 4 lines
    // make 5 values and 81 characters.
    s.log_text.reserve(s.log_values.size() * 16 + 1);
    st.initialised = true;
}

void MOORINGSYS_GETFRC(const double* p_, const double* acc, const double* A_, const double* omega, double load[6]) {
    mooring_system_type& s = mooringsys_state().sys;
    auto& types = mooringlinetype_state().types;
    const Eigen::Map<const Vec3> p(p_);
    const Eigen::Map<const Mat3> A(A_);
    Vec3 force = Vec3::Zero(), moment = Vec3::Zero();
    for (std::size_t i = 0; i < static_cast<std::size_t>(s.nlines); ++i) {
        // The inner M takes the fairlead from the body's mooring axes to force-frame axes, and A
        // then turns it into global ones. The order matters, since A does not act on mooring axes.
        const Vec3 arm = A * (s.M * s.attachment[i]);  // force point to fairlead, global
        const Vec3 fairlead = s.M * (p + arm);          // mooring frame
        // Points from anchor to fairlead, so the negative horizontal pull times d / h points back
        // to the anchor: d = (30, 40) gives h = 50, and a pull of -1000 N gives (-600, -800).
        const Vec3 d = fairlead - s.anchorpos[i];
        const double h = std::sqrt(d.x() * d.x() + d.y() * d.y());
        mooringlinetype_mimosa_type& lt = types[static_cast<std::size_t>(s.linetype_map[i] - 1)];
        double fhv[3];
        MOORINGLINETYPE_MIMOSA_GETFRC(lt, h, fhv);
        // Lines may share a line type, whose last_tension the next lookup overwrites, so it is
        // copied at once.
        s.tension[i] = lt.last_tension;
        // Straight above or below its anchor a line pulls only vertically.
        const Vec3 f = h > 0.0 ? Vec3(fhv[0] * d.x() / h, fhv[0] * d.y() / h, fhv[1]) : Vec3(0.0, 0.0, fhv[1]);
        force += s.M * f;
        // Arm and force are crossed in the mooring frame and the result is turned back. M is a
        // proper rotation (determinant +1), so this equals the cross product of the global
        // vectors.
        moment += s.M * core::CROSSPROD(s.M * arm, f);
    }
    for (int k = 0; k < 3; ++k) load[k] = force(k) - s.added_mass * acc[k];
    load[3] = moment(0);
    load[4] = moment(1);
    load[5] = moment(2) - s.damping_yaw * omega[2];
}

void MOORINGSYS_OUTPUT() {
    mooring_system_type& s = mooringsys_state().sys;
    if (!s.log) return;
    s.log_values[0] = s.time;
    std::copy(s.tension.begin(), s.tension.end(), s.log_values.begin() + 1);
    s.log_format.write(s.log_text, s.log_values);
    s.log_text += '\n';
    std::fputs(s.log_text.c_str(), s.log);
    // Flushing at each record makes a failed write show at this step. The null handle set below
    // turns later calls into no-ops and keeps the reset from closing the file twice.
    if (std::fflush(s.log) != 0) {
        plugins::console_line("*** WARNING *** The mooring log file " + s.logfile + " cannot be written: logging stops");
        platform::close_file(s.log);
        s.log = nullptr;
    }
}

}  // namespace ardvane::brennic
