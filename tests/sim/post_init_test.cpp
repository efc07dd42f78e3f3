/*
 * Runs core::POST_INIT on structures assembled in memory and checks the state it leaves behind.
 * One test has bodies and constraints alone and looks at array sizes and the absence of links; the
 * other adds load models and looks at their start-up order, the matrix symmetry setting and the
 * rotor links. The order is read from the captured messages in `lines`, so a reworded message
 * fails that test as well.
 */
#include <gtest/gtest.h>

#include "sim/post_init.hpp"
#include "structure_fixture.hpp"
#include "topology/topologi_typesnvars.hpp"

using namespace ardvane;
using ardvane::testing::CoreFixture;

namespace {

class PostInitTest : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        topology::reset_topology_state();
    }
    // Gives the position of the first line equal to the whole text, or -1 when there is none; a
    // partial match does not count.
    int index_of(const std::string& line) const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line) return static_cast<int>(i);
        return -1;
    }
};

}  // namespace

// Bodies and constraints only: multipliers and solver arrays sized, no link created and none
// of the link messages written.
TEST_F(PostInitTest, StructureWithoutLoadModels) {
    body::body_type& b = rigid_body("b", 1.0);
    // The last arguments, 1 and 2, add up to the 3 entries expected below in both LAMBDA and LG.
    hand_constraint(2, {&b}, 1);
    hand_constraint(2, {&b}, 2);
    core::POST_INIT();
    EXPECT_EQ(core::structure_state().LAMBDA.size(), 3);
    EXPECT_EQ(core::solver_state().LG.size(), 3);
    EXPECT_TRUE(core::core_links().ROTORSLINK.empty());
    EXPECT_TRUE(core::core_links().hydro_links.empty());
    EXPECT_EQ(count_lines("Creating link between structure and"), 0);
    EXPECT_EQ(body::newmark_state().NEWMARK.symmetry, 1);
}

// A hydrodynamic model makes the effective matrices unsymmetric before any body update; the
// load models are brought up in their fixed order, rotors before the wind.
TEST_F(PostInitTest, LoadModelsInTheirOrder) {
    rigid_body("tower", 1.0);
    beam_body("shaft", 1.0);
    auto& hs = hydro::hydro_state();
    hs.HYDRO_OBJECT = std::make_unique<hydro::hydro_type>();
    hs.SOIL_OBJECT = std::make_unique<hydro::soil_type>();
    hs.AERODRAG_OBJECT = std::make_unique<hydro::aerodrag_type>();
    auto& aero = aero::aero_state();
    aero.ROTORS_GL = std::make_unique<aero::rotors_type>();
    aero.AEINPS_GL = std::make_unique<aero::aeinps_type>();
    aero.ROTORS_GL->ROTOR.resize(2);
    aero.ROTORS_GL->ROTOR[0].NAME = "front";
    aero.ROTORS_GL->ROTOR[1].NAME = "rear";
    aero.AEINPS_GL->AEINP.resize(2);
    for (auto& in : aero.AEINPS_GL->AEINP) {
        in.HUB_MBDY_NAME = "old_input";
        in.HUB_AXIS = -3;
        in.HUB_NODE = 0;  // the last node
    }
    core::POST_INIT();

    const int rotor1 = index_of("Initializing of aero rotor...front");
    const int rotor2 = index_of("Initializing of aero rotor...rear");
    const int wind = index_of("Initialization of wind");
    const int hydro = index_of("Creating link between structure and hydrodynamics");
    const int soil = index_of("Creating link between structure and soil");
    const int aerolink = index_of("Creating link between structure and aerodynamics");
    const int drag = index_of("Creating link between structure and aerodrag");
    // The strict chain also catches a missing message: its index of -1 fails against 0 for the
    // first rotor and against its predecessor for the later ones.
    EXPECT_TRUE(0 <= rotor1 && rotor1 < rotor2 && rotor2 < wind && wind < hydro && hydro < soil &&
                soil < aerolink && aerolink < drag)
        << rotor1 << " " << rotor2 << " " << wind << " " << hydro << " " << soil << " "
        << aerolink << " " << drag;

    const auto& nm = body::newmark_state().NEWMARK;
    EXPECT_EQ(nm.symmetry, 2);
    EXPECT_FALSE(nm.symmetric_solve);

    // "old_input": the structure's second body carries the hub, about its axis 2.
    const auto& links = core::core_links().ROTORSLINK;
    // An assertion rather than an expectation, because the loop indexes both links.
    ASSERT_EQ(links.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Comparing addresses shows that the link refers to the structure's own body. "tower" was
        // added first, so "shaft" is BODY[1].
        EXPECT_EQ(links[i].HUB.SHAFT, &s().BODY[1]);
        EXPECT_EQ(links[i].HUB.AXIS, 2);
        EXPECT_EQ(links[i].HUB.HUBNODE, 0);
        // Link i must belong to rotor i, so the two lists have to keep the same order.
        EXPECT_EQ(links[i].HUB.HLD, &aero.ROTORS_GL->ROTOR[i].HUB);
    }
}
