#include "RecolourPass.h"

#include "ProgramUniforms.h"
#include "RenderMethods.h"
#include "ViewState.h"

#include <QOpenGLFunctions_2_0>

bool RecolourPass::recolours(bool twoD, int method)
{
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

void RecolourPass::draw(QOpenGLFunctions_2_0& gl, const ViewState& s, bool premultiplied)
{
    gl.glUseProgram(s.shader_recolour);
    ProgramUniforms(gl, s.shader_recolour).set("premultiplied", GLint(premultiplied));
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
