// Structure report files: the common frame, the beam-element, body initial-data, structure
// inertia and body eigenanalysis reports, checked against beam theory and rigid-body mechanics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "body/body_fixture.hpp"
#include "constraint/constraint.hpp"
#include "constraint/structure.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/rotations.hpp"
#include "topology/structure_reports.hpp"

using namespace body_test;
using ardvane::testing::CapturedMessages;
using ardvane::testing::file_text;
using ardvane::testing::ScratchDir;
namespace topology = ardvane::topology;

namespace {

std::vector<std::string> lines_of(const std::string& path) {
    std::istringstream in(file_text(path));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::vector<double> numbers_in(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> v;
    std::string word;
    while (in >> word) {
        char* end = nullptr;
        const double x = std::strtod(word.c_str(), &end);
        if (end != word.c_str() && *end == '\0') v.push_back(x);
    }
    return v;
}

// Index of the first line at or after `from` that begins with `start`; lines.size() if none.
std::size_t find_line(const std::vector<std::string>& lines, const std::string& start, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind(start, 0) == 0) return i;
    return lines.size();
}

const std::string kUnderscores(168, '_');

struct ReportTest : ::testing::Test {
    void SetUp() override {
        reset_all();
        set_newmark(0.27, 0.51, 0.01);
        core::GLOBAL_VARS_INIT();
        core::global_vars().VERSION_ID = core::VERSION_TEXT;
    }
    // A straight uniform body of n elements along `dir` from its frame origin, set up at time zero.
    body_type& add_beam(int n, double L, const Vec3& dir, const Section& s, const std::string& name,
                        const std::string& damping = "pos", double beta = 0.0) {
        body_type& b = core::INC_BODY_ARRAY(structure);
        fill_beam(b, n, L, dir, s, name);
        b.DAMPING_CODE = damping;
        for (auto& el : b.ELEM)
            for (int k = 0; k < 6; ++k) el.SECTION[static_cast<std::size_t>(beam::sec::DAMP + k)] = beta;
        body::BODY_INITIALISE(b);
        return b;
    }
    void start_all() {
        for (body_type& b : structure.BODY) start_up(b);
    }
    core::structure_type structure;
    ScratchDir dir;
    CapturedMessages messages;
};

}  // namespace

// ---- Frame -------------------------------------------------------------------------------------

TEST_F(ReportTest, FrameHeaderFoldersAndOverwrite) {
    const std::string name = dir.path("out/reports/beam.txt");
    dir.write("out/reports/beam.txt", std::string(20000, 'x'));  // longer than the report
    topology::WRITE_BODY_BEAM_DATA(structure, name);
    const auto lines = lines_of(name);
    // No bodies: the header and the second underscore line only.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Version ID : Ardvane2MB 12.4");
    EXPECT_EQ(lines[1], kUnderscores);
    EXPECT_EQ(lines[2], "Beam element data in used bodies");
    EXPECT_EQ(lines[3], kUnderscores);
    ASSERT_EQ(lines[4].size(), 15u);
    EXPECT_EQ(lines[4].substr(0, 7), "Time : ");
    EXPECT_EQ(lines[4][9], ':');
    ASSERT_EQ(lines[5].size(), 17u);
    EXPECT_EQ(lines[5].substr(0, 7), "Date : ");
    EXPECT_EQ(lines[5][9], ':');
    EXPECT_EQ(lines[5][12], '.');
    EXPECT_EQ(lines[6], kUnderscores);
    EXPECT_EQ(lines[7], kUnderscores);

    // Folders are created without leaving the current folder.
    const auto here = std::filesystem::current_path();
    {
        ardvane::testing::InDir in(dir.dir());
        topology::WRITE_BODY_BEAM_DATA(structure, "new/sub/beam.txt");
        EXPECT_EQ(std::filesystem::current_path(), dir.dir());
    }
    EXPECT_EQ(std::filesystem::current_path(), here);
    EXPECT_TRUE(std::filesystem::exists(dir.dir() / "new/sub/beam.txt"));
}

TEST_F(ReportTest, FileThatCannotBeOpenedIsReported) {
    const std::string folder = dir.path("taken");
    std::filesystem::create_directories(folder);
    topology::WRITE_STRUCTURE_INERTIA(structure, folder);
    EXPECT_TRUE(messages.has("*** ERROR *** Error opening out file " + folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// ---- Beam-element report ------------------------------------------------------------------------

TEST_F(ReportTest, BeamReportListsGeometryOrientationAndSections) {
    Section s;
    body_type& b = add_beam(2, 4.0, Vec3::UnitX(), s, "tower");
    for (auto& el : b.ELEM) el.SECTION[beam::sec::STRC_P] = 0.5;
    // The body turned by 90 degrees about global z: its x axis is global y.
    b.EULER = Vec4(std::cos(std::numbers::pi / 4), 0, 0, std::sin(std::numbers::pi / 4));
    body::BODY_TRANSFORMATIONS_T(b, false);
    add_beam(0, 1.0, Vec3::UnitZ(), s, "");

    const std::string name = dir.path("beam.txt");
    topology::WRITE_BODY_BEAM_DATA(structure, name);
    const auto lines = lines_of(name);

    std::size_t i = find_line(lines, "Beam data for body number");
    ASSERT_LT(i, lines.size());
    EXPECT_EQ(lines[i], "Beam data for body number : 1 with the name :tower");
    EXPECT_EQ(lines[i + 1], "Element positions in body coordinates:");
    EXPECT_EQ(lines[i + 2], " nr_l   ID            L         r1_x         r1_y         r1_z        r12_x        r12_y        r12_z");
    EXPECT_EQ(lines[i + 3], "    -    -            m            m            m            m            m            m            m");
    // Element 2: length 2, first node at x = 2, chord 2 along x.
    const auto e2 = numbers_in(lines[i + 5]);
    ASSERT_EQ(e2.size(), 9u);
    EXPECT_EQ(e2[0], 2);
    EXPECT_EQ(e2[1], b.ELEM[1].NUMBER);
    EXPECT_DOUBLE_EQ(e2[2], 2.0);
    EXPECT_DOUBLE_EQ(e2[3], 2.0);
    EXPECT_DOUBLE_EQ(e2[6], 2.0);
    EXPECT_EQ(lines[i + 5].substr(0, 5), "    2");
    EXPECT_EQ(lines[i + 5].substr(10, 13), "  2.00000E+00");

    // Orientation: element z along body x; in global axes along global y.
    std::size_t o = find_line(lines, "Element orientation in body coordinates", i);
    EXPECT_EQ(lines[o + 1].size(), 10u + 13u + 13u + 13u + 13u + 13u + 13u + 13u + 13u);  // trailing blanks cut
    EXPECT_EQ(lines[o + 1].substr(10, 26), std::string(13, ' ') + "  Local x-vec");
    const auto body_axes = numbers_in(lines[o + 3]);
    ASSERT_EQ(body_axes.size(), 11u);
    EXPECT_NEAR(body_axes[8], 1.0, 1e-12);  // local z, x_B component
    std::size_t g = find_line(lines, "Element orientation in global coordinates", o);
    EXPECT_EQ(lines[g + 2].substr(10, 13), "          x_G");
    const auto global_axes = numbers_in(lines[g + 3]);
    EXPECT_NEAR(global_axes[9], 1.0, 1e-12);  // local z, y_G component

    // Sections: mass per length, ..., structural pitch in degrees.
    std::size_t h = find_line(lines, " nr_l   ID            M", g);
    ASSERT_LT(h, lines.size());
    EXPECT_EQ(lines[h + 1].substr(10, 26), "         kg/m            m");
    const auto sec = numbers_in(lines[h + 2]);
    ASSERT_EQ(sec.size(), 18u);
    EXPECT_DOUBLE_EQ(sec[2], s.m);
    EXPECT_DOUBLE_EQ(sec[9], s.E);
    EXPECT_NEAR(sec[17], 28.648, 1e-3);
    EXPECT_EQ(lines[h + 4], kUnderscores);

    // A body without elements: name line ending with the colon, titles, headers, units.
    std::size_t k = find_line(lines, "Beam data for body number : 2", h);
    ASSERT_LT(k, lines.size());
    EXPECT_EQ(lines[k], "Beam data for body number : 2 with the name :");
    EXPECT_EQ(lines.size(), k + 13);
    EXPECT_EQ(lines.back(), kUnderscores);
}

// ---- Body initial-data report ---------------------------------------------------------------------

TEST_F(ReportTest, InitialDataOfATurnedBeam) {
    const double L = 6.0, m = 10.0;
    Section s;
    s.m = m;
    body_type& b = add_beam(3, L, Vec3::UnitZ(), s, "a_body_with_a_very_long_name");
    // Frame at (1, 2, 3), turned 90 degrees about global x: body z is global -y.
    b.EULER = Vec4(std::cos(std::numbers::pi / 4), std::sin(std::numbers::pi / 4), 0, 0);
    body::BODY_TRANSFORMATIONS_T(b, false);
    b.R() = Vec3(1, 2, 3);
    start_all();

    const std::string name = dir.path("body.txt");
    topology::WRITE_BODY_INITIAL_DATA(structure, name);
    const auto lines = lines_of(name);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[6], kUnderscores);
    EXPECT_EQ(lines[7], kUnderscores);  // the header's last line and the body block's first
    EXPECT_EQ(lines[8], "Body data for body number : 1 with the name :a_body_with_a_very_long_name");
    EXPECT_EQ(lines[9].substr(0, 38), "Body initial position:                ");
    const auto pos = numbers_in(lines[9].substr(38));
    EXPECT_EQ(pos, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(lines[11].substr(0, 38), "Body initial rotation velocity vector:");
    EXPECT_NEAR(numbers_in(lines[12].substr(38)).at(0), m * L, 1e-9 * m * L);
    EXPECT_EQ(lines[13].size(), 108u);
    EXPECT_EQ(lines[15].size(), 71u);
    EXPECT_EQ(lines[17].size(), 71u);
    // Centre of gravity: half-way along the beam, global -y from the frame origin.
    const auto cg = numbers_in(lines[16]);
    EXPECT_NEAR(cg[0], 0.0, 1e-9);
    EXPECT_NEAR(cg[1], -L / 2, 1e-9);
    EXPECT_NEAR(cg[2], 0.0, 1e-9);
    const auto cb = numbers_in(lines[18]);
    EXPECT_NEAR(cb[2], L / 2, 1e-9);
    EXPECT_EQ(lines[20], "         xvec         yvec         zvec");
    EXPECT_NEAR(numbers_in(lines[22]).at(2), -1.0, 1e-12);  // A(2,3): body z along global -y

    const std::size_t t = find_line(lines, "NODE POSITIONS OF BODY NODES IN GLOBAL COORDINATES:");
    ASSERT_EQ(lines.size(), t + 3 + 4);
    EXPECT_EQ(lines[t + 1], "           Body name    node              X              Y              Z");
    for (int k = 0; k < 4; ++k) {
        const std::string& row = lines[t + 3 + static_cast<std::size_t>(k)];
        EXPECT_EQ(row.substr(0, 20), "a_body_with_a_very_l");
        const auto v = numbers_in(row.substr(20));
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0], k + 1);
        EXPECT_NEAR(v[1], 1.0, 1e-9);
        EXPECT_NEAR(v[2], 2.0 - k * L / 3, 1e-9);
        EXPECT_NEAR(v[3], 3.0, 1e-9);
    }
}

// The centre of gravity of a beam lies half-way along it: in body axes that point does not
// depend on how the body is turned, in global axes it turns with the body. Both reports give
// it in both frames; beams off every body axis, turned about each axis and about a general one.
TEST_F(ReportTest, CentreOfGravityInBodyAndGlobalAxesWhateverTheTurn) {
    const double L = 6.0;
    const Vec3 axis = Vec3(1, 2, 2) / 3.0, origin(1, 2, 3);
    const Vec3 half = axis * (L / 2);
    const Mat3 turns[] = {core::rot_x(std::numbers::pi / 2), core::rot_y(std::numbers::pi / 2),
                          core::rot_z(0.7) * core::rot_y(-0.4) * core::rot_x(1.2)};
    for (const Mat3& A : turns) {
        body_type& b = add_beam(3, L, axis, Section{}, "beam");
        b.EULER = core::AMAT2EULER(A);
        body::BODY_TRANSFORMATIONS_T(b, false);
        b.R() = origin;
    }
    start_all();

    const std::string body_file = dir.path("body.txt");
    topology::WRITE_BODY_INITIAL_DATA(structure, body_file);
    const auto lines = lines_of(body_file);
    const std::string inertia_file = dir.path("inertia.txt");
    topology::WRITE_STRUCTURE_INERTIA(structure, inertia_file);
    const auto rows = lines_of(inertia_file);
    std::size_t gl = 0, bd = 0;
    for (std::size_t i = 0; i < std::size(turns); ++i) {
        SCOPED_TRACE(i);
        const Vec3 global = turns[i] * half;  // from the frame origin
        gl = find_line(lines, "Body Center of gravity (Gl) [m]:", gl + 1);
        bd = find_line(lines, "Body Center of gravity (Body) [m]:", bd + 1);
        ASSERT_LT(bd + 1, lines.size());
        const auto cg = numbers_in(lines[gl + 1]);
        const auto cb = numbers_in(lines[bd + 1]);
        const auto v = numbers_in(rows.at(9 + i).substr(15));
        ASSERT_EQ(cg.size(), 3u);
        ASSERT_EQ(cb.size(), 3u);
        ASSERT_EQ(v.size(), 7u);
        for (std::size_t k = 0; k < 3; ++k) {
            const auto c = static_cast<Eigen::Index>(k);
            EXPECT_NEAR(cg[k], global(c), 1e-5);  // E12.5
            EXPECT_NEAR(cb[k], half(c), 1e-5);
            EXPECT_NEAR(v[1 + k], origin(c) + global(c), 1e-3);  // four digits
            EXPECT_NEAR(v[4 + k], half(c), 1e-3);
        }
    }
}

// ---- Structure inertia report ----------------------------------------------------------------------

TEST_F(ReportTest, InertiaOfAUniformBeam) {
    const double L = 10.0, m = 12.0;
    Section s;
    s.m = m;
    s.ri = 0.02;
    body_type& b = add_beam(8, L, Vec3::UnitZ(), s, "beam");
    b.R() = Vec3(1, 2, 3);
    start_all();

    const std::string name = dir.path("inertia.txt");
    topology::WRITE_STRUCTURE_INERTIA(structure, name);
    const auto lines = lines_of(name);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[7].substr(0, 30), "Body name                 mass");
    const auto body_line = numbers_in(lines[9].substr(15));
    ASSERT_EQ(body_line.size(), 7u);
    EXPECT_NEAR(body_line[0], m * L, 1e-3 * m * L);  // four digits are written
    EXPECT_NEAR(body_line[3], 3.0 + L / 2, 1e-3 * L);
    EXPECT_NEAR(body_line[6], L / 2, 1e-3 * L);
    EXPECT_EQ(lines[9].substr(0, 16), "beam            ");

    const std::size_t origin = find_line(lines, "MASS MATRIX REFERRED TO GLOBAL ORIGIN");
    ASSERT_LT(origin + 7, lines.size());
    EXPECT_EQ(lines[origin + 1].substr(0, 4), "|   ");
    EXPECT_NEAR(numbers_in(lines[origin + 1]).at(0), m * L, 1e-3 * m * L);
    const auto cog = numbers_in(lines[origin + 7]);
    ASSERT_EQ(cog.size(), 3u);
    EXPECT_NEAR(cog[0], 1.0, 1e-3);
    EXPECT_NEAR(cog[1], 2.0, 1e-3);
    EXPECT_NEAR(cog[2], 8.0, 1e-3 * 8);

    // About the centre of gravity: transverse inertia m L^3 / 12 plus the sections' own.
    const std::size_t at_cog = find_line(lines, "MASS MATRIX REFERRED TO COG");
    ASSERT_LT(at_cog + 7, lines.size());
    const double transverse = m * L * L * L / 12 + m * L * s.ri * s.ri;
    EXPECT_NEAR(numbers_in(lines[at_cog + 4]).at(3), transverse, 1e-3 * transverse);
    EXPECT_NEAR(numbers_in(lines[at_cog + 5]).at(4), transverse, 1e-3 * transverse);
    EXPECT_NEAR(numbers_in(lines[at_cog + 6]).at(5), 2 * m * L * s.ri * s.ri, 1e-3 * 2 * m * L * s.ri * s.ri);
    for (double c : numbers_in(lines[at_cog + 7])) EXPECT_NEAR(c, 0.0, 1e-9);
    EXPECT_EQ(lines[at_cog + 9], "Hydro added mass (lateral) - if defined");
    EXPECT_EQ(lines.size(), at_cog + 10);
}

// ---- Body eigenanalysis report -----------------------------------------------------------------------

namespace {

struct mode_line {
    double fd, fn, logd;
};

// The mode lines of one body in the first section.
std::vector<mode_line> modes_of(const std::vector<std::string>& lines, int body) {
    std::ostringstream heading;
    heading << "Body data for body number :" << (body < 10 ? " " : "") << body;
    std::vector<mode_line> modes;
    std::size_t i = find_line(lines, heading.str());
    for (++i; i < lines.size() && lines[i].rfind("Mode nr:", 0) == 0; ++i) {
        const auto v = numbers_in(lines[i].substr(12));
        modes.push_back({v.at(0), v.at(1), v.at(2)});
    }
    return modes;
}

}  // namespace

TEST_F(ReportTest, EigenfrequenciesOfClampedBeams) {
    const double L = 10.0, m = 10.0, E = 2.1e11, beta = 1e-3;
    // Bending: stiff in shear, axially and in torsion, damping proportional to stiffness.
    Section bend;
    bend.m = m;
    bend.ri = 0.01;
    bend.A = 1.0;
    bend.J = 1.0;
    bend.k = 1e3;
    add_beam(20, L, Vec3::UnitZ(), bend, "bending", "stf", beta);
    // Axial: stiff in bending, shear and torsion.
    Section axial;
    axial.m = m;
    axial.ri = 0.01;
    axial.A = 1e-3;
    axial.I = 1e2;
    axial.J = 1e2;
    axial.k = 1e3;
    add_beam(40, L, Vec3::UnitZ(), axial, "axial");
    start_all();

    const std::string name = dir.path("eigen.txt");
    topology::WRITE_BODY_EIGENANALYSIS_DATA(structure, name);
    const auto lines = lines_of(name);
    EXPECT_EQ(lines.at(9), "Results:         fd [Hz]       fn [Hz]       log.decr [%]");

    // Euler-Bernoulli cantilever: f_n = (beta_n L)^2 / (2 pi L^2) sqrt(EI / m).
    const double pi = std::numbers::pi;
    const std::vector<mode_line> b = modes_of(lines, 1);
    ASSERT_EQ(b.size(), 120u);
    const double betaL[] = {1.87510, 4.69409, 7.85476};
    for (int n = 0; n < 3; ++n) {
        const double f = betaL[n] * betaL[n] / (2 * pi * L * L) * std::sqrt(E * bend.I / m);
        for (int pair = 0; pair < 2; ++pair) {  // bending in the two planes
            const mode_line& mode = b[static_cast<std::size_t>(2 * n + pair)];
            SCOPED_TRACE(2 * n + pair + 1);
            EXPECT_NEAR(mode.fn, f, 2e-3 * f);
            // Stiffness-proportional damping: logarithmic decrement pi beta omega_n (in %).
            const double omega = 2 * pi * mode.fn;
            EXPECT_NEAR(mode.logd, 100 * pi * beta * omega, 1e-3 * 100 * pi * beta * omega);
            const double zeta = beta * omega / 2;
            EXPECT_NEAR(mode.fd, mode.fn * std::sqrt(1 - zeta * zeta), 1e-4 * mode.fn);
        }
    }
    EXPECT_NEAR(b[2].fn / b[0].fn, 6.267, 0.01);

    // Axial modes of a clamped-free bar: f_n = (2n - 1) / (4L) sqrt(EA / m); undamped.
    const std::vector<mode_line> a = modes_of(lines, 2);
    ASSERT_EQ(a.size(), 240u);
    for (int n = 1; n <= 3; ++n) {
        const double f = (2 * n - 1) / (4 * L) * std::sqrt(E * axial.A / m);
        EXPECT_NEAR(a[static_cast<std::size_t>(n - 1)].fn, f, 2e-3 * f);
        EXPECT_NEAR(a[static_cast<std::size_t>(n - 1)].logd, 0.0, 1e-6);
        EXPECT_NEAR(a[static_cast<std::size_t>(n - 1)].fd, a[static_cast<std::size_t>(n - 1)].fn, 1e-6 * f);
    }

    // Second section: per mode two heading lines and one line of 12 values per node.
    const std::size_t second = find_line(lines, "Body eigenanalysis output - Eigenvectors");
    ASSERT_LT(second, lines.size());
    const std::size_t first_mode = find_line(lines, "Mode nr:  1", second);
    ASSERT_LT(first_mode + 22, lines.size());
    EXPECT_EQ(lines[first_mode + 1].rfind("Complex Eigenvector:", 0), 0u);
    EXPECT_EQ(lines[first_mode + 2].size(), 12u * 15u);
    EXPECT_EQ(lines[first_mode + 22], "Mode nr:  2");
    // Mode 1 bends: the tip moves most, the axial and torsional components stay at rest.
    std::vector<double> tip = numbers_in(lines[first_mode + 21]);
    std::vector<double> root = numbers_in(lines[first_mode + 2]);
    const double tip_lateral = std::hypot(std::hypot(tip[0], tip[1]), std::hypot(tip[6], tip[7]));
    const double root_lateral = std::hypot(std::hypot(root[0], root[1]), std::hypot(root[6], root[7]));
    EXPECT_GT(tip_lateral, 10 * root_lateral);
    EXPECT_LT(std::hypot(tip[2], tip[8]), 1e-6 * tip_lateral);
    EXPECT_EQ(messages.count("Eigenanalysis performed on body : bending"), 2);
}

TEST_F(ReportTest, EigenanalysisFailureIsReportedPerBody) {
    Section s;
    add_beam(2, 2.0, Vec3::UnitZ(), s, "good");
    Section zero_mass = s;
    zero_mass.m = 0.0;
    zero_mass.ri = 0.0;
    add_beam(2, 2.0, Vec3::UnitZ(), zero_mass, "massless");
    start_all();

    const std::string name = dir.path("eigen.txt");
    topology::WRITE_BODY_EIGENANALYSIS_DATA(structure, name);
    const std::string text = file_text(name);
    EXPECT_EQ(text.find("NaN"), std::string::npos);
    EXPECT_EQ(text.find("Inf"), std::string::npos);
    EXPECT_EQ(modes_of(lines_of(name), 1).size(), 12u);
    EXPECT_TRUE(messages.has("*** ERROR *** Eigenanalysis of body massless failed"));
    const auto lines = lines_of(name);
    const std::size_t b2 = find_line(lines, "Body data for body number : 2");
    ASSERT_LT(b2 + 1, lines.size());
    EXPECT_EQ(lines[b2 + 1].rfind("*** Eigenanalysis failed:", 0), 0u);
}

// ---- Constraint initial-data report ---------------------------------------------------------------

TEST_F(ReportTest, ConstraintsWithTheirBodiesPointsAndParameters) {
    Section s;
    body_type& tower = add_beam(2, 4.0, Vec3::UnitZ(), s, "tower");
    body_type& shaft = add_beam(1, 1.0, Vec3::UnitX(), s, "shaft");
    body_type& blade = add_beam(1, 1.0, Vec3::UnitY(), s, "blade");
    // The shaft's frame at the tower top, turned 90 degrees about global z.
    shaft.R() = Vec3(0, 0, 4);
    shaft.EULER = Vec4(std::cos(std::numbers::pi / 4), 0, 0, std::sin(std::numbers::pi / 4));
    body::BODY_TRANSFORMATIONS_T(shaft, false);

    auto& ground = core::INC_CONSTRAINT_ARRAY(structure);  // tower clamped to the ground
    ground.type = 3;
    ground.nbodies = 1;
    ground.B = {&tower};
    ground.FIX = {0, 0, 0, 0, 0, 0};
    auto& joint = core::INC_CONSTRAINT_ARRAY(structure);  // tower top to the shaft's node 2
    joint.type = 4;
    joint.nbodies = 2;
    joint.B = {&tower, &shaft};
    joint.vref.col(0) = Vec3(0, 0, 4);
    joint.vref.col(1) = Vec3(1, 0, 0);
    joint.FIX = {0, 0, 0, 0, 0, 0, 0};
    auto& library = core::INC_CONSTRAINT_ARRAY(structure);  // three bodies, many parameters
    library.type = 100;
    library.nbodies = 3;
    library.B = {&tower, &shaft, &blade};
    for (int k = 1; k <= 60; ++k) library.FIX.push_back(k);
    start_all();

    const std::string name = dir.path("constraints.txt");
    topology::WRITE_CONSTRAINT_INITIAL_DATA(structure, name);
    const auto lines = lines_of(name);
    ASSERT_EQ(lines.at(2), "Constraint initial conditions in global coordinates");

    std::size_t i = find_line(lines, "Constraint nr :  1");
    ASSERT_LT(i + 8, lines.size());
    EXPECT_EQ(lines[i], "Constraint nr :  1 with the type : 3");
    EXPECT_EQ(lines[i + 1], "Body   1 attached : tower");
    EXPECT_EQ(lines[i + 2], "Constraint initial position   1 :    0.00000E+00  0.00000E+00  0.00000E+00");
    EXPECT_EQ(lines[i + 3], "Fix 1 values");
    EXPECT_EQ(numbers_in(lines[i + 4]).size(), 6u);
    EXPECT_EQ(lines[i + 5], "r0 values (Fix1 values in local coordinates)");
    EXPECT_EQ(lines[i + 6], "  0.00000E+00  0.00000E+00  0.00000E+00");
    EXPECT_EQ(lines[i + 7], lines[i + 6]);
    EXPECT_EQ(lines[i + 8], kUnderscores);

    // The joint's points in global coordinates: the tower top, and the shaft's point one
    // metre along its x axis, which the turn puts along global y.
    i = find_line(lines, "Constraint nr :  2");
    EXPECT_EQ(lines[i + 3], "Body   2 attached : shaft");
    const auto p1 = numbers_in(lines[i + 2].substr(33));
    const auto p2 = numbers_in(lines[i + 4].substr(33));
    ASSERT_EQ(p1.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p1[k], p2[k] - (k == 1 ? 1.0 : 0.0), 1e-12);
    EXPECT_NEAR(p1[2], 4.0, 1e-12);

    // A library constraint: its code does not fit the two-character field; the third body
    // shows its frame origin; 60 parameters take two lines.
    i = find_line(lines, "Constraint nr :  3");
    EXPECT_EQ(lines[i], "Constraint nr :  3 with the type :**");
    EXPECT_EQ(lines[i + 5], "Body   3 attached : blade");
    EXPECT_EQ(lines[i + 7], "Fix 1 values");
    EXPECT_EQ(numbers_in(lines[i + 8]).size(), 50u);
    EXPECT_EQ(numbers_in(lines[i + 9]), (std::vector<double>{51, 52, 53, 54, 55, 56, 57, 58, 59, 60}));
    EXPECT_EQ(lines.size(), i + 13);
}
