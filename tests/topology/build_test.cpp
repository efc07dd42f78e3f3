// Division of main bodies into bodies and elements, the lookups over them, and the
// placement of the bodies along the orientation tree.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "beam/mbe_timoshenko.hpp"
#include "body/body.hpp"
#include "constraint/structure.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "topology/division.hpp"
#include "topology/section_properties.hpp"
#include "topology/topologi_calls.hpp"
#include "topology/topologi_typesnvars.hpp"

using namespace ardvane;
using namespace ardvane::topology;
using ardvane::testing::CapturedMessages;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kMass = 5.0;  // mass per length of the test beams [kg/m]

// Station row of the test beams' section file after its z: mass per length, mass centre,
// radii of gyration, shear centre, E, G, IX, IY, IZ, KX, KY, area, pitch, elastic centre.
const std::string kRow = " 5 0 0 0.1 0.1 0 0 2e11 8e10 1e-4 1e-4 2e-4 0.5 0.5 1e-2 0 0 0";

// A model built from the body of a new_vrc_structure block (one command per line), with a
// section file "sec.st" of two equal stations beside it.
struct Model {
    ScratchDir dir;
    CapturedMessages messages;
    core::structure_type& s = core::structure_state().structure;

    explicit Model(const std::string& block, const std::string& station = kRow) {
        core::GLOBAL_VARS_INIT();
        reset_topology_state();
        core::reset_structure_state();
        body::reset_body_state();
        beam::reset_mbe_state();
        reset_damping_sampling_state();
        dir.write("sec.st", "#1\n$1 2\n0" + station + "\n1" + station + "\n");
        ardvane::testing::InDir in(dir.dir());
        OpenCommandFile cf(dir.write("model.vrc", block + "end ;\n"));
        TOPOLOGI_INPUT(cf.mf);
    }
    void build() { TOPOLOGI_INIT(s); }
    // The division alone, for models without an orientation block.
    void divide() { MBODY_FILLINPUTDATA(s, *topology_state().STRUCTURE_INPUT); }
    body::body_type& body(int number) { return s.BODY.at(number - 1); }
};

// A main body along a straight centre line from `from` to `to`, with `nsec` evenly spaced rows.
std::string main_body(const std::string& name, int nbodies, const std::string& nodes, const Vec3& from, const Vec3& to,
                      const std::string& extra = "", int nsec = 2) {
    std::string rows = core::cat("nsec ", nsec, " ;\n");
    for (int k = 0; k < nsec; ++k) {
        const Vec3 p = from + (to - from) * (double(k) / (nsec - 1));
        rows += core::cat("sec ", k + 1, " ", p.x(), " ", p.y(), " ", p.z(), " 0 ;\n");
    }
    return core::cat("begin main_body ;\nname ", name, " ;\ntype timoschenko ;\nnbodies ", nbodies,
                     " ;\nnode_distribution ", nodes, " ;\n", extra,
                     "begin timoschenko_input ;\nfilename sec.st ;\nset 1 1 ;\nend ;\n"
                     "begin c2_def ;\n", rows, "end ;\nend main_body ;\n");
}

// The main body's block with `line` as its last command.
std::string last_line(std::string block, const std::string& line) {
    block.insert(block.rfind("end main_body"), line);
    return block;
}

std::string base(const std::string& name, const std::string& rotation = "body_eulerpar 1 0 0 0",
                 const std::string& pos = "0 0 0", const std::string& rotvec = "") {
    return "begin base ;\nbody " + name + " ;\ninipos " + pos + " ;\n" + rotation + " ;\n" +
           (rotvec.empty() ? "" : "body_ini_rotvec_d1 " + rotvec + " ;\n") + "end base ;\n";
}

std::string orientation(const std::string& entries) { return "begin orientation ;\n" + entries + "end orientation ;\n"; }

void expect_near(const Vec3& a, const Vec3& b, double tol = 1e-10) {
    EXPECT_LT((a - b).norm(), tol) << a.transpose() << " vs " << b.transpose();
}

// Global position of the undeformed local node n of a placed body.
Vec3 node_global(const body::body_type& b, int n) {
    const Vec3 x = n == 1 ? Vec3::Zero() : Vec3(b.ELEM[n - 2].POS1 + b.ELEM[n - 2].CHORD);
    return b.R() + b.AMAT * x;
}

}  // namespace

TEST(Division, UniformBeamKeepsItsMassAndCentreWhateverTheBodies) {
    // A 10 m beam of 5 kg/m on a base turned 90 deg about x: it points along -y from (1, 2, 3).
    const double L = 10.0;
    const Mat3 A = core::rot_x(90 * kDeg);
    for (int nbodies : {1, 2, 5}) {
        for (const std::string nodes : {"uniform 11", "c2_def"}) {
            Model m(main_body("beam", nbodies, nodes, Vec3::Zero(), Vec3(0, 0, L), "", 11) +
                    orientation(base("beam", "body_eulerang 90 0 0", "1 2 3")));
            m.build();
            ASSERT_EQ(m.s.NBODY, nbodies);
            double mass = 0.0;
            Vec3 moment = Vec3::Zero();
            for (const auto& b : m.s.BODY)
                for (const auto& e : b.ELEM) {
                    const double me = e.SECTION[beam::sec::M] * e.LENGTH;
                    mass += me;
                    moment += me * (b.R() + b.AMAT * (e.POS1 + e.CHORD / 2));
                }
            EXPECT_NEAR(mass, kMass * L, 1e-9) << nbodies << " " << nodes;
            expect_near(moment / mass, Vec3(1, 2, 3) + A * Vec3(0, 0, L / 2));
            // The bodies built from the elements carry the same mass.
            double body_mass = 0.0;
            for (auto& b : m.s.BODY) {
                body::BODY_UPDATE_T(b, false, true);
                body_mass += b.MRR(0, 0);
            }
            EXPECT_NEAR(body_mass, kMass * L, 1e-9);
        }
    }
}

// The section file gives the mass centre and the elastic centre across the centre line; the
// elements run along the elastic axis and carry the mass centre relative to it, so every body's
// centre of gravity lies on the mass-centre line whatever the elastic axis does. (Along the
// line the element masses follow the first-moment rule, which weights them by the distance
// of the elastic axis from the main body's origin: only the cross-line position is exact.)
TEST(Division, MassCentreLineIsKeptWhenTheElasticAxisIsOffTheCentreLine) {
    const Vec3 mass_centre(0.5, -0.25, 0.0), elastic_centre(0.2, 0.1, 0.0);
    const std::string station = core::cat(" 5 ", mass_centre.x(), " ", mass_centre.y(),
                                          " 1 1 0 0 2e11 8e10 1e-4 1e-4 2e-4 0.5 0.5 1e-2 0 ", elastic_centre.x(),
                                          " ", elastic_centre.y());
    for (int nbodies : {1, 3}) {
        Model m(main_body("beam", nbodies, "uniform 7", Vec3::Zero(), Vec3(0, 0, 10)) + orientation(base("beam")),
                station);
        m.build();
        for (auto& b : m.s.BODY) {
            for (const auto& e : b.ELEM) {
                const Vec3 p = b.R() + e.POS1;  // unturned bodies: global = main-body axes
                expect_near(Vec3(p.x(), p.y(), 0.0), elastic_centre);
            }
            body::BODY_UPDATE_T(b, false, true);
            Mat6 M;
            body::BODY_RIGID_GLOBAL_MASS(b, Vec3::Zero(), M);
            // The translation-rotation block about the origin is -m skew(c).
            const Vec3 cog = Vec3(M(1, 5), -M(0, 5), M(0, 4)) / M(0, 0);
            EXPECT_NEAR(cog.x(), mass_centre.x(), 1e-12) << b.NAME;
            EXPECT_NEAR(cog.y(), mass_centre.y(), 1e-12) << b.NAME;
        }
    }
}

TEST(Division, ElementsNamesNodesAndAutomaticJoints) {
    struct Case {
        std::string distribution;
        int nodes;
        std::vector<int> counts;
    } cases[] = {
        {"auto", 11, {3, 3, 4}},
        {"auto_old", 11, {4, 3, 3}},
        {"auto_old", 12, {5, 3, 3}},
        {"auto", 12, {3, 4, 4}},
    };
    for (const Case& c : cases) {
        Model m(main_body("tower", 3, core::cat("uniform ", c.nodes), Vec3::Zero(), Vec3(0, 0, c.nodes - 1),
                          "body_distribution " + c.distribution + " ;\n"));
        m.divide();
        ASSERT_EQ(m.s.NBODY, 3);
        const mainbody_type& mb = GET_MAIN_BODY_INPUT_BY_NAME("tower");
        EXPECT_EQ(mb.BODY_NR_VEC, (std::vector<int>{1, 2, 3}));
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(m.body(k).NELEM, c.counts[k - 1]) << c.distribution << c.nodes;
            EXPECT_EQ(m.body(k).NAME, core::cat("tower_", k));
        }
        ASSERT_EQ(static_cast<int>(mb.RR.size()), c.nodes);
        EXPECT_DOUBLE_EQ(mb.RR[4], 4.0 / (c.nodes - 1));
        EXPECT_EQ(mb.RR.back(), 1.0);
        // Element points are relative to the body's first node; unit elements along z.
        const auto& e = m.body(2).ELEM[1];
        EXPECT_NEAR(e.LENGTH, 1.0, 1e-12);
        expect_near(e.POS1, Vec3(0, 0, 1));
        const orientation_input_type& ori = *topology_state().STRUCTURE_INPUT->ORIENTATION;
        ASSERT_EQ(ori.NREL, 2);
        EXPECT_EQ(ori.ORI_REL_INPUT[0].MBDY1_NODE, c.counts[0] + 1);
        EXPECT_EQ(ori.ORI_REL_INPUT[1].MBDY2_NODE, c.counts[0] + c.counts[1] + 1);
        EXPECT_EQ(ori.ORI_REL_INPUT[1].MBDY1_NAME, "tower");
    }
    // One body keeps the main body's name and gets no automatic entry.
    Model one(main_body("mast", 1, "uniform 4", Vec3::Zero(), Vec3(0, 0, 3)));
    one.divide();
    EXPECT_EQ(one.body(1).NAME, "mast");
    EXPECT_FALSE(topology_state().STRUCTURE_INPUT->ORIENTATION);
}

TEST(Division, CentreLineNodesSitAtTheRows) {
    const std::string text =
        "begin main_body ;\nname m ;\ntype t ;\nnbodies 1 ;\nnode_distribution c2_def ;\n"
        "begin timoschenko_input ;\nfilename sec.st ;\nset 1 1 ;\nend ;\n"
        "begin c2_def ;\nnsec 3 ;\nsec 1 0 0 0 0 ;\nsec 2 0 0 1 0 ;\nsec 3 0 0 3 0 ;\nend ;\nend ;\n";
    Model m(text);
    m.divide();
    const mainbody_type& mb = GET_MAIN_BODY_INPUT_BY_NAME("m");
    EXPECT_EQ(mb.NNODES, 3);
    ASSERT_EQ(mb.RR.size(), 3u);
    EXPECT_NEAR(mb.RR[1], 1.0 / 3.0, 1e-15);
    ASSERT_EQ(m.body(1).NELEM, 2);
    EXPECT_NEAR(m.body(1).ELEM[0].LENGTH, 1.0, 1e-12);
    EXPECT_NEAR(m.body(1).ELEM[1].LENGTH, 2.0, 1e-12);
}

TEST(Division, Lookups) {
    Model m(main_body("tower", 3, "uniform 11", Vec3::Zero(), Vec3(0, 0, 10)));
    m.divide();
    struct NodeCase {
        int node, choice, body, local;
    } nodes[] = {{4, 0, 1, 4}, {4, 1, 2, 1}, {7, 1, 3, 1}, {11, 0, 3, 5}, {1, 1, 1, 1},
                 {11, 1, 0, 0}, {0, 0, 0, 0}, {-2, 1, 0, 0}, {12, 0, 0, 0}};
    for (const NodeCase& c : nodes) {
        CapturedMessages messages;
        int local = -99;
        body::body_type* b = GET_BODYNNODE_BY_MBDY_NAMENNODE("tower", c.node, c.choice, local);
        if (c.body == 0) {
            EXPECT_EQ(b, nullptr) << c.node;
            EXPECT_EQ(local, -99);
            EXPECT_EQ(messages.lines, (std::vector<std::string>{core::cat(
                                          "*** ERROR *** Error finding body based on main body name and node number, name: tower node:",
                                          c.node)}));
        } else {
            EXPECT_EQ(b, &m.body(c.body)) << c.node << " " << c.choice;
            EXPECT_EQ(local, c.local) << c.node << " " << c.choice;
        }
    }
    struct ElemCase {
        int element, body, local;
    } elems[] = {{4, 2, 1}, {10, 3, 4}, {1, 1, 1}, {11, 0, 0}, {0, 0, 0}};
    for (const ElemCase& c : elems) {
        CapturedMessages messages;
        int local = -99;
        body::body_type* b = GET_BODYNELEM_BY_MBDY_NAMENELEMNR("tower", c.element, local);
        EXPECT_EQ(b, c.body ? &m.body(c.body) : nullptr) << c.element;
        EXPECT_EQ(local, c.body ? c.local : -99) << c.element;
        EXPECT_EQ(messages.has("*** ERROR *** Error finding body based on main body name and element number, name: tower"),
                  c.body == 0);
    }
    int local = 0;
    EXPECT_THROW(GET_BODYNNODE_BY_MBDY_NAMENNODE("nothing", 1, 0, local), StopRun);
}

TEST(Division, ConcentratedMassesAndDamping) {
    const std::string masses =
        "damping 1 2 3 4 5 6 ;\nconcentrated_mass 4 0 0 1 10 1 2 3 ;\n"
        "concentrated_mass 11 0 0 0 20 1 2 3 0.1 0.2 0.3 ;\nconcentrated_mass 12 0 0 0 30 1 1 1 ;\n";
    Model m(main_body("tower", 3, "uniform 11", Vec3::Zero(), Vec3(0, 0, 10), masses));
    m.divide();
    EXPECT_EQ(m.messages.count("*** ERROR *** Concentrated mass linked to non-existing node"), 3);
    EXPECT_EQ(m.messages.count("*** WARNING *** Concentrated mass on body with uniform node distribution"), 2);
    EXPECT_EQ(m.body(1).NCONC_MASS, 0);
    ASSERT_EQ(m.body(2).NCONC_MASS, 1);
    EXPECT_EQ(m.body(2).CONC_MASS[0].NODE, 1);
    EXPECT_EQ(m.body(2).CONC_MASS[0].MASS, 10.0);
    expect_near(m.body(2).CONC_MASS[0].OFFSET, Vec3(0, 0, 1));
    ASSERT_EQ(m.body(3).NCONC_MASS, 1);
    EXPECT_EQ(m.body(3).CONC_MASS[0].NODE, 5);
    Mat3 J;
    J << 1, -0.1, -0.2, -0.1, 2, -0.3, -0.2, -0.3, 3;
    EXPECT_EQ(m.body(3).CONC_MASS[0].INERTIA, J);
    for (int k = 1; k <= 3; ++k)
        for (const auto& e : m.body(k).ELEM)
            EXPECT_EQ(beam::damping_coefficients(e.SECTION), (Vec6() << 1, 4, 2, 5, 3, 6).finished());

    // A distributed table applies to a uniform node distribution too.
    const std::string table = "begin damping_posdef_distributed ;\nnsec 2 ;\nsec 0 1 2 3 ;\nsec 1 1 2 3 ;\nend ;\n";
    Model t(main_body("tower", 1, "uniform 5", Vec3::Zero(), Vec3(0, 0, 4), table));
    t.divide();
    for (const auto& e : t.body(1).ELEM)
        EXPECT_EQ(beam::damping_coefficients(e.SECTION), (Vec6() << 0, 1, 0, 2, 0, 3).finished());
}

// The plain damping model cannot couple a shear-centre offset: it is dropped from every element,
// with an INFO line under a uniform node distribution and a WARNING and a hint under c2_def.
TEST(Division, PlainDampingDropsShearCentreOffsets) {
    const std::string station = " 5 0 0 0.1 0.1 0.3 0 2e11 8e10 1e-4 1e-4 2e-4 0.5 0.5 1e-2 0 0 0";
    struct Case {
        std::string damping, nodes;
        double xsc;
        const char* message;
    } cases[] = {
        {"damping 0 0 0 1e-3 1e-3 1e-3", "uniform 3", 0.0,
         "*** INFO *** Shear center x location not in elastic center, set to zero internally!"},
        {"damping 0 0 0 1e-3 1e-3 1e-3", "c2_def", 0.0,
         "*** WARNING *** Shear center x location not in elastic center, set to zero internally!"},
        {"damping_posdef 0 0 0 1e-3 1e-3 1e-3", "uniform 3", 0.3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damping + " / " + c.nodes);
        Model m(main_body("beam", 1, c.nodes, Vec3::Zero(), Vec3(0, 0, 2), c.damping + " ;\n", 3), station);
        m.divide();
        ASSERT_EQ(m.body(1).NELEM, 2);
        for (const auto& e : m.body(1).ELEM) EXPECT_NEAR(e.SECTION[beam::sec::XSC], c.xsc, 1e-12);
        EXPECT_EQ(m.messages.count("Shear center"), c.message ? 2 : 0);
        if (c.message) {
            EXPECT_EQ(m.messages.count(c.message), 2);
        }
        EXPECT_EQ(m.messages.count("To avoid this limitation use DAMPING_POSDEF instead!"), c.nodes == "c2_def" ? 2 : 0);
    }
}

TEST(Division, RefusedMainBodiesStopTheRun) {
    struct Case {
        std::string block, message;
    } cases[] = {
        {main_body("a", 11, "uniform 11", Vec3::Zero(), Vec3(0, 0, 1)),
         "*** ERROR *** The program will stop"},
        {"begin main_body ;\nname a ;\nnbodies 1 ;\nnode_distribution uniform 3 ;\nend ;\n",
         "*** ERROR *** Main body a has no valid centre line (c2_def) - it cannot be divided into bodies"},
        {"begin main_body ;\nname a ;\nnbodies 1 ;\nnode_distribution uniform 3 ;\n"
         "begin c2_def ;\nnsec 2 ;\nsec 1 0 0 0 0 ;\nsec 2 0 0 1 0 ;\nend ;\nend ;\n",
         "*** ERROR *** Main body a has no beam-section data (timoschenko_input) - it cannot be divided into bodies"},
        {main_body("a", 2, "uniform 5", Vec3::Zero(), Vec3(0, 0, 1),
                   "begin damping_distributed ;\nnsec 3 ;\nsec 0 1 1 1 ;\nsec 1 1 1 1 ;\nend ;\n"),
         "*** ERROR *** The distributed damping table of main body a is incomplete"},
        // The word is refused when read, which ends the main body's block; the division refuses it too.
        {last_line(main_body("a", 2, "uniform 5", Vec3::Zero(), Vec3(0, 0, 1)), "body_distribution even ;\n"),
         "*** ERROR *** Unknown body distribution even of main body a"},
    };
    for (const Case& c : cases) {
        Model m(c.block);
        try {
            m.divide();
            ADD_FAILURE() << "no stop: " << c.message;
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_EQ(stop.message, c.message);
        }
    }
    EXPECT_EQ(ROUNDUP(2.0), 2);
    EXPECT_EQ(ROUNDUP(2.0 + 1e-9), 2);
    EXPECT_EQ(ROUNDUP(2.1), 3);
    EXPECT_EQ(ROUNDUP(-1.5), -1);
}

// Main bodies without an orientation block would all start at the origin in global axes:
// the structure is refused at initialisation, with the message of the input reader.
TEST(Division, MainBodiesWithoutOrientationStopAtInitialisation) {
    Model m(main_body("tower", 2, "uniform 5", Vec3::Zero(), Vec3(0, 0, 4)));
    EXPECT_TRUE(m.messages.has("*** ERROR *** In topologi, orientation not defined!"));
    try {
        m.build();
        ADD_FAILURE() << "no stop";
    } catch (const StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
        EXPECT_EQ(stop.message, "*** ERROR *** In topologi, orientation not defined!");
    }
}

TEST(Placement, SpinningBaseCarriesItsChildren) {
    // Two 3 m bodies along x; the base spins at 2 rad/s about global z: the second body's
    // origin, 3 m along x, moves at (0, 6, 0).
    Model m(main_body("arm", 2, "uniform 3", Vec3::Zero(), Vec3(6, 0, 0)) +
            orientation(base("arm", "body_eulerpar 1 0 0 0", "0 0 0", "0 0 1 2")));
    m.build();
    body::body_type& b1 = m.body(1);
    body::body_type& b2 = m.body(2);
    expect_near(b1.TDOT(), Vec3(0, 0, 2));
    expect_near(b1.RDOT(), Vec3::Zero());
    expect_near(b2.R(), Vec3(3, 0, 0));
    expect_near(b2.RDOT(), Vec3(0, 6, 0));
    expect_near(b2.TDOT(), Vec3(0, 0, 2));
    EXPECT_FALSE(m.messages.has("unused relative orientations"));
}

TEST(Placement, BaseSpinIsGivenInGlobalAxes) {
    // A base turned 90 deg about z spinning about global x: in body axes that is -y.
    Model m(main_body("a", 3, "uniform 4", Vec3::Zero(), Vec3(0, 0, 3)) +
            orientation(base("a", "body_eulerang 0 0 90", "1 1 1", "1 0 0 1")));
    m.build();
    const Mat3 A = core::rot_z(90 * kDeg);
    for (int k = 1; k <= 3; ++k) {
        body::body_type& b = m.body(k);
        EXPECT_LT((b.AMAT - A).norm(), 1e-12);
        expect_near(b.TDOT(), Vec3(0, -1, 0));
        expect_near(b.AMAT * b.TDOT(), Vec3(1, 0, 0));
        // Euler-parameter rates agree with the spin: A(e + h edot) = (I + h W) A to first order.
        const double h = 1e-7;
        const Mat3 dA = (core::CAMAT(b.EULER + h * b.EULERDOT) - core::CAMAT(b.EULER)) / h;
        EXPECT_LT((dA - core::ASYM(Vec3(1, 0, 0)) * A).norm(), 1e-6) << k;
        // The bodies of the main body join at their shared nodes and move rigidly.
        expect_near(b.R(), Vec3(1, 1, 1) + A * Vec3(0, 0, k - 1.0));
        expect_near(b.RDOT(), Vec3(1, 0, 0).cross(Vec3(b.R()) - Vec3(1, 1, 1)));
    }
}

TEST(Placement, RelativeEntries) {
    // A tower turned 90 deg about x (pointing along -y); a hub 1 m off its top, node 1 at the
    // joint; a blade hung at its node 3 from the hub's last node; a loose beam nobody reaches.
    const std::string block =
        main_body("tower", 1, "uniform 3", Vec3::Zero(), Vec3(0, 0, 4)) +
        main_body("hub", 1, "uniform 2", Vec3::Zero(), Vec3(0, 0, 1)) +
        main_body("blade", 1, "uniform 4", Vec3::Zero(), Vec3(0, 0, 6)) +
        main_body("loose", 1, "uniform 2", Vec3::Zero(), Vec3(0, 0, 1)) +
        main_body("nobase", 1, "uniform 2", Vec3::Zero(), Vec3(0, 0, 1)) +
        orientation(base("tower", "body_eulerang 90 0 0", "0 0 0") +
                    "begin relative ;\nmbdy1 tower last ;\nmbdy2 hub 1 ;\nrelpos 0 0 1 ;\n"
                    "mbdy2_eulerang 0 0 0 ;\nend ;\n"
                    "begin relative ;\nmbdy1 hub last ;\nmbdy2 blade 3 ;\nmbdy2_axisangle 0 1 0 90 ;\nend ;\n"
                    "begin relative ;\nmbdy1 nobase 1 ;\nmbdy2 loose 1 ;\nmbdy2_eulerang 0 0 0 ;\nend ;\n"
                    "begin relative ;\nmbdy1 tower 9 ;\nmbdy2 loose 1 ;\nmbdy2_eulerang 0 0 0 ;\nend ;\n");
    Model m(block);
    m.build();
    body::body_type& tower = m.body(1);
    body::body_type& hub = m.body(2);
    body::body_type& blade = m.body(3);
    const Mat3 At = core::rot_x(90 * kDeg);
    const Vec3 top = At * Vec3(0, 0, 4);  // (0, -4, 0)
    expect_near(hub.R(), top + Vec3(0, -1, 0));
    EXPECT_LT((hub.AMAT - At).norm(), 1e-12);
    const Mat3 Ab = At * core::rot_y(90 * kDeg);
    EXPECT_LT((blade.AMAT - Ab).norm(), 1e-12);
    expect_near(node_global(blade, 3), node_global(hub, 2));
    expect_near(node_global(tower, 1), Vec3::Zero());
    // The two entries that no walk reaches (one of them with a node beyond its main body).
    EXPECT_EQ(m.messages.count("*** ERROR *** There are unused relative orientations in the input file - error"), 2);
    EXPECT_TRUE(m.messages.has("name: tower node:9"));
    expect_near(m.body(4).R(), Vec3::Zero());
}

TEST(Placement, BaseWithoutBodiesIsSkipped) {
    Model m(main_body("empty", 0, "uniform 3", Vec3::Zero(), Vec3(0, 0, 1)) +
            main_body("a", 1, "uniform 2", Vec3::Zero(), Vec3(0, 0, 1)) +
            orientation(base("empty") + base("a", "body_eulerpar 1 0 0 0", "5 6 7")));
    m.build();
    EXPECT_TRUE(m.messages.has("*** ERROR *** Base node not defined - error!"));
    ASSERT_EQ(m.s.NBODY, 1);
    expect_near(m.body(1).R(), Vec3(5, 6, 7));
}

TEST(TopologyWrite, RequestedReportsAreWritten) {
    Model m(main_body("beam", 1, "uniform 3", Vec3::Zero(), Vec3(0, 0, 2)) + orientation(base("beam")) +
            "struct_inertia_output_file_name reports/inertia.txt ;\nconstraint_output_file_name reports/c.txt ;\n");
    m.build();
    for (auto& b : m.s.BODY) body::BODY_UPDATE_T(b, false, true);
    ardvane::testing::InDir in(m.dir.dir());
    TOPOLOGI_WRITE(m.s);
    EXPECT_TRUE(std::filesystem::exists(m.dir.dir() / "reports" / "inertia.txt"));
    EXPECT_TRUE(std::filesystem::exists(m.dir.dir() / "reports" / "c.txt"));
}
