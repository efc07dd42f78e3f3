#pragma once
// The OpenGL calls a plug-in's viewer twin draws with (immediate mode: a line strip of
// vertices at a line width, in a colour), through a table of procedure addresses. The table
// is empty in every build but the viewer twins, whose shared library fills it from the
// system's OpenGL when it is loaded (gl_system.cpp); module code never names the GL library,
// so that the batch build and the tests need none, and a test can put recorders in the table.
namespace ardvane::plugins {

inline constexpr unsigned GL_LINE_STRIP_MODE = 0x0003;  // the line-strip primitive of glBegin

struct gl_call_table {
    void (*LineWidth)(float width) = nullptr;
    void (*Begin)(unsigned mode) = nullptr;
    void (*End)() = nullptr;
    void (*Vertex3d)(double x, double y, double z) = nullptr;
    void (*Vertex3dv)(const double* v) = nullptr;
    void (*Color3f)(float r, float g, float b) = nullptr;

    // True when the table can draw (the viewer twin).
    bool bound() const { return Begin && End && Vertex3d; }
};
gl_call_table& gl_calls();
void reset_gl_calls();

}  // namespace ardvane::plugins
