// The anchor line from a force table: the pre-tension offset, the lookup and its stiffness
// against differences, the point above the anchor, the table file's name and faults, the
// drawn force.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "plugin_test_support.hpp"
#include "plugins/common/gl_calls.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/tethrin/anchorline.hpp"

using namespace ardvane;
using namespace ardvane::tethrin;
using plugin_test::CapturedConsole;
using plugin_test::InDir;
using plugin_test::ScratchDir;
using Sizes = plugin_test::EsysSizes;

namespace {

// e = (0, 2, 4, 6), H = (100, 200, 400, 700), V = (50, 60, 80, 110).
const char* const TABLE = "4\n0 100 50\n2 200 60 extra\n4 400 80\n6 700 110\n";

std::vector<std::string> lines(const std::string& pretension, const std::string& file = "lines.tab",
                               const std::string& start = "100 0 30") {
    return {"0 0 0", start, pretension, file, "10"};
}

anchor_line_type& init(const std::vector<std::string>& data, Sizes& s) {
    return plugin_test::init_system(ANCHORLINE_INIT, data, s);
}

// A line with the program's matrices, updated at q.
struct Line {
    Sizes sizes;
    anchor_line_type& a;
    Mat3 M, C, K;
    explicit Line(const std::vector<std::string>& data) : a(init(data, sizes)) {}
    const Vec3& at(const Vec3& q) {
        ANCHORLINE_UPDATE(a, q.data(), M.data(), C.data(), K.data());
        return a.R;
    }
};

class Anchorline : public ::testing::Test {
protected:
    ScratchDir dir;
    InDir in{dir.dir()};
    void SetUp() override {
        reset_anchorline_state();
        std::ofstream("lines.tab") << TABLE;
    }
};

}  // namespace

// Pre-tension 300 lies at e = 3 (between 200 and 400 at 2 and 4); 100 and 700 at the table's
// ends; 50 outside it, with the warning. At the start point the line pulls with the
// pre-tension: H = 300, V = 70, R = (300, 0, -70).
TEST_F(Anchorline, PretensionOffsetAndStart) {
    struct Case {
        const char* pretension;
        double offset;
        bool warned;
    };
    for (const Case& c : {Case{"300", 3.0, false}, Case{"100", 0.0, false}, Case{"700", 6.0, false},
                          Case{"50", 0.0, true}, Case{"701", 0.0, true}}) {
        CapturedConsole console;
        Line l(lines(c.pretension));
        EXPECT_EQ(l.a.offset, c.offset) << c.pretension;
        EXPECT_EQ(console.lines.size(), c.warned ? 1u : 0u) << c.pretension;
        if (c.warned) {
            EXPECT_EQ(console.lines[0],
                      "WARNING: Horizontal pre-tension not within table bounds - displacement offset set to zero");
        }
    }
    Line l(lines("300"));
    EXPECT_EQ(l.sizes.nr, 3);
    EXPECT_EQ(l.sizes.nq, 0);
    EXPECT_EQ(l.sizes.nout, 3);
    EXPECT_EQ(l.sizes.nvis, 6);
    EXPECT_EQ(l.sizes.nvis_header, 1);
    double q[3], qd[3] = {1, 1, 1}, qdd[3] = {1, 1, 1};
    ANCHORLINE_INITCOND(l.a, q, qd, qdd);
    EXPECT_EQ(Vec3(q[0], q[1], q[2]), Vec3(100, 0, 30));
    EXPECT_EQ(Vec3(qd[0], qd[1], qd[2]) + Vec3(qdd[0], qdd[1], qdd[2]), Vec3::Zero());
    EXPECT_EQ(l.at(Vec3(100, 0, 30)), Vec3(300, 0, -70));
    EXPECT_EQ(l.M, Mat3(0.001 * Mat3::Identity()));
    EXPECT_EQ(l.C, Mat3::Zero());
    double res[3] = {9, 9, 9};
    ANCHORLINE_RESIDUAL(l.a, res);
    EXPECT_EQ(Vec3(res[0], res[1], res[2]), Vec3(300, 0, -70));
}

// KEFF is dR/dq (central differences) at a point off the axes inside a segment; outside the
// table the force is held at the end row while the stiffness keeps the end segment's slopes
// (H' 50 and V' 5 below, 150 and 15 above); a vertical move changes neither R nor KEFF.
TEST_F(Anchorline, StiffnessIsTheDerivativeOfTheForce) {
    Line l(lines("300"));
    const double h = 1e-6, t = 35.0 * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
    struct Case {
        double excursion;
        double H, V, dH, dV;  // held forces and kept slopes outside the table
    };
    for (const Case& k : {Case{2.5, 0, 0, 0, 0}, Case{-3.0, 100, 50, 50, 5}, Case{9.0, 700, 110, 150, 15}}) {
        const double G = 100.0 - 3.0 + k.excursion;  // e = G - L0 + x0
        const Vec3 q(G * c, G * s, 12.0);
        const Vec3 R = l.at(q);
        const Mat3 K = l.K;
        if (k.H == 0.0) {
            for (int j = 0; j < 3; ++j) {
                const Vec3 dq = h * Vec3::Unit(j);
                const Vec3 plus = l.at(q + dq);
                const Vec3 fd = (plus - l.at(q - dq)) / (2.0 * h);
                for (int i = 0; i < 3; ++i) EXPECT_NEAR(K(i, j), fd(i), 1e-6 * std::max(1.0, std::fabs(fd(i)))) << i << j;
            }
            EXPECT_NEAR(R.head<2>().norm(), 200.0 + 0.25 * 200.0, 1e-12);  // e = 2.5
        } else {
            EXPECT_NEAR(R(0), k.H * c, 1e-12);
            EXPECT_NEAR(R(1), k.H * s, 1e-12);
            EXPECT_EQ(R(2), -k.V);
            EXPECT_NEAR(K(0, 0), k.dH * c * c + (1.0 - c * c) * k.H / G, 1e-12);
            EXPECT_NEAR(K(0, 1), k.dH * c * s - c * s * k.H / G, 1e-12);
            EXPECT_NEAR(K(2, 1), -s * k.dV, 1e-12);
        }
        EXPECT_EQ(K.col(2), Vec3::Zero());
        l.at(q + Vec3(0, 0, 40));
        EXPECT_EQ(l.a.R, R);
        EXPECT_EQ(l.K, K);
    }
    // At the end row exactly: its values, the last segment's slopes.
    EXPECT_EQ(l.at(Vec3(103.0, 0.0, 0.0)), Vec3(700, 0, -110));  // e = 6
    EXPECT_EQ(l.K(0, 0), 150.0);
}

// Straight above the anchor the line pulls down only, with the lateral stiffness H'.
TEST_F(Anchorline, PointAboveTheAnchor) {
    Line l(lines("100", "lines.tab", "0 0 30"));
    const Vec3 R = l.at(Vec3(0, 0, 30));  // G = 0 = L0, e = x0 = 0
    EXPECT_EQ(R, Vec3(0, 0, -50));
    EXPECT_TRUE(l.K.allFinite());
    EXPECT_EQ(l.K(0, 0), 50.0);
    EXPECT_EQ(l.K(1, 1), 50.0);
    EXPECT_EQ(l.K(0, 1), 0.0);
}

// The table file is line 4's first word; a missing, short or disordered table and too few
// data lines are refused with the file and the fault.
TEST_F(Anchorline, TableFileAndRefusals) {
    std::filesystem::create_directories("tables");
    std::ofstream("tables/lines.tab") << TABLE;
    Sizes s;
    EXPECT_EQ(init(lines("300", "tables/lines.tab   extra words"), s).rows, 4);
    EXPECT_EQ(init(lines("300", "  lines.tab"), s).rows, 4);

    std::ofstream("one.tab") << "1\n0 100 50\n";
    std::ofstream("flat.tab") << "3\n0 100 50\n2 100 60\n4 400 80\n";
    std::ofstream("back.tab") << "3\n0 100 50\n2 200 60\n1 400 80\n";
    std::ofstream("short.tab") << "3\n0 100 50\n2 200 60\n";
    std::ofstream("word.tab") << "2\n0 100 50\n2 x 60\n";
    std::ofstream("count.tab") << "1000000000\n0 100 50\n2 200 60\n";
    std::ofstream("steep.tab") << "2\n0 100 -1e308\n2 200 1e308\n";
    struct Case {
        std::vector<std::string> data;
        const char* message;
    };
    const std::vector<Case> cases = {
        {lines("300", "none.tab"), "ERROR: File none.tab does not exist"},
        {lines("300", "one.tab"), "*** ERROR *** anchorlinelookup: table file one.tab has 1 rows; the lookup needs two or more"},
        {lines("300", "flat.tab"),
         "*** ERROR *** anchorlinelookup: table file flat.tab, row 2: the excursion and the horizontal force must "
         "increase from row to row"},
        {lines("300", "back.tab"),
         "*** ERROR *** anchorlinelookup: table file back.tab, row 3: the excursion and the horizontal force must "
         "increase from row to row"},
        {lines("300", "short.tab"), "*** ERROR *** anchorlinelookup: table file short.tab, line 3: a value is missing"},
        {lines("300", "word.tab"),
         "*** ERROR *** anchorlinelookup: table file word.tab, line 3: cannot read 'x' as the value asked for"},
        // A count the file's length cannot hold is refused before the table is allocated.
        {lines("300", "count.tab"),
         "*** ERROR *** anchorlinelookup: table file count.tab announces 1000000000 rows, more than its 29 bytes can "
         "hold"},
        {lines("300", "steep.tab"),
         "*** ERROR *** anchorlinelookup: table file steep.tab, row 2: the forces change too steeply: the slope from "
         "the row before is not a finite number"},
        {{"0 0 0", "100 0 30", "300", "lines.tab"},
         "*** ERROR *** anchorlinelookup: 5 data lines are needed (ndata 5), 4 given"},
        {{"0 0", "100 0 30", "300", "lines.tab", "1"},
         "*** ERROR *** anchorlinelookup: data line 1 ('0 0'): a value is missing"},
    };
    for (const Case& c : cases) {
        try {
            init(c.data, s);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const plugins::plugin_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

namespace {

struct GlRecord {
    std::vector<float> widths;
    int begins = 0, ends = 0;
    std::vector<Vec3> vertices;
};
GlRecord gl_record;

}  // namespace

// Visual values: the point and the line's force on it divided by the scale; the viewer draws
// that force as one strip of width 2.
TEST_F(Anchorline, VisualValuesAndDrawing) {
    Line l(lines("300"));
    l.at(Vec3(100, 0, 30));
    double values[6] = {-1, -1, -1, -1, -1, -1};
    ANCHORLINE_VISUAL(l.a, 2, values);
    EXPECT_EQ(values[0], -1.0);
    ANCHORLINE_VISUAL(l.a, 1, values);
    EXPECT_EQ(std::vector<double>(values, values + 6), (std::vector<double>{100, 0, 30, -30, 0, 7}));

    plugins::gl_call_table& gl = plugins::gl_calls();
    gl_record = GlRecord{};
    gl.LineWidth = [](float w) { gl_record.widths.push_back(w); };
    gl.Begin = [](unsigned m) { gl_record.begins += m == plugins::GL_LINE_STRIP_MODE; };
    gl.End = [] { ++gl_record.ends; };
    gl.Vertex3d = [](double x, double y, double z) { gl_record.vertices.emplace_back(x, y, z); };
    ANCHORLINE_DRAW(values);
    plugins::reset_gl_calls();
    EXPECT_EQ(gl_record.widths, std::vector<float>{2.0f});
    EXPECT_EQ(gl_record.begins, 1);
    EXPECT_EQ(gl_record.ends, 1);
    EXPECT_EQ(gl_record.vertices, (std::vector<Vec3>{{100, 0, 30}, {70, 0, 37}}));
}
