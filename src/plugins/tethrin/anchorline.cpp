/*
 * Models a mooring line as a lookup in a force table, so its pull depends only on where its upper
 * end is now. ANCHORLINE_INIT reads the data lines and the table and stores one record per line in
 * a shared list. ANCHORLINE_UPDATE then turns the end point into the force R and its stiffness.
 * ANCHORLINE_RESIDUAL and ANCHORLINE_VISUAL only hand out what the latest update left in the
 * record, so an update must come before them. ANCHORLINE_DRAW works from the six visual values
 * alone.
 */
#include "plugins/tethrin/anchorline.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/files.hpp"
#include "platform/list_reader.hpp"
#include "plugins/common/data_lines.hpp"
#include "plugins/common/gl_calls.hpp"
#include "plugins/common/stop_rule.hpp"

namespace ardvane::tethrin {

namespace {

constexpr const char* SYSTEM = "anchorlinelookup";

std::string error_head() { return std::string("*** ERROR *** ") + SYSTEM + ": "; }

// The table file's name: the first word of data line 4 (a slash belongs to it).
std::string table_name(std::string_view line) {
    // Only blanks end the word, so a remark may follow the name on the same line. A blank line
    // gives an empty name.
    const auto first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    line.remove_prefix(first);
    return std::string(line.substr(0, line.find(' ')));
}

void read_table(anchor_line_type& a, const std::string& name) {
    std::ifstream in(platform::resolve_path(name));
    if (!in) plugins::fail("ERROR: File " + name + " does not exist");
    platform::list_reader reader(in);
    auto check = [&](platform::list_status s) {
        if (s != platform::list_status::ok)
            plugins::fail(error_head() + "table file " + name + ", line " + std::to_string(reader.line_number()) + ": " +
                          plugins::read_failure({s, reader.item()}));
    };
    int n = 0;
    check(reader.read(n));
    // Two rows make one segment, the least the lookups can work on: with a single row they would
    // index outside the table.
    if (n < 2)
        plugins::fail(error_head() + "table file " + name + " has " + std::to_string(n) +
                      " rows; the lookup needs two or more");
    // Each row takes three numbers of a character and a separator at least: a count the file
    // cannot hold is refused before the table is allocated.
    std::error_code ec;
    // With 1000 rows announced, a file under 6000 bytes is refused. When the size cannot be found
    // the test is skipped and the row reads below catch a short file.
    const auto bytes = std::filesystem::file_size(platform::resolve_path(name), ec);
    if (!ec && 6.0 * n > static_cast<double>(bytes))
        plugins::fail(error_head() + "table file " + name + " announces " + std::to_string(n) +
                      " rows, more than its " + std::to_string(bytes) + " bytes can hold");
    a.rows = n;
    // One block holds the three columns one after another: with n = 4, e starts at index 0, H at 4
    // and V at 8.
    a.table.assign(3 * static_cast<std::size_t>(n), 0.0);
    double* e = a.table.data();
    double* H = e + n;
    double* V = H + n;
    for (int k = 0; k < n; ++k) {
        check(reader.read(e[k], H[k], V[k]));
        // The negated test also refuses NaN, for which every comparison is false. Both lookups
        // divide by these differences, in e or in H. V is free to fall from row to row.
        if (k > 0 && !(e[k] > e[k - 1] && H[k] > H[k - 1]))
            plugins::fail(error_head() + "table file " + name + ", row " + std::to_string(k + 1) +
                          ": the excursion and the horizontal force must increase from row to row");
        // The lookup interpolates on the slopes of the segments, which must be numbers.
        if (k > 0 && !(std::isfinite((H[k] - H[k - 1]) / (e[k] - e[k - 1])) &&
                       std::isfinite((V[k] - V[k - 1]) / (e[k] - e[k - 1]))))
            plugins::fail(error_head() + "table file " + name + ", row " + std::to_string(k + 1) +
                          ": the forces change too steeply: the slope from the row before is not a finite number");
    }
}

// The excursion offset that puts the line's start at its horizontal pre-tension P.
double pretension_offset(const anchor_line_type& a) {
    const int n = a.rows;
    const double* e = a.table.data();
    const double* H = e + n;
    const double P = a.pretension;
    if (P < H[0] || P > H[n - 1]) {
        plugins::console_line("WARNING: Horizontal pre-tension not within table bounds - displacement offset set to zero");
        return 0.0;
    }
    int k = 0;  // the first segment with H(k) <= P < H(k + 1); P = H(n) takes the last one
    while (k < n - 2 && !(P < H[k + 1])) ++k;
    // Inverse interpolation, from force to excursion. With e = 0, 10, 20, H = 100, 300, 700 and P
    // = 500 the segment is k = 1 and the offset 10 + 200/400 * 10 = 15.
    return e[k] + (P - H[k]) / (H[k + 1] - H[k]) * (e[k + 1] - e[k]);
}

}  // namespace

AnchorlineState& anchorline_state() {
    static AnchorlineState s;
    return s;
}

void reset_anchorline_state() { anchorline_state() = AnchorlineState{}; }

anchor_line_type& ANCHORLINE_INIT(const char* data, std::int32_t len, std::int32_t& nr, std::int32_t& nq,
                                  std::int32_t& nout, std::int32_t& nvis, std::int32_t& nvis_header) {
    const plugins::data_lines lines(data, len, SYSTEM);
    lines.require(5);
    anchor_line_type a;
    lines.read(1, a.anchor(0), a.anchor(1), a.anchor(2));
    lines.read(2, a.initial_position(0), a.initial_position(1), a.initial_position(2));
    lines.read(3, a.pretension);
    lines.read(5, a.visual_scale);
    // Horizontal distance only, the same measure as G in the update, so at the initial position
    // the excursion equals the offset.
    a.initial_distance = (a.initial_position - a.anchor).head<2>().norm();
    read_table(a, table_name(lines.line(4)));
    a.offset = pretension_offset(a);
    nr = a.nR;
    nq = a.nQ;
    nout = 3;
    nvis = 6;
    nvis_header = 1;
    // The record is stored only once it is complete. Adding to the end of a deque leaves
    // references to earlier records valid, which callers holding them rely on.
    return anchorline_state().lines.emplace_back(std::move(a));
}

void ANCHORLINE_INITCOND(const anchor_line_type& a, double* q, double* qd, double* qdd) {
    for (int i = 0; i < 3; ++i) {
        q[i] = a.initial_position(i);
        qd[i] = qdd[i] = 0.0;
    }
}

void ANCHORLINE_UPDATE(anchor_line_type& a, const double* q, double* meff, double* ceff, double* keff) {
    Eigen::Map<Mat3> M(meff), C(ceff), K(keff);
    M = a.mass.asDiagonal();
    C.setZero();

    const double dx = q[0] - a.anchor(0), dy = q[1] - a.anchor(1);
    const double G = std::sqrt(dx * dx + dy * dy);
    // Straight above the anchor the line has no horizontal direction: it pulls down only.
    const double ux = G > 0.0 ? dx / G : 0.0, uy = G > 0.0 ? dy / G : 0.0;
    // With L0 = 100, x0 = 15 and G = 103 the excursion is 18.
    const double exc = G - a.initial_distance + a.offset;

    // The segment (k - 1, k) of the lookup (0-based): the first row above the excursion, and
    // the end segments outside the table.
    const int n = a.rows;
    const double* e = a.table.data();
    const double* Ht = e + n;
    const double* Vt = Ht + n;
    int k = 1;
    while (k < n - 1 && !(exc < e[k])) ++k;
    const double de = e[k] - e[k - 1];
    const double dH = (Ht[k] - Ht[k - 1]) / de, dV = (Vt[k] - Vt[k - 1]) / de;  // H', V'
    double H, V;
    // Beyond the table the forces stay at the end row, while dH and dV above still come from the
    // end segment, so the stiffness does not drop to zero there.
    if (exc < e[0]) {
        H = Ht[0];
        V = Vt[0];
    } else if (exc > e[n - 1]) {
        H = Ht[n - 1];
        V = Vt[n - 1];
    } else {
        const double s = (exc - e[k - 1]) / de;
        H = Ht[k - 1] + s * (Ht[k] - Ht[k - 1]);
        V = Vt[k - 1] + s * (Vt[k] - Vt[k - 1]);
    }
    a.R = Vec3(H * ux, H * uy, -V);

    if (G > 0.0) {
        // Along the line's direction the stiffness is H', across it H/G, because a sideways move
        // turns the pull. With ux = 0.6, uy = 0.8, H' = 10, H = 500 and G = 100, K(0, 0) = 3.6 +
        // 3.2 = 6.8 and K(0, 1) = 4.8 - 2.4 = 2.4.
        K(0, 0) = dH * ux * ux + (1.0 - ux * ux) * H / G;
        K(1, 1) = dH * uy * uy + (1.0 - uy * uy) * H / G;
        K(0, 1) = K(1, 0) = dH * ux * uy - ux * uy * H / G;
    } else {
        K(0, 0) = K(1, 1) = dH;
        K(0, 1) = K(1, 0) = 0.0;
    }
    K(2, 0) = -ux * dV;
    K(2, 1) = -uy * dV;
    // The point's height enters neither the excursion nor R.
    K.col(2).setZero();
    a.last_position = Eigen::Map<const Vec3>(q);
}

void ANCHORLINE_RESIDUAL(const anchor_line_type& a, double* res) {
    for (int i = 0; i < 3; ++i) res[i] = a.R(i);
}

void ANCHORLINE_VISUAL(const anchor_line_type& a, int mode, double* values) {
    if (mode != 1) return;
    Eigen::Map<Vec6> v(values);
    v << a.last_position, -a.R / a.visual_scale;
}

void ANCHORLINE_DRAW(const double* values) {
    const plugins::gl_call_table& gl = plugins::gl_calls();
    if (!gl.bound()) return;
    if (gl.LineWidth) gl.LineWidth(2.0f);
    gl.Begin(plugins::GL_LINE_STRIP_MODE);
    gl.Vertex3d(values[0], values[1], values[2]);
    gl.Vertex3d(values[0] + values[3], values[1] + values[4], values[2] + values[5]);
    gl.End();
}

}  // namespace ardvane::tethrin
