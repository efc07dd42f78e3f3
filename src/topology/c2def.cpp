/*
 * Reads the rows of a centre line, checks them, and answers position, twist and frame queries from
 * splines fitted through them. C2_DEF_INPUT fills the record and sets `complete` only at an
 * accepted `end` line. The first query runs AKIMA_INIT, which stores the fit in the same record
 * behind AKIMA_DONE, so later queries only evaluate it. Because the fit is made once, the rows
 * must be final before any query; rows changed afterwards do not reach the splines. Queries
 * therefore take the record by non-const reference.
 */
#include "topology/c2def.hpp"

#include <cmath>
#include <cstddef>

#include "core/messages.hpp"
#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/rotations.hpp"
#include "numlib/akima.hpp"
#include "topology/input_util.hpp"

namespace ardvane::topology {

namespace {

Vec3 point(const c2def_sec_type& r) { return Vec3(r.X, r.Y, r.Z); }

// Reads on to the `end` of the block after a refused line, so that the end line of the
// c2_def block never closes the main body.
void give_up(core::masterfile_type*& mf) {
    command_line_error(*mf);
    core::skip_block(mf, "c2_def");
}

}  // namespace

void C2_DEF_INPUT(core::masterfile_type*& mf, c2def_input_type& c2def) {
    std::string line;
    core::words_type w;
    int reset = 0;
    bool nsec_given = false;
    for (;;) {
        core::read_command(mf, line, w, reset, "c2_def");
        const std::string& cmd = w.word[1];
        if (cmd.empty()) continue;
        if (cmd == "nsec") {
            double v = 0.0;
            if (!read_numbers(w, 2, 1, &v)) return give_up(mf);
            // A new count restarts the table: earlier rows are dropped and `complete` falls back
            // to false until an `end` line is accepted.
            c2def.NSEC = round_int(v);
            // Rows are stored as the sec lines come, so that a mistyped huge count costs nothing.
            c2def.SEC.clear();
            c2def.complete = false;
            if (c2def.NSEC < 2) {
                core::message("*** ERROR *** Number of c2_def sections less than 2, line not defined!");
                return give_up(mf);
            }
            nsec_given = true;
        } else if (cmd == "sec") {
            double v[5] = {};
            if (!read_numbers(w, 2, 5, v)) return give_up(mf);
            // The count has to come first because it is the upper bound for the row numbers
            // checked below.
            if (!nsec_given) {
                core::message("*** ERROR ***  in topologi_c2_input command - nsec not specifyed before sec");
                core::skip_block(mf, "c2_def");
                return;
            }
            const int k = round_int(v[0]);
            if (k > c2def.NSEC) {
                core::msg("*** ERROR *** In c2_def, more sections defined than nsec=", c2def.NSEC);
                return give_up(mf);
            }
            if (k < 1) {
                core::msg("*** ERROR *** In c2_def, section number below 1: ", k);
                return give_up(mf);
            }
            // Rows up to k are stored: a huge row number under a huge nsec is a huge array.
            core::check_input_count(k, sizeof(c2def_sec_type), "c2_def section number");
            // Rows may come in any order. With nsec 4, a first `sec 3` line makes SEC three long,
            // and rows 1 and 2 stay undefined until their own lines arrive. The array only grows,
            // so a lower number keeps the later rows; a repeated number overwrites its row.
            if (static_cast<std::size_t>(k) > c2def.SEC.size()) c2def.SEC.resize(static_cast<std::size_t>(k));
            // The twist is given in degrees and kept in radians, as the queries and the frame rule
            // expect.
            c2def.SEC[k - 1] = c2def_sec_type{v[1], v[2], v[3], v[4] * core::global_vars().DEG2RAD, true};
        } else if (cmd == "end") {
            // Both tests are needed. With nsec 3, rows 1 and 2 alone fail on the size, while rows
            // 1 and 3 give the right size but leave row 2 undefined.
            bool all = nsec_given && c2def.SEC.size() == static_cast<std::size_t>(c2def.NSEC);
            for (const auto& r : c2def.SEC) all = all && r.DEFINED;
            if (!all) {
                core::message("*** ERROR *** Not all needed topologi_c2def_input commands present - error");
                // No skipping here: the `end` line has been read already, and skipping on would
                // run into the main body's own lines.
                return;
            }
            const double L = GET_MBDY_TOTAL_LENGTH(c2def);
            bool usable = true;
            if (L < 1e-7) {
                core::msg("*** ERROR *** In c2_def, length of structure less than ", 1e-7, " - error?");
                usable = false;
            } else {
                // The curve position must grow from row to row: two rows at one point leave
                // the splines without a parameter.
                for (int k = 1; k < c2def.NSEC; ++k) {
                    // Index k is the second row of the pair counted from 0, so the message's k and
                    // k + 1 are the row numbers of the input. The loop goes on after a hit to
                    // report each such pair.
                    if ((point(c2def.SEC[k]) - point(c2def.SEC[k - 1])).norm() == 0.0) {
                        core::msg("*** ERROR *** In c2_def, sections ", k, " and ", k + 1,
                                  " are at the same point - error");
                        usable = false;
                    }
                }
            }
            if (usable) {
                core::message("topologi_c2def_inputs read with succes");
                c2def.complete = true;
            } else {
                // The rows stay stored, but `complete` remains false, and that is what the
                // division tests.
                core::message("*** ERROR *** The centre line is not used");
            }
            return;
        } else {
            // An unknown command is reported and reading goes on, whereas a refused nsec or sec
            // line gives up the whole block.
            command_line_error(*mf);
        }
    }
}

double GET_MBDY_TOTAL_LENGTH(const c2def_input_type& c2def) {
    double L = 0.0;
    // Stops at the shorter of the declared count and the stored rows, so a partly read table can
    // be measured too.
    for (int k = 1; k < c2def.NSEC && k < static_cast<int>(c2def.SEC.size()); ++k)
        L += (point(c2def.SEC[k]) - point(c2def.SEC[k - 1])).norm();
    return L;
}

c2def_sec_type INTPOL_SEC(double x, double x1, double x2, const c2def_sec_type& sec1,
                          const c2def_sec_type& sec2) {
    c2def_sec_type r;
    r.X = core::INTPOL(x, x1, x2, sec1.X, sec2.X);
    r.Y = core::INTPOL(x, x1, x2, sec1.Y, sec2.Y);
    r.Z = core::INTPOL(x, x1, x2, sec1.Z, sec2.Z);
    r.TWIST = core::INTPOL(x, x1, x2, sec1.TWIST, sec2.TWIST);
    // An interpolated row did not come from a `sec` line.
    r.DEFINED = false;
    return r;
}

// The flag is set before the checks, so a line that cannot be fitted is not tried again;
// N_INTERVALS then keeps its initial 0, which splines_ready reads as no geometry.
void AKIMA_INIT(c2def_input_type& c2def) {
    c2def.AKIMA_DONE = true;
    const int n = c2def.NSEC;
    if (n < 2 || static_cast<int>(c2def.SEC.size()) < n) return;  // no line to fit (reported on input)
    // Curve positions of the rows: normalised chord length.
    std::vector<double> S(n, 0.0);
    for (int k = 1; k < n; ++k) S[k] = S[k - 1] + (point(c2def.SEC[k]) - point(c2def.SEC[k - 1])).norm();
    // Guards the division below; written as a negation so that a NaN length is turned away as
    // well.
    if (!(S[n - 1] > 0.0)) return;
    // Segments of length 1 and 3 give S = 0, 1, 4 and, after this, 0, 0.25, 1.
    for (double& s : S) s /= S[n - 1];
    // Spline points: the rows; two or three rows get points inserted on their segments, so
    // that a two-row line stays straight with a linear twist.
    std::vector<c2def_sec_type> pts;
    std::vector<double> spos;
    const auto& sec = c2def.SEC;
    if (n >= 4) {
        pts = sec;
        spos = S;
    } else if (n == 2) {
        pts = {sec[0], INTPOL_SEC(1.0 / 3.0, 0.0, 1.0, sec[0], sec[1]), INTPOL_SEC(2.0 / 3.0, 0.0, 1.0, sec[0], sec[1]),
               sec[1]};
        spos = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
    } else {
        // One point is added in the middle of each segment. With S = 0, 0.25, 1 the midpoints are
        // 0.125 and 0.625, giving five spline points and four intervals.
        const double m1 = (S[0] + S[1]) / 2, m2 = (S[1] + S[2]) / 2;
        pts = {sec[0], INTPOL_SEC(m1, S[0], S[1], sec[0], sec[1]), sec[1], INTPOL_SEC(m2, S[1], S[2], sec[1], sec[2]),
               sec[2]};
        spos = {0.0, m1, S[1], m2, 1.0};
    }
    const int m = static_cast<int>(pts.size());
    c2def.N_INTERVALS = m - 1;
    std::vector<double> f(m);
    // Fits one field of the points. The buffer f is refilled for each of the four fits, and breaks
    // and coefficients are sized first because the spline routine receives bare pointers.
    auto fit = [&](double c2def_sec_type::*field, std::vector<double>& brk, MatX& coef) {
        for (int i = 0; i < m; ++i) f[i] = pts[i].*field;
        brk.assign(m, 0.0);
        coef.setZero(4, m);
        numlib::NUMLIB_AKIMA_SPLINE(m, spos.data(), f.data(), brk.data(), coef.data());
    };
    fit(&c2def_sec_type::X, c2def.X_S_BREAK, c2def.X_S_COEF);
    fit(&c2def_sec_type::Y, c2def.Y_S_BREAK, c2def.Y_S_COEF);
    fit(&c2def_sec_type::Z, c2def.Z_S_BREAK, c2def.Z_S_COEF);
    fit(&c2def_sec_type::TWIST, c2def.TW_S_BREAK, c2def.TW_S_COEF);
}

namespace {

// A line without splines (fewer than two rows) has no geometry: every query gives zeros.
bool splines_ready(c2def_input_type& c2def) {
    if (!c2def.AKIMA_DONE) AKIMA_INIT(c2def);
    return c2def.N_INTERVALS > 0;
}

double value(double s, int nint, const std::vector<double>& brk, const MatX& coef) {
    return numlib::NUMLIB_SPLINE_VALUE(s, nint, brk.data(), coef.data());
}

// The leading 1 asks for the first derivative with respect to s.
double slope(double s, int nint, const std::vector<double>& brk, const MatX& coef) {
    return numlib::DCSDER(1, s, nint, brk.data(), coef.data());
}

}  // namespace

void GET_BODY_POS(c2def_input_type& c2def, double s, Vec3& pos) {
    pos.setZero();
    if (!splines_ready(c2def)) return;
    const int n = c2def.N_INTERVALS;
    pos = Vec3(value(s, n, c2def.X_S_BREAK, c2def.X_S_COEF), value(s, n, c2def.Y_S_BREAK, c2def.Y_S_COEF),
               value(s, n, c2def.Z_S_BREAK, c2def.Z_S_COEF));
}

void GET_BODY_TWIST(c2def_input_type& c2def, double s, double& twist) {
    twist = 0.0;
    if (!splines_ready(c2def)) return;
    twist = value(s, c2def.N_INTERVALS, c2def.TW_S_BREAK, c2def.TW_S_COEF);
}

// The tangent is the derivative of the three position splines at s. It is not of unit length;
// GET_ORIENTATION_THETAZ normalises it and applies the twist.
void GET_BODY_POSNORIENTATION(c2def_input_type& c2def, double s, Vec3& pos, Mat3& A) {
    GET_BODY_POS(c2def, s, pos);
    // Position is already zero from GET_BODY_POS; the identity keeps A a valid rotation.
    if (!splines_ready(c2def)) {
        A.setIdentity();
        return;
    }
    const int n = c2def.N_INTERVALS;
    double theta = 0.0;
    GET_BODY_TWIST(c2def, s, theta);
    const Vec3 t(slope(s, n, c2def.X_S_BREAK, c2def.X_S_COEF), slope(s, n, c2def.Y_S_BREAK, c2def.Y_S_COEF),
                 slope(s, n, c2def.Z_S_BREAK, c2def.Z_S_COEF));
    GET_ORIENTATION_THETAZ(t, theta, A);
}

// Picks a y axis normal to z with no x component, completes the frame with a cross product, then
// turns x and y about z. Direction (0, 0, 1) with theta 0 gives the identity; with a quarter turn,
// x becomes (0, 1, 0) and y becomes (-1, 0, 0).
void GET_ORIENTATION_THETAZ(const Vec3& direction, double theta, Mat3& A) {
    constexpr double eps = 1e-6;
    const double len = direction.norm();
    // A zero direction has no frame: the main-body z axis stands in for it.
    Vec3 ez = len > 1e-9 ? Vec3(direction / len) : Vec3(0.0, 0.0, 1.0);
    Vec3 ey;
    // Within about 0.0014 rad of the y axis the direction is snapped to it. Otherwise the sign of
    // a tiny z component would decide which way the section y axis points.
    if (ez.y() >= 1.0 - eps) {
        ez = Vec3(0, 1, 0);
        ey = Vec3(0, 0, -1);
    } else if (ez.y() <= -1.0 + eps) {
        ez = Vec3(0, -1, 0);
        ey = Vec3(0, 0, 1);
    } else if (ez.x() >= 1.0 - eps) {
        // Near the x axis r below goes to zero and the general formula would divide by it, so a
        // fixed y axis is used.
        ez = Vec3(1, 0, 0);
        ey = Vec3(0, 1, 0);
    } else if (ez.x() <= -1.0 + eps) {
        ez = Vec3(-1, 0, 0);
        ey = Vec3(0, 1, 0);
    } else {
        const double r = std::sqrt(ez.y() * ez.y() + ez.z() * ez.z());
        // The sign is chosen so that the y component of this axis is never negative, for tangents
        // pointing up or down in z.
        ey = ez.z() >= 0.0 ? Vec3(0.0, ez.z() / r, -ez.y() / r) : Vec3(0.0, -ez.z() / r, ez.y() / r);
    }
    // This operand order makes the frame right-handed.
    const Vec3 ex = ey.cross(ez);
    const double c = std::cos(theta), s = std::sin(theta);
    A.col(0) = ex * c + ey * s;
    A.col(1) = ey * c - ex * s;
    A.col(2) = ez;
}

}  // namespace ardvane::topology
