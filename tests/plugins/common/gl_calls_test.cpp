// The GL call table of the viewer twins.
#include <gtest/gtest.h>

#include "plugins/common/gl_calls.hpp"

using namespace ardvane::plugins;

#if ARDVANE_TEST_GL_SYSTEM
// A program (or library) carrying the system binding finds the table filled when it is loaded.
TEST(GlCalls, BoundToTheSystemsOpenGLAtLoad) {
    const gl_call_table& t = gl_calls();
    EXPECT_TRUE(t.bound());
    EXPECT_NE(t.LineWidth, nullptr);
    EXPECT_NE(t.Vertex3dv, nullptr);
    EXPECT_NE(t.Color3f, nullptr);
}
#endif
