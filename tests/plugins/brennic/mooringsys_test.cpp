// The mooring system: its input file, the fairleads on their circle, the load on the force
// point from the lines (checked against the lines drawn in the program's global frame), the
// added mass and the yaw terms, and the tension log of the library's entry.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "plugin_test_support.hpp"
#include "plugins/brennic/brennic.hpp"
#include "plugins/brennic/mooringlinetype_mimosa.hpp"
#include "plugins/brennic/mooringsys.hpp"

using namespace ardvane;
using namespace ardvane::brennic;

namespace {

// Characteristic 1: T 500 kN, H 300 kN at every distance; characteristic 2: tension rising
// from 400 kN at 80 m to 600 kN at 120 m, horizontal force 300 kN.
constexpr const char* CHARACTERISTICS = R"(Line characteristics number: 1
h
h
h
h
   10  500  300  0  0
 1000  500  300  0  0

Line characteristics number: 2
h
h
h
h
   80  400  300  0  0
  100  500  300  0  0
  120  600  300  0  0
)";

// A system file: n lines on a circle of diameter D, the anchors given, all of line type 1
// from characteristic `number`, and further commands.
std::string system_file(double D, const std::vector<Vec3>& anchors, int number = 1, const std::string& more = "") {
    std::ostringstream s;
    s.precision(17);
    s << "NLINES\n" << anchors.size() << "\nDIAMETER\n" << D << "\nANCHORPOS\n";
    for (const Vec3& a : anchors) s << a.x() << " " << a.y() << " " << a.z() << "\n";
    s << "LINETYPE_MIMOSA\nchars.txt " << number << "\nLINETYPE_MAP\n";
    for (std::size_t i = 0; i < anchors.size(); ++i) s << "1\n";
    return s.str() + more;
}

// The load of the library's update (force, then moment) for a force point at p with
// orientation A, acceleration acc and angular velocity omega.
struct Load {
    Vec3 force, moment;
};
Load update(double t, const Vec3& p, const Mat3& A = Mat3::Identity(), const Vec3& acc = Vec3::Zero(),
            const Vec3& omega = Vec3::Zero()) {
    Load l;
    BRENNIC_UPDATE(t, p.data(), acc.data(), A.data(), omega.data(), l.force.data(), l.moment.data());
    return l;
}

Mat3 yaw(double angle) { return Eigen::AngleAxisd(angle, Vec3::UnitZ()).toRotationMatrix(); }

// Global frame -> mooring frame and back.
const Mat3 M = (Mat3() << 0, -1, 0, -1, 0, 0, 0, 0, -1).finished();

class MooringSysTest : public ::testing::Test {
protected:
    plugin_test::ScratchDir dir;
    plugin_test::InDir in{dir.dir()};
    plugin_test::CapturedConsole console;
    void SetUp() override {
        reset_mooringsys_state();
        reset_mooringlinetype_state();
        reset_brennic_state();
        dir.write("chars.txt", CHARACTERISTICS);
    }
    void TearDown() override { reset_mooringsys_state(); }
    mooring_system_type& initialise(const std::string& file) {
        dir.write("mooringsys.dat", file);
        MOORINGSYS_INITIALISE();
        return mooringsys_state().sys;
    }
    // The text of the error that initialisation stops with ("" when none).
    std::string refusal(const std::string& file) {
        try {
            initialise(file);
        } catch (const plugins::plugin_error& e) {
            return e.what();
        }
        return "";
    }
};

}  // namespace

// Each fairlead lies where the circles of diameter D/2 around neighbouring points of the
// fairlead circle meet: for n >= 3 at radius D cos(pi/n), midway in angle; one line at (D, 0, 0);
// two lines (touching circles) at the centre; all at the centre when D = 0.
TEST_F(MooringSysTest, FairleadsOnTheirCircle) {
    constexpr double pi = std::numbers::pi;
    const struct {
        int n;
        double D, radius, first_deg;
    } cases[] = {{3, 10, 5, 60}, {4, 10, 7.0710678118654755, 45}, {5, 8, 8 * std::cos(pi / 5), 36},
                 {1, 7, 7, 0},   {2, 1, 0, 0},                    {3, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        SetUp();
        const mooring_system_type& s = initialise(system_file(c.D, std::vector<Vec3>(c.n, Vec3(100, 0, -50))));
        ASSERT_EQ(s.attachment.size(), static_cast<std::size_t>(c.n));
        for (int i = 0; i < c.n; ++i) {
            const double angle = (c.first_deg + 360.0 * i / c.n) * pi / 180.0;
            const Vec3 expected(c.radius * std::cos(angle), c.radius * std::sin(angle), 0.0);
            EXPECT_LE((s.attachment[static_cast<std::size_t>(i)] - expected).norm(), 1e-6) << "line " << i + 1;
        }
    }
}

// One line from the force point at the origin to the anchor 100 m off along mooring x and 50 m
// down, table T 500 kN, H 300 kN: 300 kN towards the anchor (global -y) and 400 kN down (global
// +z, the direction of gravity), no moment about the fairlead itself.
TEST_F(MooringSysTest, OneLineAtTheForcePoint) {
    initialise(system_file(0.0, {Vec3(100, 0, -50)}));
    const Load l = update(0.0, Vec3::Zero());
    EXPECT_DOUBLE_EQ(l.force.x(), 0.0);
    EXPECT_DOUBLE_EQ(l.force.y(), -300000.0);
    EXPECT_DOUBLE_EQ(l.force.z(), 400000.0);
    EXPECT_EQ(l.moment, Vec3::Zero());
    // Straight above its anchor the line pulls only down.
    SetUp();
    initialise(system_file(0.0, {Vec3(0, 0, -50)}));
    const Load below = update(0.0, Vec3::Zero());
    EXPECT_EQ(below.force, Vec3(0, 0, 400000));
    EXPECT_EQ(below.moment, Vec3::Zero());
}

// Three lines on a circle of 10 m, the body displaced and turned: every line pulls its
// fairlead horizontally towards its anchor with 300 kN and down with 400 kN; the moment is the
// sum of arm x force about the force point, less the yaw stiffness times the yaw angle and the
// yaw damping; the added mass acts against the acceleration.
TEST_F(MooringSysTest, LinesAddedMassAndYawOnADisplacedBody) {
    const std::vector<Vec3> anchors = {Vec3(300, 20, -80), Vec3(-150, 260, -80), Vec3(-150, -260, -80)};
    mooring_system_type& s = initialise(system_file(10.0, anchors, 1, "ADDED_MASS\n2.0\nDAMPING_YAW\n5.0\n"));
    const Vec3 p(4.0, -3.0, 1.5), acc(1.0, 2.0, 3.0), omega(0.1, 0.2, 0.7);
    const Mat3 A = yaw(0.2) * Eigen::AngleAxisd(0.05, Vec3::UnitX()).toRotationMatrix();
    const Load l = update(0.0, p, A, acc, omega);

    Vec3 force = -2.0 * acc, moment = Vec3::Zero();
    for (int i = 0; i < 3; ++i) {
        // Fairlead and anchor in the global frame.
        const Vec3 arm = A * (M * s.attachment[static_cast<std::size_t>(i)]);
        const Vec3 towards = M * anchors[static_cast<std::size_t>(i)] - (p + arm);
        const Vec3 f = 300000.0 * Vec3(towards.x(), towards.y(), 0.0).normalized() + Vec3(0, 0, 400000.0);
        force += f;
        moment += arm.cross(f);
        EXPECT_NEAR(arm.norm(), 5.0, 1e-6);
    }
    const float angle = static_cast<float>(std::atan2(A(1, 0), A(1, 1)));
    moment.z() -= YAW_STIFFNESS * angle + 5.0 * 0.7;
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(l.force(k), force(k), 1e-6) << k;
        EXPECT_NEAR(l.moment(k), moment(k), 1e-5) << k;
    }
    EXPECT_EQ(s.tension, std::vector<double>(3, 500.0));
}

// Without lines: only the added mass (one coefficient on all three components) and the yaw
// terms; the yaw angle goes into the stiffness in single precision: 98340000 x float(0.1) =
// 9834000.1465, not 9834000.
TEST_F(MooringSysTest, WithoutLinesTheAddedMassAndYawRemain) {
    initialise("ADDED_MASS\n2\nDAMPING_YAW\n1000\n");
    const Load l = update(0.0, Vec3(5, 6, 7), yaw(0.1), Vec3(1, 2, 3), Vec3(0.3, 0.4, 0.002));
    EXPECT_EQ(l.force, Vec3(-2, -4, -6));
    EXPECT_EQ(l.moment.x(), 0.0);
    EXPECT_EQ(l.moment.y(), 0.0);
    EXPECT_NEAR(l.moment.z(), -9834000.1465 - 2.0, 1e-4);
}

// The tension log: a record at the first call at a new time, carrying the previous call's
// time and tensions (E15.7); none at the library's first call.
TEST_F(MooringSysTest, LogRecordsThePreviousCallAtEachNewTime) {
    initialise(system_file(0.0, {Vec3(100, 0, -50), Vec3(-100, 0, -50)}, 2, "LOGFILE\ntensions.log\n"));
    // Distances to the two anchors: 100 - y and 100 + y for the point at global (0, y, 0).
    update(0.0, Vec3::Zero());
    update(0.0, Vec3(0, 20, 0));   // 600 and 400 kN
    update(0.1, Vec3(0, -20, 0));  // record: time 0 with 600 and 400
    update(0.1, Vec3::Zero());     // 500 and 500
    update(0.3, Vec3::Zero());     // record: time 0.1 with 500 and 500
    EXPECT_EQ(plugin_test::file_text(dir.path("tensions.log")),
              "  0.0000000E+00  0.6000000E+03  0.4000000E+03\n"
              "  0.1000000E+00  0.5000000E+03  0.5000000E+03\n");
}

// A first call at a time other than 0 writes nothing; the next one writes a record for that
// time, as the remembered time starts at 0; then only new times write.
TEST_F(MooringSysTest, FirstCallLateStillLogsItsTimeOnce) {
    initialise(system_file(0.0, {Vec3(100, 0, -50)}, 2, "LOGFILE\ntensions.log\n"));
    update(0.5, Vec3::Zero());
    EXPECT_EQ(plugin_test::file_text(dir.path("tensions.log")), "");
    update(0.5, Vec3::Zero());
    update(0.5, Vec3::Zero());
    EXPECT_EQ(plugin_test::file_text(dir.path("tensions.log")), "  0.5000000E+00  0.5000000E+03\n");
}

// 101 values (the time and 100 tensions): 100 on the first line, one on the next.
TEST_F(MooringSysTest, LogLinesHoldAHundredValues) {
    initialise(system_file(0.0, std::vector<Vec3>(100, Vec3(100, 0, -50)), 1, "LOGFILE\ntensions.log\n"));
    update(0.0, Vec3::Zero());
    update(0.01, Vec3::Zero());
    std::istringstream log(plugin_test::file_text(dir.path("tensions.log")));
    std::string first, second, third;
    std::getline(log, first);
    std::getline(log, second);
    EXPECT_FALSE(std::getline(log, third));
    EXPECT_EQ(first.size(), 1500u);
    EXPECT_EQ(first.substr(0, 30), "  0.0000000E+00  0.5000000E+03");
    EXPECT_EQ(second, "  0.5000000E+03");
}

// `output`: count 0 asks for the line count (reading the file if no call has); the tensions
// are zeros before the first update; a count other than the line count changes nothing.
TEST_F(MooringSysTest, OutputChannelsAreTheTensions) {
    dir.write("mooringsys.dat", system_file(0.0, {Vec3(100, 0, -50), Vec3(-100, 0, -50)}, 2));
    std::int32_t count = 0;
    double values[3] = {-1, -1, -1};
    BRENNIC_OUTPUT(count, values);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(values[0], -1.0);
    BRENNIC_OUTPUT(count, values);
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(values[1], 0.0);
    update(0.0, Vec3(0, 20, 0));
    BRENNIC_OUTPUT(count, values);
    EXPECT_EQ(values[0], 600.0);
    EXPECT_EQ(values[1], 400.0);
    EXPECT_EQ(values[2], -1.0);
    count = 3;
    values[0] = -7;
    BRENNIC_OUTPUT(count, values);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(values[0], -7.0);
}

// Words that are not commands (lower case, value lines met before NLINES) are reported in full,
// padded to 256 characters, and reading goes on.
TEST_F(MooringSysTest, UnknownWordsAreReportedAndPassedOver) {
    const mooring_system_type& s = initialise("diameter\n5\nANCHORPOS\n1 2 3\nDIAMETER\n 4.5 ! metres\n");
    EXPECT_EQ(s.diameter, 4.5);
    ASSERT_EQ(console.lines.size(), 3u);
    const std::string head = "*** ERROR: Could not interpret command";
    for (const auto& [line, word] : {std::pair{0, "diameter"}, std::pair{1, "5"}, std::pair{2, "1"}}) {
        const std::string& l = console.lines[static_cast<std::size_t>(line)];
        EXPECT_EQ(l.size(), head.size() + 256);
        EXPECT_EQ(l.substr(0, head.size() + std::string(word).size()), head + word);
        EXPECT_EQ(l.find_last_not_of(' '), head.size() + std::string(word).size() - 1);
    }
}

// Input that leaves the system undefined stops the initialisation with the file and line.
TEST_F(MooringSysTest, InputErrorsAreRefused) {
    const std::string lines_1 = "NLINES\n1\nANCHORPOS\n100 0 -50\n";
    const std::string type_and_map = "LINETYPE_MIMOSA\nchars.txt 1\nLINETYPE_MAP\n1\n";
    const std::string head = "*** ERROR *** ./mooringsys.dat";
    const struct {
        std::string file, error;
    } cases[] = {
        {"NLINES\n1\nNLINES\n1\n", head + ", line 4: NLINES is given a second time"},
        {"NLINES\n-1\n", head + ", line 2: NLINES must not be negative"},
        {"NLINES\n1\n" + type_and_map, head + ": ANCHORPOS is not given for the 1 lines"},
        {"NLINES\n2\nANCHORPOS\n1 2 3\n", head + ", line 4: ANCHORPOS: a value is missing"},
        {"NLINES\n2\nANCHORPOS\n1 2 3\nLINETYPE_MAP\n1\n1\n",
         head + ", line 5: ANCHORPOS: cannot read 'LINETYPE_MAP' as the value asked for"},
        {lines_1 + "LINETYPE_MIMOSA\nchars.txt 1\n", head + ": LINETYPE_MAP is not given for line 1"},
        {lines_1 + "LINETYPE_MAP\n\n 2\nLINETYPE_MIMOSA\nchars.txt 1\n",
         head + ", line 7: line 1 has line type 2, and the file defines 1"},
        {lines_1 + "LINETYPE_MAP\n1\nLINETYPE_MIMOSA\nchars.txt 7\n",
         head + ", line 8: line type 1 (characteristic 7 of chars.txt) has no rows, and line 1 uses it"},
        {lines_1 + "DIAMETER\nten\n", head + ", line 6: DIAMETER: cannot read 'ten' as the value asked for"},
        {lines_1 + "LINETYPE_MIMOSA\nchars.txt\n", head + ", line 6: LINETYPE_MIMOSA: a value is missing"},
        {"NLINES\n3\nANCHORPOS\n1 0 0\n0 1 0\n-1 0 0\nDIAMETER\n1e300\n" + type_and_map + "1\n1\n",
         head + ": the fairlead of line 1 cannot be placed on the circle of diameter 1e+300"},
        // A line count whose arrays would take the machine's memory, refused before they are made.
        {"NLINES\n1000000000\n",
         head + ", line 2: NLINES 1000000000: an array of that many values (24 bytes each) would exceed the limit "
                "of 1 GiB for one array of the model"},
        {lines_1 + "DIAMETER\n-10\n", head + ", line 6: DIAMETER must not be negative"},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(refusal(c.file), c.error) << c.file;
    }
    SetUp();
    std::filesystem::remove(dir.path("mooringsys.dat"));
    EXPECT_THROW(MOORINGSYS_INITIALISE(), plugins::plugin_error);
}

// A log file that cannot be opened leaves logging off, with a warning.
TEST_F(MooringSysTest, UnopenableLogIsAWarning) {
    const mooring_system_type& s = initialise("LOGFILE\nno/such/folder/t.log\n");
    EXPECT_EQ(s.log, nullptr);
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0], "*** WARNING *** The mooring log file no/such/folder/t.log cannot be opened: no tensions are logged");
}
