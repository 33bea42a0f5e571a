/*
 * Turns kept intensity values into colours with one window-filling quad, and decides which methods
 * need that step. The window uniforms are set by a function of their own because SlicePass uses it
 * for its program too.
 */
#include "RecolourPass.h"

#include "DisplayWindow.h"
#include "ProgramUniforms.h"
#include "RenderMethods.h"
#include "ViewState.h"

#include <QOpenGLFunctions_2_0>

bool RecolourPass::recolours(bool twoD, int method)
{
    // Each mode has its own method constants, so `method` can only be read together with `twoD`.
    if (twoD)
        return method == RenderMethods::MaximumIntensity2D ||
               method == RenderMethods::AverageIntensity2D;
    return method == RenderMethods::MaximumIntensity3D ||
           method == RenderMethods::AverageIntensity3D;
}

bool RecolourPass::premultiplies(bool twoD, int method)
{
    return !twoD && method == RenderMethods::MaximumIntensity3D;
}

void RecolourPass::setWindowUniforms(QOpenGLFunctions_2_0& gl, unsigned program,
                                     const DisplayWindow& window)
{
    // On the unit scale v·16/65535 of intensity(); the full window sets
    // none but the switch.
    const ProgramUniforms u(gl, program);
    u.set("windowed", GLint(!window.isFull()));
    if (window.isFull())
        return;
    // Example: low 100 and width 400 give windowLow 1600/65535, about 0.0244, and windowScale
    // 65535/6400, about 10.24. The width must not be 0, since the scale is its reciprocal.
    constexpr double kUnit = 16.0 / 65535.0;
    u.set("windowLow", GLfloat(window.low() * kUnit));
    u.set("windowScale", GLfloat(1.0 / (window.width() * kUnit)));
}

void RecolourPass::draw(QOpenGLFunctions_2_0& gl, const ViewState& s, bool premultiplied,
                        const DisplayWindow& window)
{
    gl.glUseProgram(s.shader_recolour);
    ProgramUniforms(gl, s.shader_recolour).set("premultiplied", GLint(premultiplied));
    setWindowUniforms(gl, s.shader_recolour, window);
    const GLint w = GLint(s.w);
    const GLint h = GLint(s.h);
    gl.glLoadIdentity();
    gl.glBegin(GL_QUADS);
    gl.glVertex2i(0, 0);
    gl.glVertex2i(w, 0);
    gl.glVertex2i(w, h);
    gl.glVertex2i(0, h);
    gl.glEnd();
}
