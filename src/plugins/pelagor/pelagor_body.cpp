/*
 * Builds a floating body from text data lines and keeps it in a library-wide list. PELAGOR_INIT
 * appends an empty body, read_data_lines sorts the values by keyword into that body or a temporary
 * input_store, and the later steps derive mass, buoyancy moment, orientation and hydrostatic
 * stiffness before the diffraction and radiation records are initialised. Deriving starts after
 * the last line is read, so MASS, COG and RIJ_COG may come in any order. An exception on that path
 * removes the new body again. Callers hold references into the list, so its elements must stay
 * where they are.
 */
#include "plugins/pelagor/pelagor_body.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "core/rotations.hpp"
#include "plugins/common/callbacks.hpp"
#include "plugins/common/data_lines.hpp"
#include "plugins/common/stop_rule.hpp"

namespace ardvane::pelagor {

namespace {

constexpr double PI = 3.141592653589793;

enum class keyword {
    MASS, COG, BUOY, COB, RIJ_COG, DAMP, STIF, INI_POS, INIT_ROT, WAMIT_FILE, GRAVITY, DENSITY, TIME_STEP,
    QUAD_DRAG, IRF_TIME_SPAN, WAVE_DIR, DUMP_FILE_PREFIX, END, UNKNOWN
};

struct keyword_name {
    const char* upper;
    const char* lower;
    keyword id;
};

// Several spellings may share one id, as COB and COB_XY do. A new keyword needs an entry here as
// well as a case in read_data_lines, or its lines are skipped as unknown.
constexpr keyword_name KEYWORDS[] = {
    {"MASS", "mass", keyword::MASS},
    {"COG", "cog", keyword::COG},
    {"BUOY", "buoy", keyword::BUOY},
    {"COB", "cob", keyword::COB},
    {"COB_XY", "cob_xy", keyword::COB},
    {"RIJ_COG", "rij_cog", keyword::RIJ_COG},
    {"DAMP", "damp", keyword::DAMP},
    {"STIF", "stif", keyword::STIF},
    {"INI_POS", "ini_pos", keyword::INI_POS},
    {"INIT_ROT", "init_rot", keyword::INIT_ROT},
    {"WAMIT_FILE", "wamit_file", keyword::WAMIT_FILE},
    {"GRAVITY", "gravity", keyword::GRAVITY},
    {"DENSITY", "density", keyword::DENSITY},
    {"TIME_STEP", "time_step", keyword::TIME_STEP},
    {"QUAD_DRAG", "quad_drag", keyword::QUAD_DRAG},
    {"IRF_TIME_SPAN", "irf_time_span", keyword::IRF_TIME_SPAN},
    {"WAVE_DIR", "wave_dir", keyword::WAVE_DIR},
    {"DUMP_FILE_PREFIX", "dump_file_prefix", keyword::DUMP_FILE_PREFIX},
    {"END", "end", keyword::END},
};

// The keyword of a line in its exact upper or lower case form; any other word is unknown.
keyword find_keyword(std::string_view word) {
    for (const keyword_name& k : KEYWORDS)
        if (word == k.upper || word == k.lower) return k.id;
    return keyword::UNKNOWN;
}

// What the data lines give beside the record's own fields; each body starts from these.
struct input_store {
    Vec3 COG = Vec3::Zero();
    Vec3 COB = Vec3::Zero();
    double TIME_STEP = 0.0;
    Vec3 INIT_ROT = Vec3::Zero();          // the rotation vector of the last INIT_ROT line [deg]
    // Starts as the identity rotation, which stays in force when no INIT_ROT line is given.
    Vec4 EULER = Vec4(1.0, 0.0, 0.0, 0.0);
};

// Euler parameters of a rotation vector in degrees.
Vec4 rotation_parameters(const Vec3& v) {
    // The vector's length is the angle and its direction the axis, so a zero vector would divide
    // by zero; callers test the norm against 1e-8 first. For (0, 0, 90) theta is pi/2 and the
    // result is (0.7071, 0, 0, 0.7071), since the parameters use the half angle.
    const double theta = v.norm() * PI / 180.0;
    const Vec3 n = v / v.norm();
    Vec4 e;
    e << std::cos(theta / 2.0), n * std::sin(theta / 2.0);
    return e;
}

// One data line: its keyword and the text of its values.
class data_line {
public:
    // The members are views, so the text behind them must outlive this object. A blank or a comma
    // ends the keyword; a text that begins with one gives an empty word, which find_keyword
    // reports as UNKNOWN.
    data_line(const plugins::data_lines& lines, int k) : k_(k), text_(lines.line(k)) {
        const std::size_t end = text_.find_first_of(" ,");
        word_ = text_.substr(0, end);
        // A keyword standing alone has no separator, and substr would throw for npos, so that case
        // gets an empty rest. The value read then reports what is missing.
        rest_ = end == std::string_view::npos ? std::string_view() : text_.substr(end);
    }
    keyword id() const { return find_keyword(word_); }

    // One read of the values after the keyword; a value that is missing or not of its kind
    // stops the init.
    template <class... T>
    void read(T&... values) const {
        const plugins::line_read r = plugins::read_line_values(rest_, values...);
        if (!r.ok()) fail(plugins::read_failure(r));
    }
    // An index pair (i, j) and a value; the indices must lie in 1..n.
    void read_entry(int n, int& i, int& j, double& v) const {
        // Indices are returned as given, counted from 1; the callers subtract 1 before they
        // address a matrix.
        read(i, j, v);
        if (i < 1 || i > n || j < 1 || j > n)
            fail("the indices " + std::to_string(i) + " " + std::to_string(j) + " must lie in 1.." + std::to_string(n));
    }
    [[noreturn]] void fail(const std::string& what) const {
        const std::size_t end = text_.find_last_not_of(' ');
        const std::string_view shown = end == std::string_view::npos ? std::string_view() : text_.substr(0, end + 1);
        plugins::fail("*** ERROR *** pelagor: data line " + std::to_string(k_) + " ('" + std::string(shown) +
                      "'): " + what);
    }

private:
    int k_;
    std::string_view text_, word_, rest_;
};

// Reads the lines up to END (or the last one) into the body and the store.
void read_data_lines(const plugins::data_lines& lines, pelagor_body_type& b, input_store& in) {
    for (int k = 1; k <= lines.count(); ++k) {
        const data_line line(lines, k);
        int i = 0, j = 0;
        double v = 0.0;
        switch (line.id()) {
            case keyword::MASS: line.read(b.MASS); break;
            case keyword::COG: line.read(in.COG(0), in.COG(1), in.COG(2)); break;
            case keyword::BUOY: line.read(b.BUOY); break;
            // Two values are read, so the third component keeps its zero from input_store.
            case keyword::COB: line.read(in.COB(0), in.COB(1)); break;
            case keyword::RIJ_COG:
                line.read_entry(3, i, j, v);
                // Just the named entry is set, not its mirror (j, i); a symmetric matrix needs a
                // line for both. The same holds for the 6 by 6 matrices below.
                b.RIJ(i - 1, j - 1) = v;
                break;
            case keyword::DAMP:
            case keyword::STIF:
            case keyword::QUAD_DRAG: {
                Mat6& target = line.id() == keyword::DAMP ? b.C : line.id() == keyword::STIF ? b.K : b.QC;
                line.read_entry(6, i, j, v);
                target(i - 1, j - 1) = v;
                break;
            }
            case keyword::INI_POS: line.read(b.INI_POS(0), b.INI_POS(1), b.INI_POS(2)); break;
            case keyword::INIT_ROT:
                line.read(in.INIT_ROT(0), in.INIT_ROT(1), in.INIT_ROT(2));
                if (in.INIT_ROT.norm() > 1e-8) in.EULER = core::SUMROT(in.EULER, rotation_parameters(in.INIT_ROT));
                break;
            case keyword::WAMIT_FILE: line.read(b.WAMIT_FILE); break;
            case keyword::GRAVITY: line.read(b.GRAVITY); break;
            case keyword::DENSITY: line.read(b.DENSITY); break;
            case keyword::TIME_STEP: line.read(in.TIME_STEP); break;
            case keyword::IRF_TIME_SPAN:
                line.read(b.IRF_TIME_SPAN);
                // The span is later used with both signs as the ends of the diffraction kernel,
                // and a negative one would swap them.
                if (b.IRF_TIME_SPAN < 0.0) line.fail("the span must not be negative");
                break;
            case keyword::WAVE_DIR:
                line.read(v);
                // Stored in radians: 90 becomes 1.5708.
                b.WAVE_DIR = v / 180.0 * PI;
                break;
            case keyword::DUMP_FILE_PREFIX: line.read(b.DUMP_FILE_PREFIX); break;
            case keyword::END: return;
            case keyword::UNKNOWN: break;
        }
    }
}

// The step of the orientation and of the memory histories: TIME_STEP, which must be the
// simulation's step when that is known, or else the simulation's step.
double time_step(double given) {
    // Stays 0 if the call leaves it alone, which the tests below treat as a step not known yet.
    double host = 0.0;
    plugins::ARDVANE2ENVIRONMENT_GET_TIMESTEP(&host);
    // Written as a negation so that NaN is caught along with zero, negative and missing values.
    if (!(given > 0.0)) {
        if (host > 0.0) return host;
        plugins::fail("*** ERROR *** pelagor: TIME_STEP is missing or not positive, and the simulation's time "
                      "step is not known yet");
    }
    // The tolerance is relative: for a simulation step of 0.02 a difference of up to 2e-11 passes,
    // while 0.025 is refused. With no known step the given one is taken without comparison.
    if (host > 0.0 && std::abs(given - host) > 1e-9 * host)
        plugins::fail("*** ERROR *** pelagor: TIME_STEP " + std::to_string(given) +
                      " differs from the simulation's time step " + std::to_string(host));
    return given;
}

}  // namespace

// Created on the first call and shared by all users of the library.
PelagorState& pelagor_state() {
    static PelagorState s;
    return s;
}

// Destroys the stored bodies, so references and pointers to them from earlier inits must not be
// used afterwards.
void reset_pelagor_state() { pelagor_state() = PelagorState{}; }

bool is_wave_body(const void* record) {
    // Compares addresses and never reads through the pointer, so a record of any other type, or
    // null, simply gives false.
    for (const pelagor_body_type& b : pelagor_state().bodies)
        if (&b == record) return true;
    return false;
}

pelagor_body_type& PELAGOR_INIT(const char* data, std::int32_t len, std::int32_t& nr, std::int32_t& nq,
                                std::int32_t& nout, std::int32_t& nvis, std::int32_t& nvis_header) {
    PelagorState& s = pelagor_state();
    // Appending to a deque leaves references to the existing elements valid, which lets earlier
    // callers keep theirs.
    pelagor_body_type& b = s.bodies.emplace_back();
    try {
        input_store in;
        read_data_lines(plugins::data_lines(data, len, "pelagor"), b, in);
        if (b.WAMIT_FILE.empty()) plugins::fail("*** ERROR *** pelagor: the data lines name no WAMIT_FILE");
        const double dt = time_step(in.TIME_STEP);

        b.COG = in.COG;
        b.COB = in.COB;
        b.SCOG = core::ASYM(b.COG);
        // Radii enter squared: MASS 1000 and a radius of 2 give 4000. The term subtracted after
        // the loop moves the inertia to the body origin; the square of the skew matrix SCOG is COG
        // COG^T - |COG|^2 I, hence the minus sign. COG (0, 0, -2) adds 4000 to the first two
        // rotational diagonal entries and nothing to the third.
        for (int i = 0; i < 3; ++i) {
            b.M(i, i) = b.MASS;
            for (int j = 0; j < 3; ++j) b.M(3 + i, 3 + j) = b.MASS * b.RIJ(i, j) * b.RIJ(i, j);
        }
        // Parallel-axis term MASS (|COG|^2 I - COG COG^T).
        b.M.bottomRightCorner<3, 3>() -= b.MASS * (b.SCOG * b.SCOG);
        // With COB (2, 0, 0) and BUOY 500 the moment is (0, -1000, 0).
        b.MBUOY = core::CROSSPROD(b.COB, Vec3(0.0, 0.0, b.BUOY));
        // The last INIT_ROT line's rotation alone, when it is not zero.
        if (in.INIT_ROT.norm() > 1e-8) in.EULER = rotation_parameters(in.INIT_ROT);

        b.NEWMARK.n = 4;
        b.NEWMARK.deltat = dt;
        plugins::NEWMARK_INITIALISE(b.NEWMARK);
        // Filled after the initialise call, so the starting orientation stands whatever that call
        // writes. Prediction and state begin equal.
        for (int i = 0; i < 4; ++i) b.NEWMARK.X[static_cast<std::size_t>(i)] = b.NEWMARK.PREDX[static_cast<std::size_t>(i)] = in.EULER(i);

        std::array<int, NMODE * NMODE> khyd_lines{};
        b.KHYD = WAMIT_READ_HYDROSTATICS(b.WAMIT_FILE + ".hst", &khyd_lines) * b.DENSITY * b.GRAVITY;
        // A finite file value can still overflow in the product: 1e305 times 1025 and 9.82 is
        // about 1e309, beyond the range of a double. The index e follows the matrix's storage
        // order, and khyd_lines is looked up by the same index to name the line at fault.
        for (int e = 0; e < NMODE * NMODE; ++e)
            if (!std::isfinite(b.KHYD(e)))
                plugins::fail("*** ERROR *** pelagor: " +
                              wamit_place(b.WAMIT_FILE + ".hst", khyd_lines[static_cast<std::size_t>(e)]) +
                              ": the restoring coefficient is too large: times density and gravity it is not a finite "
                              "number");

        diffraction_type& d = b.DIFFRACTION;
        d.FILE_BASE = b.WAMIT_FILE;
        // This kernel covers both sides of time zero: a span of 20 gives -20 to 20. The radiation
        // record below takes the span as a single length.
        d.TSPAN_NEG = -b.IRF_TIME_SPAN;
        d.TSPAN_POS = b.IRF_TIME_SPAN;
        d.DT = dt;
        d.RHO = b.DENSITY;
        d.GRAV = b.GRAVITY;
        d.DUMP_PREFIX = b.DUMP_FILE_PREFIX;
        WAMITDIFFRACTION_INITIALISE(d);

        radiation_type& r = b.RADIATION;
        r.FILE_BASE = b.WAMIT_FILE;
        r.KIND = 2;
        r.SPAN = b.IRF_TIME_SPAN;
        r.DT = dt;
        r.RHO = b.DENSITY;
        r.DUMP_PREFIX = b.DUMP_FILE_PREFIX;
        WAMITRADIATION_INITIALISE(r);
    } catch (...) {
        // The new body is still the last element here, so pop_back removes exactly that one and
        // leaves earlier bodies untouched.
        s.bodies.pop_back();  // a refused body is no wave body
        throw;
    }
    // The sizes are written after everything has succeeded, so a refused init leaves the caller's
    // variables as they were.
    nr = b.nR;
    nq = b.nQ;
    nout = b.n_out;
    nvis = b.n_vis;
    nvis_header = b.n_vis_header;
    return b;
}

}  // namespace ardvane::pelagor
