// Morison elements: the `hydro_element` reader, the placement of sections along the main body
// with their properties from the table, and the section loads against closed-form results.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "constraint/structure.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/stop.hpp"
#include "hydro/hydro.hpp"
#include "hydro/main_body_fixture.hpp"
#include "platform/dynlib.hpp"

using namespace ardvane;
using namespace ardvane::hydro;
using ardvane::testing::CapturedMessages;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using ardvane::testing::straight_main_body;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr const char* kElementOk = "Hydroload element commands read with succes";
constexpr const char* kBlockOk = "Hydrodynamic commands read with succes";

class MorisonTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        set_offset(0.0);
        reset();
    }
    static void reset() {
        reset_hydro_state();
        topology::reset_topology_state();
        core::reset_structure_state();
        core::reset_global_vars();
        core::GLOBAL_VARS_INIT();
        core::global_vars().GLOBAL_DELTAT = 0.01;
    }
    // Reads `text` (a `hydro` block) as the input reader does; returns the first command after it.
    std::string read(const std::string& text) {
        OpenCommandFile f(dir_.write("hydro.vrc", ardvane::testing::one_per_line(text + "next_command;") + "exit;\n"));
        f.next();  // begin hydro
        HYDROLOAD_INPUT(f.mf);
        return f.next().word[1];
    }
    std::deque<hydro_element_type>& elements() { return hydro_state().HYDRO_OBJECT->ELM; }

    // Water of density 1025 with the test library's Airy wave H 2 m, T 8 s (or none).
    static water_type water(double mwl, double mudlevel, bool waves) {
        water_type w;
        w.rho = 1025.0;
        w.mwl = mwl;
        w.mudlevel = mudlevel;
        if (waves) {
            w.WKIN_DLL = std::make_unique<wkin_dll_type>();
            w.WKIN_DLL->dll_name = WKINPLUG;
            w.WKIN_DLL->init_text = "2:8";
        }
        WATER_INIT(w, 100.0);
        return w;
    }
    static void set_offset(double v) {
        platform::load_procedure<void (*)(double)>(platform::LOADDLL(WKINPLUG), "wkinplug_set_offset")(v);
    }
    // An element of circular sections at the given global points, section axes along the
    // global axes (z down), at rest: diameter d, Ca, Cd, Froude-Krylov and reference areas of
    // the full circle.
    static hydro_element_type cylinder(const std::vector<Vec3>& points, double d, double ca, double cd) {
        hydro_element_type e;
        e.SEC.assign(points.size(), hydro_section_type{});
        e.SECLINKS.assign(points.size(), loadlink::seclink_type{});
        for (std::size_t k = 0; k < points.size(); ++k) {
            hydro_section_type& s = e.SEC[k];
            s.d = d;
            s.r_out = d / 2;
            s.a_out = kPi * d * d / 4;
            s.i_out = Vec2::Constant(kPi / 4 * std::pow(d / 2, 4));
            s.ca = Vec2::Constant(ca);
            s.cd = Vec2::Constant(cd);
            s.afk = Vec2::Constant(s.a_out);
            s.aref = s.a_out;
            e.SECLINKS[k].POS = points[k];
        }
        return e;
    }
    // An element of `n` uniform sections on a straight main body of `length` along its z axis
    // with the type-1 table `rows`.
    static hydro_element_type uniform_element(double length, int n, std::vector<std::array<double, 12>> rows) {
        straight_main_body("pile", Vec3(0.0, 0.0, length));
        hydro_element_type e;
        e.mbdy_name = "pile";
        e.INPUT.method = "uniform";
        e.INPUT.N = n;
        e.INPUT.nsec = static_cast<int>(rows.size());
        e.INPUT.SEC = std::move(rows);
        return e;
    }
    ScratchDir dir_;
    CapturedMessages messages;
};

std::string element(const std::string& lines) { return "begin hydro_element;" + lines + "end hydro_element;"; }

// One row of a type-1 table: z, Ca, Cd, Froude-Krylov area, reference area, d, taper, the axial
// triple, inner area, rotation coefficient.
std::array<double, 12> row(double z, double d, double a_in = 0.0, double taper = 0.0, std::array<double, 3> axial = {}) {
    return {z, 1.0, 0.7, 0.0, 0.0, d, taper, axial[0], axial[1], axial[2], a_in, 0.2};
}

}  // namespace

// ---- Set-up --------------------------------------------------------------------------------

// `uniform 5` on a straight 20 m body: sections at 0, 5, ..., 20 with every value linear in z
// between the rows, extrapolated beyond them; circular properties follow from d, taper and
// the inner area.
TEST_F(MorisonTest, UniformSectionsWithInterpolatedProperties) {
    hydro_element_type e = uniform_element(20.0, 5, {row(5.0, 2.0, kPi / 4, 0.1), row(15.0, 4.0, kPi / 2, 0.1)});
    HYDROELEMENT_INIT(e);
    ASSERT_EQ(e.SEC.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const hydro_section_type& s = e.SEC[k];
        const double z = 5.0 * k, d = 1.0 + 0.2 * z, a_in = kPi / 4 + (kPi / 4) * (z - 5) / 10;
        EXPECT_NEAR(e.SECLINKS[k].ZSEC, z, 1e-12);
        EXPECT_NEAR((e.SECLINKS[k].R0 - Vec3(0, 0, z)).norm(), 0.0, 1e-12);
        EXPECT_NEAR(s.d, d, 1e-12);
        EXPECT_NEAR(s.r_out, d / 2, 1e-12);
        EXPECT_NEAR(s.a_out, kPi * d * d / 4, 1e-12);
        EXPECT_NEAR(s.da_out, 2 * kPi * (d / 2) * 0.1, 1e-12);
        EXPECT_NEAR(s.a_in, a_in, 1e-12);
        EXPECT_NEAR(s.r_in, std::sqrt(a_in / kPi), 1e-12);
        EXPECT_NEAR(s.i_in.y(), kPi / 4 * std::pow(a_in / kPi, 2), 1e-12);
        EXPECT_TRUE(s.ca.isApprox(Vec2(1.0, 1.0), 1e-14));
        EXPECT_TRUE(s.cd.isApprox(Vec2(0.7, 0.7), 1e-14));
        EXPECT_NEAR(s.ct, 0.2, 1e-15);
    }
    // d 2 without inner area: r_out 1, a_out pi, i_out pi/4.
    hydro_element_type one = uniform_element(20.0, 2, {row(0.0, 2.0)});
    HYDROELEMENT_INIT(one);
    EXPECT_EQ(one.SEC[1].r_out, 1.0);
    EXPECT_NEAR(one.SEC[1].a_out, kPi, 1e-15);
    EXPECT_NEAR(one.SEC[1].i_out.x(), kPi / 4, 1e-15);
    EXPECT_EQ(one.SEC[1].r_in, 0.0);

    // An inner area extrapolated below zero is reported and taken as zero.
    hydro_element_type hollow = uniform_element(20.0, 3, {row(10.0, 2.0, 0.4), row(20.0, 2.0, 1.0)});
    HYDROELEMENT_INIT(hollow);
    EXPECT_TRUE(messages.has("*** ERROR *** In hydro element of pile the inner area is negative at z = 0"));
    EXPECT_EQ(hollow.SEC[0].a_in, 0.0);
    EXPECT_EQ(hollow.SEC[0].r_in, 0.0);
    EXPECT_EQ(hollow.SEC[1].a_in, 0.4);
}

// `auto 1` with rows at 0, 10, 20 on a body of four 5 m elements: the points 0, 0.25, ..., 1
// with each interval halved, 9 sections.
TEST_F(MorisonTest, AutoSectionsFromRowsAndNodes) {
    topology::mainbody_type& mb = straight_main_body("pile", Vec3(0.0, 0.0, 20.0));
    auto& s = core::structure_state().structure;
    for (int b = 0; b < 2; ++b) {
        body::body_type& body = core::STRUCTURE_NEW_BODY(s);
        body.ELEM.resize(2);
        for (auto& el : body.ELEM) el.LENGTH = 5.0;
        mb.BODY_NR_VEC.push_back(static_cast<int>(s.BODY.size()));
    }
    hydro_element_type e = uniform_element(20.0, 1, {row(0.0, 1.0), row(10.0, 1.0), row(20.0, 1.0)});
    e.INPUT.method = "auto";
    HYDROELEMENT_INIT(e);
    ASSERT_EQ(e.SEC.size(), 9u);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(e.SECLINKS[k].ZSEC, 2.5 * k, 1e-12);

    // Without divisions the merged points themselves.
    e.INPUT.N = 0;
    HYDROELEMENT_INIT(e);
    EXPECT_EQ(e.SEC.size(), 5u);
}

// Axial coefficients act only at the section nearest to their row (the first of two equally
// near); the general type takes its second moments from the radii of gyration.
TEST_F(MorisonTest, AxialTermsAndGeneralSections) {
    hydro_element_type e = uniform_element(
        20.0, 5, {row(0.0, 1.0), row(12.5, 1.0, 0, 0, {1.5, 0.5, 0.25}), row(20.0, 1.0, 0, 0, {1.0, 2.0, 3.0})});
    HYDROELEMENT_INIT(e);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const hydro_section_type& s = e.SEC[k];
        const Vec3 axial(s.cdax, s.caax, s.clax);
        EXPECT_EQ(axial, k == 4 ? Vec3(1.0, 2.0, 3.0) : k == 2 ? Vec3(1.5, 0.5, 0.25) : Vec3::Zero());
    }

    hydro_element_type g = uniform_element(20.0, 3, {});
    g.INPUT.table_type = 2;
    g.INPUT.SEC_GEN = {{0.0, 3.0, 0.5, 2.0, 1.1, 1.2, 0.6, 0.7, 0.3, 0.4, 0.9, 1.5, 0, 0, 0}};
    HYDROELEMENT_INIT(g);
    const hydro_section_type& s = g.SEC[2];
    EXPECT_EQ(s.a_out, 3.0);
    EXPECT_EQ(s.i_out, Vec2(3.0 * 0.25, 3.0 * 4.0));
    EXPECT_EQ(s.ca, Vec2(1.1, 1.2));
    EXPECT_EQ(s.cd, Vec2(0.6, 0.7));
    EXPECT_EQ(s.afk, Vec2(0.3, 0.4));
    EXPECT_EQ(s.aref, 0.9);
    EXPECT_EQ(s.d, 1.5);
    EXPECT_EQ(s.taper + s.r_out + s.a_in + s.ct, 0.0);
}

// An element without table rows, or without a placement method, stops the run.
TEST_F(MorisonTest, ElementWithoutRowsOrSectionsStops) {
    hydro_element_type no_rows = uniform_element(20.0, 5, {});
    EXPECT_THROW(HYDROELEMENT_INIT(no_rows), StopRun);
    hydro_element_type no_method = uniform_element(20.0, 5, {row(0.0, 1.0)});
    no_method.INPUT.method.clear();
    EXPECT_THROW(HYDROELEMENT_INIT(no_method), StopRun);
}

// ---- Reader --------------------------------------------------------------------------------

TEST_F(MorisonTest, ReaderTakesEveryCommand) {
    EXPECT_EQ(read("begin hydro; begin water_properties; rho 1025; mwl -5; end water_properties;" +
                   element("mbdy_name pile; hydrosections auto 2; sec_type 1; nsec 2; buoyancy 1; update_states 0;"
                           "update_kinematics 0; sec 0 1 1.2 0.5 0.5 1 0 0 0 0 0.1 0.3; sec 20 1 1.2;") +
                   element("body_name brace; hydrosections uniform 1.4; sec_type 2; nsec 1; sec 0 3 0.5 2;") + "end hydro;"),
              "next_command");
    EXPECT_EQ(messages.count(kElementOk), 2);
    EXPECT_TRUE(messages.has("Reading data of hydro element connected to mbdy : pile"));
    EXPECT_TRUE(messages.has("*** ERROR *** Number of hydro sections less than 2 - set to 2"));
    ASSERT_EQ(elements().size(), 2u);
    const hydro_element_type& pile = elements()[0];
    EXPECT_EQ(pile.mbdy_name, "pile");
    EXPECT_EQ(pile.INPUT.method, "auto");
    EXPECT_EQ(pile.INPUT.N, 2);
    EXPECT_TRUE(pile.buoyancy);
    EXPECT_FALSE(pile.update_states);
    EXPECT_FALSE(pile.update_kinematics);
    ASSERT_EQ(pile.INPUT.SEC.size(), 2u);
    EXPECT_EQ(pile.INPUT.SEC[0][11], 0.3);
    EXPECT_EQ(pile.INPUT.SEC[1], (std::array<double, 12>{20, 1, 1.2}));  // missing values zero
    const hydro_element_type& brace = elements()[1];
    EXPECT_EQ(brace.INPUT.N, 2);
    EXPECT_EQ(brace.INPUT.table_type, 2);
    ASSERT_EQ(brace.INPUT.SEC_GEN.size(), 1u);
    EXPECT_EQ(brace.INPUT.SEC_GEN[0][3], 2.0);
    EXPECT_TRUE(brace.update_kinematics);
    EXPECT_FALSE(brace.buoyancy);
}

// Lines the reader reports and reads past.
TEST_F(MorisonTest, ReaderReportsAndReadsOn) {
    const struct {
        const char* lines;
        const char* message;
        bool complete;
    } cases[] = {
        // sec_type after nsec: the table keeps its type.
        {"mbdy_name p; hydrosections uniform 3; nsec 1; sec_type 2; sec 0 1 1;", "*** ERROR *** Error in command line", true},
        {"mbdy_name p; hydrosections uniform 3; nsec 2; sec 5 1 1; sec 5 1 1;",
         "*** ERROR **** Z in hydroload vexa element section data not continously increasing - Error", true},
        {"mbdy_name p; hydrosections uniform 3; nsec 1; buoyancy x; sec 0 1 1;",
         "*** ERROR *** Error reading parameters in command line: buoyancy x", true},
        {"mbdy_name p; hydrosections uniform 3; nsec 3; sec 0 1 1; sec 5 1 1;",
         "*** WARNING *** Hydroload element on p: nsec 3 but 2 sec rows given", true},
        {"mbdy_name p; nsec 1; sec 0 1 1;", "*** ERROR *** Not all needed hydroload element commands present - error",
         false},
        {"mbdy_name p; hydrosections uniform 3; nsec 1;",
         "*** ERROR *** Not all needed hydroload element commands present - error", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        reset_hydro_state();
        messages.lines.clear();
        EXPECT_EQ(read("begin hydro;" + element(c.lines) + "end hydro;"), "next_command");
        EXPECT_TRUE(messages.has(c.message));
        EXPECT_EQ(messages.has(kElementOk), c.complete);
        EXPECT_TRUE(messages.has(kBlockOk));
        ASSERT_EQ(elements().size(), 1u);
        EXPECT_EQ(elements()[0].INPUT.table_type, 1);
        EXPECT_TRUE(elements()[0].INPUT.SEC_GEN.empty());
    }
    EXPECT_EQ(elements()[0].INPUT.SEC.size(), 0u);
}

// A line the reader gives up on: the rest of the element is passed over to its own `end`, and
// the next element and the block's `end` are read in step.
TEST_F(MorisonTest, GivingUpKeepsTheBlockInStep) {
    const struct {
        const char* lines;
        const char* message;  // "" for the reader's silent give-up after GET_PARAMETERS' own message
    } cases[] = {
        {"mbdy_name p; nsec many; sec 0 1 1;", "Error reading parameters in command line: nsec many"},
        {"mbdy_name p; hydrosections even 3; nsec 1; sec 0 1 1;", "*** ERROR *** hydrosections method even is unknown"},
        {"mbdy_name p; sec 0 1 1; nsec 1;",
         "*** ERROR *** Error in hydroload vexa element data command - ndata not specifyed before data"},
        {"mbdy_name p; nsec 1; sec 0 1 1; sec 5 1 1;", "*** ERROR *** More input sections rows than specified in nsec"},
        {"mbdy_name p; nsec 2; sec -1 1 1; sec 5 1 1;", "*** ERROR *** Z in hydroload vexa element section 1 <0.0 - Error"},
        {"mbdy_name p; nsec 2; sec 0 1 x; begin odd; end odd; sec 5 1 1;", "Error reading parameters in command line: sec 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        reset_hydro_state();
        messages.lines.clear();
        EXPECT_EQ(read("begin hydro;" + element(c.lines) +
                       element("mbdy_name second; hydrosections uniform 3; nsec 1; sec 0 1 1;") + "end hydro;"),
                  "next_command");
        EXPECT_TRUE(messages.has(c.message));
        EXPECT_EQ(messages.count(kElementOk), 1);
        EXPECT_FALSE(messages.has("Error in command line"));
        EXPECT_TRUE(messages.has(kBlockOk));
        ASSERT_EQ(elements().size(), 2u);
        EXPECT_EQ(elements()[1].mbdy_name, "second");
        EXPECT_LE(elements()[0].INPUT.SEC.size(), 1u);
    }
}

// ---- Loads ---------------------------------------------------------------------------------

// A fixed vertical cylinder (D 1 m, Ca 1, Cd 1.2) 5 m below the mean water level at x = 0 in
// the Airy wave H 2 m, T 8 s along global y: inertia rho (1 + Ca) (pi D^2/4) a and drag
// 1/2 rho Cd D |u| u with u = w a e^{kz} cos wt, a = -w^2 a e^{kz} sin wt.
TEST_F(MorisonTest, FixedCylinderInAnAiryWave) {
    const water_type w = water(0.0, 100.0, true);
    hydro_element_type e = cylinder({Vec3(0, 0, 5), Vec3(0, 0, 6)}, 1.0, 1.0, 1.2);
    const double om = 2 * kPi / 8, k = om * om / 9.81, amp = 1.0, rho = 1025.0;
    const double A = kPi / 4, E = std::exp(-5 * k);
    const struct {
        double t, fm, fd;
    } cases[] = {{1.0, -512.822, 101.144}, {2.0, -725.240, 0.0}, {4.0, 0.0, -202.289}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        core::global_vars().GLOBAL_TIME = c.t;
        HYDROELEMENT_GETLOAD(e, w, true);
        const hydro_section_type& s = e.SEC[0];
        const double u = om * amp * E * std::cos(om * c.t), acc = -om * om * amp * E * std::sin(om * c.t);
        EXPECT_NEAR(s.fm.y(), rho * 2 * A * acc, 1e-9);
        EXPECT_NEAR(s.fd.y(), 0.5 * rho * 1.2 * std::abs(u) * u, 1e-9);
        EXPECT_NEAR(s.fm.y(), c.fm, 5e-4);  // the figures to their last digit
        EXPECT_NEAR(s.fd.y(), c.fd, 5e-4);
        EXPECT_NEAR(s.fm.x(), 0.0, 1e-12);
        EXPECT_NEAR(s.fd.x(), 0.0, 1e-12);
        EXPECT_EQ(e.SECLINKS[0].FDIST, s.fm + s.fd + s.fpres);
        // The library's pressure on the end faces, along the section axis at the first section.
        EXPECT_NEAR(s.fendp.z(), A * 1025 * 9.81 * amp * E * std::cos(om * c.t), 1e-9);
        EXPECT_NEAR(e.SEC[1].fendp.z(), -A * 1025 * 9.81 * amp * std::exp(-6 * k) * std::cos(om * c.t), 1e-9);
    }
}

// Still water, buoyancy on: a vertical column (section z down) gets no transverse force, the
// hydrostatic pressure A p on its upper end pushing down and on its lower end pushing up, and
// a step in area a force p (A_next - A); tilted, the transverse part is -S31 A rho g.
TEST_F(MorisonTest, Buoyancy) {
    const water_type w = water(-5.0, 100.0, false);
    const double rg = 1025.0 * w.gravity;
    hydro_element_type e = cylinder({Vec3(0, 0, 0), Vec3(0, 0, 10), Vec3(0, 0, 20)}, 2.0, 1.0, 1.0);
    e.buoyancy = true;
    e.SEC[2].a_out = 2 * kPi;  // a step between the middle and the last section
    HYDROELEMENT_GETLOAD(e, w, true);
    for (const auto& s : e.SEC) {
        EXPECT_EQ(s.fb, Vec3::Zero());
        EXPECT_EQ(s.mb, Vec3::Zero());
        EXPECT_EQ(s.mend, Vec3::Zero());
    }
    EXPECT_NEAR(e.SECLINKS[0].FCONC.z(), kPi * rg * 5, 1e-6);
    EXPECT_NEAR(e.SECLINKS[1].FCONC.z(), kPi * rg * 15, 1e-6);
    EXPECT_NEAR(e.SECLINKS[2].FCONC.z(), -2 * kPi * rg * 25, 1e-6);

    // Tilted by 30 degrees about global y: section x axis (cos 30, 0, -sin 30), S31 = -1/2.
    const double c = std::cos(kPi / 6), sn = std::sin(kPi / 6);
    Mat3 T;
    T << c, 0, sn, 0, 1, 0, -sn, 0, c;
    for (auto& l : e.SECLINKS) {
        l.TSEC = T;
        l.TSEC_T = T.transpose();
    }
    HYDROELEMENT_GETLOAD(e, w, true);
    EXPECT_NEAR(e.SEC[0].fb.x(), -(-sn) * kPi * rg, 1e-6);
    EXPECT_EQ(e.SEC[0].fb.y(), 0.0);
    EXPECT_NEAR(e.SEC[0].mend.y(), sn * (kPi / 4) * rg, 1e-6);  // -S31 (i_out - i_in) rho g
    EXPECT_NEAR(e.SEC[2].mend.y(), -sn * (kPi / 4) * rg, 1e-6);
}

// A section turning about the vertical at +-0.5 rad/s in a current: the moment always brakes,
// -(pi/16) rho ct d^4 w|w|, and the cross drag is -+(pi/4) rho d^2 w u_y, +-(pi/4) rho d^2 w u_x.
TEST_F(MorisonTest, RotationAboutTheVertical) {
    water_type w = water(-5.0, 100.0, false);
    w.current_profile = 1;
    w.current_speed = 1.5;
    w.current_direction = kPi / 4;  // global (-1.5 sin 45, 1.5 cos 45, 0)
    hydro_element_type e = cylinder({Vec3(0, 0, 5), Vec3(0, 0, 6)}, 1.0, 0.0, 0.0);
    e.SEC[0].ct = 2.0;
    const double rho = 1025.0, ux = -1.5 * std::sin(kPi / 4), uy = 1.5 * std::cos(kPi / 4);
    double moment[2];
    for (int i = 0; i < 2; ++i) {
        const double om = i == 0 ? 0.5 : -0.5;
        e.SECLINKS[0].OMEGA = Vec3(0.1, -0.2, om);
        HYDROELEMENT_GETLOAD(e, w, true);
        EXPECT_NEAR(e.SEC[0].fd.x(), -kPi / 4 * rho * om * uy, 1e-9);
        EXPECT_NEAR(e.SEC[0].fd.y(), kPi / 4 * rho * om * ux, 1e-9);
        moment[i] = e.SECLINKS[0].MDIST.z();
        EXPECT_NEAR(moment[i], -kPi / 16 * rho * 2.0 * om * std::abs(om), 1e-9);
    }
    EXPECT_LT(moment[0], 0.0);
    EXPECT_GT(moment[1], 0.0);
}

// Axial force at a section: quadratic and linear drag 1/2 rho a_out (cdax |u_z| + clax) u_z
// and added mass 1/2 rho caax (pi/6) d^3 a_z; with cdax = clax = 0 the added mass alone.
TEST_F(MorisonTest, AxialForce) {
    const water_type w = water(0.0, 100.0, true);
    core::global_vars().GLOBAL_TIME = 1.0;
    hydro_element_type e = cylinder({Vec3(0, 3, 5), Vec3(0, 3, 6)}, 2.0, 1.0, 1.0);
    hydro_section_type& s = e.SEC[0];
    e.SECLINKS[0].VEL = Vec3(0, 0, 0.2);
    s.caax = 0.8;
    HYDROELEMENT_GETLOAD(e, w, true);
    const double added = 0.5 * 1025 * 0.8 * kPi / 6 * 8.0 * s.wacc.z();
    EXPECT_NE(added, 0.0);
    EXPECT_NEAR(s.fax.z(), added, 1e-9);
    s.cdax = 1.1;
    s.clax = 0.3;
    HYDROELEMENT_GETLOAD(e, w, true);
    const double uz = s.wvel.z() - 0.2;
    EXPECT_NEAR(s.fax.z(), added + 0.5 * 1025 * kPi * (1.1 * std::abs(uz) + 0.3) * uz, 1e-9);
    EXPECT_EQ(e.SECLINKS[0].FCONC, s.fend + s.fendp + s.fax);
}

// Wet and dry: a section at the sea-bed limit mudlevel - 1e-6 is wet, a deeper one dry; in a
// wave trough a section above the surface is dry although below the mean water level.
TEST_F(MorisonTest, WetAndDrySections) {
    water_type current = water(-5.0, 40.0, false);
    current.current_profile = 1;
    current.current_speed = 1.0;
    hydro_element_type e = cylinder({Vec3(0, 0, 40 - 1e-6), Vec3(0, 0, 40 - 1e-6 + 1e-9)}, 1.0, 1.0, 1.0);
    HYDROELEMENT_GETLOAD(e, current, true);
    EXPECT_GT(e.SECLINKS[0].FDIST.norm(), 0.0);
    EXPECT_EQ(e.SECLINKS[1].FDIST, Vec3::Zero());
    EXPECT_EQ(e.SEC[1].fd, Vec3::Zero());

    // Trough over x = 0 at t = 4 s: the surface at z = +1.
    const water_type waves = water(0.0, 100.0, true);
    core::global_vars().GLOBAL_TIME = 4.0;
    hydro_element_type t = cylinder({Vec3(0, 0, 0.5), Vec3(0, 0, 1.5)}, 1.0, 1.0, 1.0);
    t.buoyancy = true;
    HYDROELEMENT_GETLOAD(t, waves, true);
    EXPECT_NEAR(GET_WATER_SURFACE(Vec3::Zero(), waves), 1.0, 1e-12);
    EXPECT_EQ(t.SECLINKS[0].FDIST, Vec3::Zero());
    EXPECT_EQ(t.SECLINKS[0].FCONC, Vec3::Zero());
    EXPECT_GT(t.SECLINKS[1].FDIST.norm(), 0.0);
}

// With update_kinematics 0 the water is sampled in the first pass of a step only: library
// answers that change inside the step leave the loads as they were until the next step.
TEST_F(MorisonTest, KinematicsOncePerStep) {
    const water_type w = water(0.0, 100.0, true);
    core::global_vars().GLOBAL_TIME = 1.0;
    for (bool every_pass : {false, true}) {
        SCOPED_TRACE(every_pass);
        hydro_element_type e = cylinder({Vec3(0, 3, 5), Vec3(0, 3, 6)}, 1.0, 1.0, 1.2);
        e.update_kinematics = every_pass;
        set_offset(0.0);
        HYDROELEMENT_GETLOAD(e, w, true);
        const Vec3 before = e.SECLINKS[0].FDIST;
        set_offset(0.3);
        HYDROELEMENT_GETLOAD(e, w, false);
        EXPECT_EQ(e.SECLINKS[0].FDIST == before, !every_pass);
        HYDROELEMENT_GETLOAD(e, w, true);
        EXPECT_NE(e.SECLINKS[0].FDIST, before);
    }
}
