// The GL call table bound to the system's OpenGL when a viewer twin is loaded. Compiled into
// the viewer twins only (they link the system's GL library); see gl_calls.hpp.
#include <GL/gl.h>

#include "plugins/common/gl_calls.hpp"

namespace ardvane::plugins {

namespace {

[[maybe_unused]] const bool bound_at_load = [] {
    gl_call_table& t = gl_calls();
    t.LineWidth = &glLineWidth;
    t.Begin = &glBegin;
    t.End = &glEnd;
    t.Vertex3d = &glVertex3d;
    t.Vertex3dv = &glVertex3dv;
    t.Color3f = &glColor3f;
    return true;
}();

}  // namespace

}  // namespace ardvane::plugins
