/*
 * Writes the plain-text reports of a built structure: beam elements, initial body state, inertia,
 * body eigenmodes and constraints. The public writers each get a report_file from open_report,
 * return at once if it is empty, and otherwise build rows from the fixed-width field helpers and
 * pass them to report_file::line. The file is closed when that object goes out of scope, so no
 * writer has a closing step. The structure is only read, and no writer uses a result of another,
 * but the frames, elements and matrices of the bodies must be filled in before a call.
 */
#include "topology/structure_reports.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <deque>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "beam/section.hpp"
#include "body/body.hpp"
#include "constraint/constraint.hpp"
#include "constraint/structure.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "numlib/eigen_solvers.hpp"
#include "numlib/linear_solvers.hpp"
#include "numlib/numlib_state.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/fortran_format.hpp"

namespace ardvane::topology {

namespace {

using body::body_type;
using platform::format_A;
using platform::format_E;
using platform::format_I;

// Only blanks are cut, so tabs stay. A text that is empty or all blanks gives an empty string.
std::string rtrim(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

// ---- Fields ------------------------------------------------------------------------------
// Ew.d in scientific form (1PEw.d): d.ddddE+xx.
std::string E(double v, int w, int d) { return format_E(v, w, d, 0, 1); }
// 1X, E12.5: the real field of most report tables.
std::string xe(double v) { return " " + E(v, 12, 5); }
// Nw.4: the fraction form 0.ddddE+xx of the inertia report (plain Ew.4).
std::string N(double v, int w) { return format_E(v, w, 4); }
// A text left-aligned in w characters (a blank-padded name handed to an Aw field).
std::string left(std::string_view s, int w) {
    std::string t(s.substr(0, static_cast<std::size_t>(w)));
    t.resize(static_cast<std::size_t>(w), ' ');
    return t;
}
// The text followed by blanks up to n characters.
std::string padded(std::string_view s, std::size_t n) {
    // Unlike left, this never cuts: a text longer than n is kept whole and pushes the following
    // fields to the right.
    std::string t(s);
    if (t.size() < n) t.resize(n, ' ');
    return t;
}

const std::string& underscores() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::string line(168, '_');
    return line;
}

// ---- The report frame ----------------------------------------------------------------------
// Closes a report; one that could not be written whole is reported by name.
struct file_closer {
    // An own copy of the name, because the closer runs long after the string local to open_report
    // is gone.
    std::string name;
    void operator()(std::FILE* f) const {
        if (!platform::close_file(f)) core::file_write_failed(name);
    }
};

// Sole owner of the open file: it can be moved, as open_report does on return, but not copied. The
// destructor closes the file on every way out of a writer; for an empty report the closer is not
// called, since unique_ptr skips its deleter on null.
class report_file {
public:
    report_file(std::FILE* f, const std::string& name) : f_(f, file_closer{name}) {}
    // Must be tested before the first line call, which uses the file pointer without a check of
    // its own.
    explicit operator bool() const { return f_ != nullptr; }
    // One line; a line ends after its last written field (no trailing blanks).
    void line(std::string_view text) {
        const std::string t = rtrim(text);
        std::fwrite(t.data(), 1, t.size(), f_.get());
        std::fputc('\n', f_.get());
    }
    void underline() { line(underscores()); }

private:
    std::unique_ptr<std::FILE, file_closer> f_;
};

// Creates the folders of the file name, opens the file from its start and writes the header
// with the report's title lines. A file that cannot be opened is reported; the result is then
// empty and nothing is written.
report_file open_report(const std::string& name, std::initializer_list<std::string_view> titles) {
    int unit = 0;
    platform::GETFREEUNIT(unit);
    // Read once, so that the time and date lines describe the same instant even around midnight.
    const platform::date_time t = platform::now();
    // The name may come blank-padded; the trimmed form serves the folders, the opening and the
    // messages alike.
    const std::string file = rtrim(name);
    platform::CREATE_DIRS(file);
    report_file out(platform::open_file(file, "w"), file);
    if (!out) {
        core::msg("*** ERROR *** Error opening out file ", file);
        return out;
    }
    out.line("Version ID : " + rtrim(core::global_vars().VERSION_ID));
    out.underline();
    for (std::string_view title : titles) out.line(title);
    out.underline();
    out.line("Time : " + platform::time_text(t));
    out.line("Date : " + platform::date_text(t));
    out.underline();
    return out;
}

// "<title> :" + body number as I2 + " with the name :" + name.
std::string body_heading(std::string_view title, int number, std::string_view name) {
    // The number has two places: 7 gives ": 7", while 100 or more gives asterisks.
    return std::string(title) + " :" + format_I(number, 2) + " with the name :" + rtrim(name);
}

// ---- Beam-element report ----------------------------------------------------------------------

// Header and unit rows: "nr_l" and "ID" as A5, then the labels as A13.
std::string label_row(std::string_view a, std::string_view b, std::initializer_list<std::string_view> labels) {
    // Two A5 labels take the 10 characters of element_ids (1+4+1+4), and each A13 label the 13 of
    // one xe field (1+12). A change to one of these widths needs the same change in the other, or
    // headings and values drift apart.
    std::string row = format_A(a, 5) + format_A(b, 5);
    for (std::string_view l : labels) row += format_A(l, 13);
    return row;
}

// Header row of an orientation table: each axis label over the middle of its three columns.
std::string axes_header() {
    std::string row = format_A("nr_l", 5) + format_A("ID", 5);
    // Each axis takes 39 characters, the width of three xe fields, so the next label starts over
    // its own columns.
    for (std::string_view l : {"Local x-vec", "Local y-vec", "Local z-vec"})
        row += std::string(13, ' ') + format_A(l, 13) + std::string(13, ' ');
    return row;
}

// Element index in the body and element number, each as 1X, I4.
std::string element_ids(int i, int number) { return " " + format_I(i, 4) + " " + format_I(number, 4); }

// Runs through the rows inside each column, so the nine fields are the full x vector, then y, then
// z, as axes_header labels them. Swapping the loops would print the transposed matrix under the
// same headings.
std::string matrix_columns(const Mat3& m) {
    std::string s;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) s += xe(m(i, j));
    return s;
}

// Writes four tables for one body, each with one row per element: position and chord, axes in the
// body frame, axes in the global frame, and section data. Element indices are printed from 1 while
// ELEM is indexed from 0, hence the i - 1 in every loop.
void write_beam_block(report_file& out, const body_type& b, int number) {
    out.line(body_heading("Beam data for body number", number, b.NAME));
    out.line("Element positions in body coordinates:");
    out.line(label_row("nr_l", "ID", {"L", "r1_x", "r1_y", "r1_z", "r12_x", "r12_y", "r12_z"}));
    out.line(label_row("-", "-", {"m", "m", "m", "m", "m", "m", "m"}));
    for (int i = 1; i <= b.NELEM; ++i) {
        const beam::beam_element_type& e = b.ELEM[static_cast<std::size_t>(i - 1)];
        std::string row = element_ids(i, e.NUMBER) + xe(e.LENGTH);
        for (int k = 0; k < 3; ++k) row += xe(e.POS1(k));
        for (int k = 0; k < 3; ++k) row += xe(e.CHORD(k));
        out.line(row);
    }
    out.line("Element orientation in body coordinates");
    out.line(axes_header());
    out.line(label_row("-", "-", {"x_B", "y_B", "z_B", "x_B", "y_B", "z_B", "x_B", "y_B", "z_B"}));
    for (int i = 1; i <= b.NELEM; ++i) {
        const beam::beam_element_type& e = b.ELEM[static_cast<std::size_t>(i - 1)];
        out.line(element_ids(i, e.NUMBER) + matrix_columns(e.AXES));
    }
    out.line("Element orientation in global coordinates");
    out.line(axes_header());
    out.line(label_row("-", "-", {"x_G", "y_G", "z_G", "x_G", "y_G", "z_G", "x_G", "y_G", "z_G"}));
    for (int i = 1; i <= b.NELEM; ++i) {
        const beam::beam_element_type& e = b.ELEM[static_cast<std::size_t>(i - 1)];
        // AMAT turns body axes into global ones, so the product holds the element's axis vectors
        // in global coordinates, still one per column.
        out.line(element_ids(i, e.NUMBER) + matrix_columns(b.AMAT * e.AXES));
    }
    out.line(label_row("nr_l", "ID", {"M", "x_cg", "y_cg", "ri_x", "ri_y", "XSC", "YSC", "EMOD", "GMOD", "IX",
                                      "IY", "IZ", "KX", "KY", "AREA", "STRC_P"}));
    out.line(label_row("-", "-", {"kg/m", "m", "m", "m", "m", "m", "m", "N/m^2", "N/m^2", "m^4", "m^4", "m^4",
                                  "-", "-", "m^2", "deg"}));
    namespace sec = beam::sec;
    // The order must match the label and unit rows above. These are the first 15 of the 16 labels;
    // the last, STRC_P, is written separately because it needs a conversion.
    static constexpr int columns[] = {sec::M,  sec::X_CG, sec::Y_CG, sec::RI_X, sec::RI_Y, sec::XSC,
                                      sec::YSC, sec::EMOD, sec::GMOD, sec::IX,   sec::IY,   sec::IZ,
                                      sec::KX, sec::KY,   sec::AREA};
    const double rad2deg = core::global_vars().RAD2DEG;
    for (int i = 1; i <= b.NELEM; ++i) {
        const beam::beam_element_type& e = b.ELEM[static_cast<std::size_t>(i - 1)];
        std::string row = element_ids(i, e.NUMBER);
        for (int c : columns) row += xe(e.SECTION[static_cast<std::size_t>(c)]);
        // The angle is stored in radians, while the unit row announces degrees.
        row += xe(e.SECTION[sec::STRC_P] * rad2deg);
        out.line(row);
    }
    out.underline();
}

// ---- Centre of gravity from a rigid-body mass matrix ---------------------------------------------
// The translation-rotation block of a rigid mass about P is -m skew(c - P): c - P from it.
Vec3 cog_offset(const Mat6& M) { return Vec3(M(1, 5), -M(0, 5), M(0, 4)) / M(0, 0); }

// Centre of gravity in body axes, relative to the frame origin.
Vec3 cog_body_axes(const body_type& b) {
    // Multiplying by the transposed AMAT brings the rows of the translation-rotation block into
    // body axes. The result has the form -m skew(c), read as in cog_offset: with m = 2 and c = (3,
    // 0, 0), T(1, 2) is 6 and the x offset is 6 / 2 = 3. The mass is the divisor, so it must not
    // be zero.
    const Mat3 T = b.AMAT.transpose() * b.MRR.block<3, 3>(0, 3);
    return Vec3(T(1, 2), -T(0, 2), T(0, 1)) / b.MRR(0, 0);
}

}  // namespace

void WRITE_BODY_BEAM_DATA(const core::structure_type& structure, const std::string& file) {
    const std::deque<body_type>& bodies = structure.BODY;
    report_file out = open_report(file, {"Beam element data in used bodies"});
    if (!out) return;
    out.underline();
    int number = 0;
    for (const body_type& b : bodies) write_beam_block(out, b, ++number);
}

void WRITE_BODY_INITIAL_DATA(const core::structure_type& structure, const std::string& file) {
    const std::deque<body_type>& bodies = structure.BODY;
    report_file out = open_report(file, {"Body initial positions and orientations in global coordinates"});
    if (!out) return;
    int number = 0;
    for (const body_type& b : bodies) {
        out.underline();
        out.line(body_heading("Body data for body number", ++number, b.NAME));
        const Vec3 r = b.R();
        const Vec3 v = b.RDOT();
        const Vec3 w = b.TDOT();
        // The longest label, that of the rotation velocity, has 38 characters; the others are
        // padded to it so that the values line up.
        out.line(padded("Body initial position:", 38) + xe(r(0)) + xe(r(1)) + xe(r(2)));
        out.line(padded("Body initial velocity:", 38) + xe(v(0)) + xe(v(1)) + xe(v(2)));
        out.line("Body initial rotation velocity vector:" + xe(w(0)) + xe(w(1)) + xe(w(2)));
        out.line(padded("Body mass     [kg]   :", 38) + xe(b.MRR(0, 0)));
        std::string heading = "Body inertia  [kg m^2]:" + std::string(17, ' ') + "Ixx";
        for (std::string_view l : {"Iyy", "Izz", "Ixy", "Ixz", "Iyz"}) heading += format_A(l, 13);
        out.line(heading);
        // The matrix holds the products of inertia with a minus sign, so the off-diagonal entries
        // are negated: an entry (3,4) of -5 is printed as Ixy = 5.
        out.line(std::string(38, ' ') + xe(b.MRR(3, 3)) + xe(b.MRR(4, 4)) + xe(b.MRR(5, 5)) + xe(-b.MRR(3, 4)) +
                 xe(-b.MRR(3, 5)) + xe(-b.MRR(4, 5)));
        Mat6 M;
        // The reference point is the body's own frame origin, so cg below is an offset from that
        // origin along global axes, not a global position. WRITE_STRUCTURE_INERTIA passes zero
        // instead and gets positions.
        body::BODY_RIGID_GLOBAL_MASS(b, r, M);
        const Vec3 cg = cog_offset(M);
        const Vec3 cb = cog_body_axes(b);
        out.line("Body Center of gravity (Gl) [m]:        COG_x        COG_y        COG_z");
        out.line(std::string(38, ' ') + xe(cg(0)) + xe(cg(1)) + xe(cg(2)));
        out.line("Body Center of gravity (Body) [m]:      COG_x        COG_y        COG_z");
        out.line(std::string(38, ' ') + xe(cb(0)) + xe(cb(1)) + xe(cb(2)));
        out.line("Body coo orientation (the A-matrix):");
        out.line(format_A("xvec", 13) + format_A("yvec", 13) + format_A("zvec", 13));
        // Written row by row, so each body axis reads downwards under its heading, in global
        // components.
        for (int i = 0; i < 3; ++i) out.line(xe(b.AMAT(i, 0)) + xe(b.AMAT(i, 1)) + xe(b.AMAT(i, 2)));
    }
    out.underline();
    out.line("NODE POSITIONS OF BODY NODES IN GLOBAL COORDINATES:");
    out.line(format_A("Body name", 20) + format_A("node", 8) + format_A("X", 15) + format_A("Y", 15) +
             format_A("Z", 15));
    out.underline();
    for (const body_type& b : bodies) {
        const std::string name = left(b.NAME, 20);
        auto node_line = [&](int node, const Vec3& p) {
            out.line(name + format_I(node, 8) + E(p(0), 15, 6) + E(p(1), 15, 6) + E(p(2), 15, 6));
        };
        const Vec3 r = b.R();
        // Node 1 is placed at the frame origin; the loop then adds the end node of each element,
        // giving NELEM + 1 nodes.
        node_line(1, r);
        for (int k = 1; k <= b.NELEM; ++k) {
            const beam::beam_element_type& e = b.ELEM[static_cast<std::size_t>(k - 1)];
            // Start point plus chord is the element's end in body axes, then rotated and shifted
            // to global. With AMAT the identity, r = (0, 0, 10), POS1 = (0, 0, 2) and CHORD = (0,
            // 0, 3), element 1 puts node 2 at z = 15.
            node_line(k + 1, r + b.AMAT * (e.POS1 + e.CHORD));
        }
    }
}

// Goes over the bodies twice, because the centre of gravity of the whole structure is known only
// after the first sum, and the second matrix is taken about that point.
void WRITE_STRUCTURE_INERTIA(const core::structure_type& structure, const std::string& file) {
    const std::deque<body_type>& bodies = structure.BODY;
    report_file out = open_report(file, {"Structure inertia"});
    if (!out) return;
    std::string heading = "Body name       ";
    for (std::string_view l : {"mass", "cog_global_x", "cog_global_y", "cog_global_z", "cog_local_x", "cog_local_y",
                               "cog_local_z"})
        heading += format_A(l, 14);
    out.line(heading);
    out.underline();

    Mat6 MT = Mat6::Zero();
    Mat6 M;
    for (const body_type& b : bodies) {
        body::BODY_RIGID_GLOBAL_MASS(b, Vec3::Zero(), M);
        const Vec3 cg = cog_offset(M);
        const Vec3 cb = cog_body_axes(b);
        out.line(left(b.NAME, 15) + " " + N(M(0, 0), 14) + N(cg(0), 14) + N(cg(1), 14) + N(cg(2), 14) +
                 N(cb(0), 14) + N(cb(1), 14) + N(cb(2), 14));
        // Mass matrices may be added only when they share one reference point and one set of axes;
        // here that is the global origin for every body.
        MT += M;
    }
    auto write_matrix = [&](const Mat6& m) {
        for (int r = 0; r < 6; ++r) {
            std::string row = "| ";
            for (int c = 0; c < 6; ++c) row += N(m(r, c), 12);
            out.line(row + " |");
        }
    };
    auto write_cog = [&](const Vec3& c) { out.line("COG: ( " + N(c(0), 12) + N(c(1), 12) + N(c(2), 12) + " )"); };

    const Vec3 cog = cog_offset(MT);
    out.underline();
    out.line("MASS MATRIX REFERRED TO GLOBAL ORIGIN");
    write_matrix(MT);
    write_cog(cog);

    // The sum about the origin must be cleared first, or it would be mixed into the one about the
    // centre of gravity.
    MT.setZero();
    for (const body_type& b : bodies) {
        body::BODY_RIGID_GLOBAL_MASS(b, cog, M);
        MT += M;
    }
    out.underline();
    out.line("MASS MATRIX REFERRED TO COG");
    write_matrix(MT);
    // This offset is measured from the centre of gravity itself, so it should come out as zero up
    // to rounding, which makes the line a check on the two passes.
    write_cog(cog_offset(MT));

    out.underline();
    out.line("Hydro added mass (lateral) - if defined");
    for (const body_type& b : bodies)
        if (b.MHYDC) out.line(left(b.NAME, 15) + " " + N((*b.MHYDC)(0, 0), 12));
}

// ---- Body eigenanalysis ----------------------------------------------------------------------------

namespace {

// Modes of one body clamped at its first node: the state z = (qdot, q) of its n elastic
// coordinates obeys A z' + BB z = 0 with A = [[M, C], [0, I]] and BB = [[0, K], [-I, 0]].
// The eigenvalues mu of BB^-1 A (columns scaled by 1/M(i,i) and 1/K(i,i) for conditioning)
// give s = 1/mu = -lambda, lambda the roots of det(lambda^2 M + lambda C + K) = 0.
struct body_modes {
    // Number of elastic coordinates, which is also the number of modes reported; the vectors below
    // are sized by 2n.
    int n = 0;
    std::string failure;                    // why no modes were found; empty on success
    std::vector<std::complex<double>> s;    // 2n values -lambda, by increasing modulus
    std::vector<std::complex<double>> vec;  // 2n x 2n eigenvectors of the unscaled form, by columns
};

// Builds the scaled first-order system, inverts BB, solves for the eigenvalues of BB^-1 A and
// converts the results back. Each failing step sets failure and returns early, and vec may already
// be filled by then, so callers must look at failure before using s or vec.
body_modes solve_body_modes(const body_type& b) {
    body_modes r;
    const int n = b.NQ;
    r.n = n;
    // A body without elastic coordinates is no failure: s and vec stay empty and the callers'
    // loops over 1..n do not run.
    if (n < 1) return r;
    const int n2 = 2 * n;
    VecX scale(n2);
    for (int i = 0; i < n; ++i) {
        scale(i) = 1.0 / b.MQQ(i, i);
        scale(n + i) = 1.0 / b.KQQ(i, i);
    }
    // A zero diagonal entry turns into an infinite scale factor, which is caught here before it
    // can spread through the matrices.
    if (!scale.allFinite()) {
        r.failure = "zero diagonal entry in the mass or stiffness matrix";
        return r;
    }
    MatX A = MatX::Zero(n2, n2);
    MatX BB = MatX::Zero(n2, n2);
    A.topLeftCorner(n, n) = b.MQQ;
    A.topRightCorner(n, n) = b.CQQ;
    A.bottomRightCorner(n, n).setIdentity();
    BB.topRightCorner(n, n) = b.KQQ;
    BB.bottomLeftCorner(n, n) = -MatX::Identity(n, n);
    // With S the diagonal scaling, (BB S)^-1 (A S) = S^-1 (BB^-1 A) S. This is a similarity, so
    // the eigenvalues are unchanged and only the eigenvectors have to be converted back. Both
    // matrices must get the same scaling for this to hold.
    A = A * scale.asDiagonal();
    BB = BB * scale.asDiagonal();

    MatX BBINV(n2, n2);
    numlib::NUMLIB_INVERT(n2, BB.data(), n2, BBINV.data(), n2);
    // Apart from K, the only non-zero block of BB is -I, so a failed inversion points to the
    // stiffness matrix. The status belongs to the last library call and is read before the next
    // one.
    if (numlib::numlib_status() != 0 || !BBINV.allFinite()) {
        r.failure = "singular stiffness matrix";
        return r;
    }
    const MatX Q = BBINV * A;
    std::vector<std::complex<double>> mu(static_cast<std::size_t>(n2));
    r.vec.assign(static_cast<std::size_t>(n2) * static_cast<std::size_t>(n2), {});
    numlib::NUMLIB_EIGEN_GENERAL(n2, Q.data(), n2, mu.data(), r.vec.data(), n2);
    if (numlib::numlib_status() != 0) {
        r.failure = "eigenvalue solution failed";
        return r;
    }
    r.s.resize(mu.size());
    // A zero mu, as a singular mass matrix gives, has no finite reciprocal; the finiteness test
    // below turns that into a failure.
    for (std::size_t j = 0; j < mu.size(); ++j) r.s[j] = 1.0 / mu[j];
    // Undoes the column scaling: an eigenvector y of the scaled form belongs to S y in the
    // original one, so row i of every column is multiplied by scale(i).
    for (int j = 0; j < n2; ++j)
        for (int i = 0; i < n2; ++i)
            r.vec[static_cast<std::size_t>(j) * static_cast<std::size_t>(n2) + static_cast<std::size_t>(i)] *= scale(i);
    bool finite = true;
    for (const auto& v : r.s) finite = finite && std::isfinite(v.real()) && std::isfinite(v.imag());
    for (const auto& v : r.vec) finite = finite && std::isfinite(v.real()) && std::isfinite(v.imag());
    if (!finite) r.failure = "non-finite eigenvalues or eigenvectors";
    return r;
}

const char* const results_line = "Results:         fd [Hz]       fn [Hz]       log.decr [%]";

// Used in the first pass of the eigenanalysis only; the second pass repeats the line in the file
// but not the message, so each failure is announced once.
void report_failure(report_file& out, const body_type& b, const body_modes& m) {
    out.line("*** Eigenanalysis failed: " + m.failure);
    core::msg("*** ERROR *** Eigenanalysis of body ", b.NAME, " failed: ", m.failure);
}

}  // namespace

// Solves every body in a first pass that writes the frequency table, and keeps the results for a
// second pass that writes the mode shapes, so no eigenproblem is solved twice.
void WRITE_BODY_EIGENANALYSIS_DATA(const core::structure_type& structure, const std::string& file) {
    const std::deque<body_type>& bodies = structure.BODY;
    static constexpr std::string_view clamped = "In the analysis is assumed that the body is rigidly connected at the first node";
    static constexpr std::string_view free_end = "and completely free in the last node";
    report_file out = open_report(file, {"Body eigenanalysis output", clamped, free_end});
    if (!out) return;
    out.line(results_line);
    const double two_pi = 2.0 * core::global_vars().PI;

    std::vector<body_modes> modes;
    modes.reserve(bodies.size());
    int number = 0;
    for (const body_type& b : bodies) {
        core::msg("Eigenanalysis performed on body : ", b.NAME);
        out.underline();
        out.line(body_heading("Body data for body number", ++number, b.NAME));
        // Stored for every body, failed or not, before the continue below; the second pass finds a
        // body's result by its position and would otherwise pick that of another body.
        modes.push_back(solve_body_modes(b));
        const body_modes& m = modes.back();
        if (!m.failure.empty()) {
            report_failure(out, b, m);
            continue;
        }
        for (int mode = 1; mode <= m.n; ++mode) {
            // The 2n values are taken as pairs, and the second of each pair stands for the mode:
            // mode 1 reads index 1, mode 2 index 3, mode n the last index, 2n - 1. Which of two
            // conjugates is read does not matter for the table, since the frequencies are printed
            // as absolute values.
            const std::complex<double> s = m.s[static_cast<std::size_t>(2 * mode - 1)];
            const double fd = s.imag() / two_pi;
            const double fn = std::abs(s) / two_pi;
            // As s is -lambda, a decaying motion has a positive real part and a positive value
            // here. The real part is the damping ratio times |s|, so the result is 2 pi times that
            // ratio in percent: a ratio of 0.01 gives about 6.28.
            const double logd = 100.0 * s.real() / fn;
            out.line("Mode nr:" + format_I(mode, 3) + ":  " + E(std::abs(fd), 12, 5) + "   " + E(std::abs(fn), 12, 5) +
                     "   " + E(logd, 12, 5));
        }
    }

    out.underline();
    out.line("Body eigenanalysis output - Eigenvectors");
    out.line(clamped);
    out.line(free_end);
    out.underline();
    out.underline();
    number = 0;
    for (const body_type& b : bodies) {
        // Here number is still the zero-based index of the body; it is raised only when the
        // heading is written.
        const body_modes& m = modes[static_cast<std::size_t>(number)];
        core::msg("Eigenanalysis performed on body : ", b.NAME);
        out.underline();
        out.line(body_heading("Body data for body number", ++number, b.NAME));
        out.line(results_line);
        if (!m.failure.empty()) {
            out.line("*** Eigenanalysis failed: " + m.failure);
            continue;
        }
        const std::size_t n2 = 2 * static_cast<std::size_t>(m.n);
        for (int mode = 1; mode <= m.n; ++mode) {
            out.line("Mode nr:" + format_I(mode, 3));
            out.line("Complex Eigenvector: (each line contains 6*(real part) followed by 6*(imag part) for each node)");
            // Start of the column that belongs to the eigenvalue read in the first pass; both must
            // use the same index. With n = 12 and mode 2 this is column 3, at offset 3 * 24 = 72.
            const std::complex<double>* col = m.vec.data() + static_cast<std::size_t>(2 * mode - 1) * n2;
            for (int k = 1; k <= m.n / 6; ++k) {
                // The state is (qdot, q), so the first n entries are velocities and are skipped;
                // each node then has six displacement coordinates. In the example with n = 12, the
                // two nodes start at offsets 84 and 90.
                const std::complex<double>* node = col + m.n + 6 * (k - 1);
                std::string row;
                for (int i = 0; i < 6; ++i) row += E(node[i].real(), 15, 5);
                for (int i = 0; i < 6; ++i) row += E(node[i].imag(), 15, 5);
                out.line(row);
            }
        }
    }
}

void WRITE_CONSTRAINT_INITIAL_DATA(const core::structure_type& structure, const std::string& file) {
    report_file out = open_report(file, {"Constraint initial conditions in global coordinates"});
    if (!out) return;
    int number = 0;
    for (const constraint::constraint_type& c : structure.CSTR) {
        out.underline();
        out.line("Constraint nr :" + format_I(++number, 3) + " with the type :" + format_I(c.type, 2));
        // Limits the count to the bodies actually held in B, so that the loop cannot read past its
        // end. Each entry within the count must point to a body.
        const int nbodies = std::min(c.nbodies, static_cast<int>(c.B.size()));
        for (int j = 0; j < nbodies; ++j) {
            const body_type& b = *c.B[static_cast<std::size_t>(j)];
            out.line("Body " + format_I(j + 1, 3) + " attached : " + rtrim(b.NAME));
            // Attachment points are kept for the first two bodies (in their axes; zero where
            // the type keeps none), so a further body shows its frame origin.
            const Vec3 point = j < 2 ? Vec3(c.vref.col(j)) : Vec3::Zero();
            const Vec3 p = b.R() + b.AMAT * point;
            out.line("Constraint initial position " + format_I(j + 1, 3) + " :  " + xe(p(0)) + xe(p(1)) + xe(p(2)));
        }
        if (!c.FIX.empty()) {
            out.line("Fix 1 values");
            std::string row;
            for (std::size_t k = 0; k < c.FIX.size(); ++k) {
                row += xe(c.FIX[k]);
                // Breaks the row after 50 values and also after the last one: 120 values give rows
                // of 50, 50 and 20. With exactly 50 both conditions meet at the same k, so no
                // empty row follows.
                if ((k + 1) % 50 == 0 || k + 1 == c.FIX.size()) {
                    out.line(row);
                    row.clear();
                }
            }
        }
        // No constraint type in use keeps r0 vectors: both are written as zeros.
        out.line("r0 values (Fix1 values in local coordinates)");
        for (int r = 0; r < 2; ++r) out.line(xe(0.0) + xe(0.0) + xe(0.0));
    }
}

}  // namespace ardvane::topology
