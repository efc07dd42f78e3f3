#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "body/body_fixture.hpp"
#include "sim/animation.hpp"
#include "sim/output_support.hpp"

using namespace ardvane;
using namespace ardvane::core;
using namespace ardvane::testing;

namespace {

// Linear interpolation of the translations along the element, rotations ignored.
void linear_shape(const animation_body_type& body, int j, double s, ShapeMatrix& N) {
    const double x = s / body.elements[static_cast<std::size_t>(j - 1)].L;
    N.setZero();
    N.block<3, 3>(0, 0) = (1 - x) * Mat3::Identity();
    N.block<3, 3>(0, 6) = x * Mat3::Identity();
}

animation_body_type straight_body(int elements, double length) {
    animation_body_type b;
    b.r0 = Vec3(1.0, 2.0, 3.0);
    const double L = length / elements;
    for (int j = 0; j < elements; ++j) {
        animation_element_type e;
        e.L = L;
        e.P1 = Vec3(0.0, 0.0, j * L);
        e.D = Vec3(0.0, 0.0, L);
        // Element axes turned 90 degrees about z against the body axes.
        e.T << 0, -1, 0, 1, 0, 0, 0, 0, 1;
        b.elements.push_back(e);
    }
    b.Q = VecX::Zero(6 * elements);
    return b;
}


}  // namespace

TEST(Animation, OneBodyOneElementLayout) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    animation_model_type model;
    model.bodies.push_back(straight_body(1, 6.0));
    model.bodies[0].Q << 0.3, 0.0, 0.0, 0.0, 0.0, 0.0;  // node 2 moves along body x
    model.bodies[0].shape = [&](int j, double s, ShapeMatrix& N) { linear_shape(model.bodies[0], j, s, N); };
    animation_header("anim/one.bin", 0.02, model);
    animation_frame(model);
    animation_frame(model);
    run_shutdown();

    const std::vector<char> bytes = file_bytes("anim/one.bin");
    ASSERT_EQ(bytes.size(), 249u + 3u * 152u);
    EXPECT_EQ(at<double>(bytes, 0), 0.02);
    EXPECT_EQ(at<std::int32_t>(bytes, 8), 1);   // elements
    EXPECT_EQ(at<std::int32_t>(bytes, 12), 4);  // sample points
    EXPECT_EQ(at<std::int32_t>(bytes, 16), 1);  // bodies
    EXPECT_EQ(at<double>(bytes, 20 + 16), 3.0); // r0.z
    EXPECT_EQ(at<std::int32_t>(bytes, 44), 1);
    // Third sample point (k = 2): P = (0, 0, 4), global r0 + P.
    EXPECT_EQ(at<double>(bytes, 48 + 2 * 48 + 16), 4.0);
    EXPECT_EQ(at<double>(bytes, 48 + 2 * 48 + 24 + 16), 7.0);
    EXPECT_EQ(std::memcmp(bytes.data() + 240, "ESYS\0", 5), 0);
    EXPECT_EQ(at<std::int32_t>(bytes, 245), 0);
    // Frame: Euler parameters, r0, then u at the four points: 0, 0.1, 0.2, 0.3 along x.
    const std::size_t frame = 249;
    EXPECT_EQ(at<double>(bytes, frame), 1.0);
    for (int k = 0; k < 4; ++k) {
        const std::size_t u = frame + 56 + 24 * static_cast<std::size_t>(k);
        EXPECT_NEAR(at<double>(bytes, u), 0.1 * k, 1e-15) << k;
        EXPECT_NEAR(at<double>(bytes, u + 8), 0.0, 1e-15);
    }
}

// A body turned 90 degrees about global x (its y axis along global z, its z axis along global
// -y): each sample point of the header is written in body axes and at r0 + AMAT P globally.
TEST(Animation, HeaderPlacesSamplePointsWithTheBodysRotation) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    animation_model_type model;
    model.bodies.push_back(straight_body(1, 6.0));
    animation_body_type& b = model.bodies[0];
    b.AMAT << 1, 0, 0, 0, 0, -1, 0, 1, 0;
    b.EULER = Vec4(std::sqrt(0.5), std::sqrt(0.5), 0.0, 0.0);
    b.shape = [&](int j, double s, ShapeMatrix& N) { linear_shape(model.bodies[0], j, s, N); };
    animation_header("anim/turned.bin", 0.02, model);
    run_shutdown();

    const std::vector<char> bytes = file_bytes("anim/turned.bin");
    ASSERT_EQ(bytes.size(), 249u + 152u);
    for (int k = 0; k < 4; ++k) {
        const std::size_t p = 48 + 48 * static_cast<std::size_t>(k);
        const double z = 2.0 * k;  // P = (0, 0, 2k) in body axes
        EXPECT_EQ(at<double>(bytes, p + 16), z) << k;
        EXPECT_EQ(at<double>(bytes, p + 24), 1.0) << k;
        EXPECT_EQ(at<double>(bytes, p + 32), 2.0 - z) << k;
        EXPECT_EQ(at<double>(bytes, p + 40), 3.0) << k;
    }
    EXPECT_EQ(at<double>(bytes, 249 + 8), std::sqrt(0.5));  // the frame's Euler parameters
}

// Element 2 takes its nodal values from nodes 2 and 3 of the elastic coordinates.
TEST(Animation, DisplacementUsesTheElementsNodes) {
    animation_body_type b = straight_body(2, 2.0);
    b.Q << 0.0, 0.6, 0.0, 9.0, 9.0, 9.0,  // node 2: y 0.6 (rotations play no part here)
        0.0, 0.0, -0.3, 9.0, 9.0, 9.0;    // node 3: z -0.3
    b.shape = [&](int j, double s, ShapeMatrix& N) { linear_shape(b, j, s, N); };
    const Vec3 u0 = animation_displacement(b, 2, 0);
    const Vec3 u1 = animation_displacement(b, 2, 1);
    const Vec3 u3 = animation_displacement(b, 2, 3);
    EXPECT_TRUE(u0.isApprox(Vec3(0.0, 0.6, 0.0)));
    EXPECT_TRUE(u1.isApprox(Vec3(0.0, 0.4, -0.1)));
    EXPECT_TRUE(u3.isApprox(Vec3(0.0, 0.0, -0.3)));
    EXPECT_TRUE(animation_displacement(b, 1, 0).isZero());
}

TEST(Animation, UnopenableFileIsReported) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    std::filesystem::create_directories("taken.bin");
    animation_model_type model;
    animation_header("taken.bin", 0.1, model);
    EXPECT_TRUE(run.has("*** ERROR *** opening animation file taken.bin"));
    EXPECT_FALSE(animation_state().open);
    DO_OUTPUT();  // no frame to write
}

// A body whose tip node carries the end deflection and slope of a cantilever under a tip
// load: the sample points between follow the beam's cubic deflection line
// w(x) = w_tip x^2 (3L - x) / (2 L^3) (shear made stiff, so Euler-Bernoulli holds).
TEST(Animation, BodyViewFollowsTheCantileverDeflectionLine) {
    body_test::reset_all();
    body_test::set_newmark(0.25, 0.5, 0.01);
    body::body_type b;
    body_test::Section s;
    s.k = 1e9;  // shear stiffness without limit
    body_test::fill_beam(b, 1, 2.0, Vec3::UnitZ(), s);
    body::BODY_INITIALISE(b);
    const double L = 2.0, w_tip = 0.01;
    b.Q()(0) = w_tip;                  // node 2: x displacement
    b.Q()(4) = 3.0 * w_tip / (2 * L);  // node 2: rotation about y, the slope dw/dz at the tip
    animation_body_type view = animation_body_of(b);
    for (int k = 0; k < 4; ++k) {
        const double x = k * L / 3;
        const Vec3 u = animation_displacement(view, 1, k);
        EXPECT_NEAR(u.x(), w_tip * x * x * (3 * L - x) / (2 * L * L * L), 1e-9 * w_tip + 1e-12) << k;
        EXPECT_NEAR(u.y(), 0.0, 1e-12);
        EXPECT_NEAR(u.z(), 0.0, 1e-12);
    }
    // The view follows the body's state.
    b.QALL(0) = 5.0;
    refresh_animation_body(view, b);
    EXPECT_EQ(view.r0.x(), 5.0);
}
