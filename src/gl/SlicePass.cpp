/*
 * Draws one slice or projection as a single textured quad. SliceParameters supplies the uniforms
 * and picks the program variant, while SliceQuad supplies the corners; both are computed from the
 * same settings. The program is made current first, because each uniform set after it goes to the
 * current program.
 */
#include "SlicePass.h"

#include "DisplayWindow.h"
#include "ProgramUniforms.h"
#include "RecolourPass.h"
#include "SettingsSet.h"
#include "SliceParameters.h"
#include "SliceQuad.h"
#include "ViewState.h"

#include <QOpenGLFunctions_2_0>

namespace {

void setSliceUniforms(QOpenGLFunctions_2_0& gl, GLuint program, const SliceParameters& p)
{
    const ProgramUniforms u(gl, program);
    u.set("stepsize", GLfloat(p.stepsize));
    u.set("depth", GLfloat(p.depth));
    u.set("side", GLint(p.side));
    u.set("maxsum", GLfloat(p.maxsum));
    u.set("flipAcross", GLint(p.flipAcross));
    u.set("flipUp", GLint(p.flipUp));
}

SliceQuad quadFor(const ViewState& s, const SettingsSet& settings)
{
    return SliceQuad::compute(SliceQuad::inputFor(settings, s.w, s.h, s.statistics()));
}

} // namespace

void SlicePass::draw(QOpenGLFunctions_2_0& gl, const ViewState& s, const SettingsSet& settings,
                     int disabledShortcuts, bool keepIntensity)
{
    const SliceParameters p = SliceParameters::compute(settings, s.maxsum, s.patientView);
    const GLuint program = s.program2D(p.method);
    gl.glUseProgram(program);
    setSliceUniforms(gl, program, p);
    // Not one of the pass's own values: the benchmark's switch, 0 otherwise.
    ProgramUniforms(gl, program).set("disabledShortcuts", GLint(disabledShortcuts));
    ProgramUniforms(gl, program).set("keepIntensity", GLint(keepIntensity));
    RecolourPass::setWindowUniforms(gl, program, DisplayWindow::of(settings));
    // With the identity here, the quad's integer vertices reach the projection unchanged, as
    // window pixels.
    gl.glLoadIdentity();

    // Computed after the uniforms but before glBegin, as the GL accepts little besides vertex data
    // until glEnd.
    const SliceQuad quad = quadFor(s, settings);
    gl.glBegin(GL_QUADS);
    for (const SliceQuad::Vertex& v : quad.vertices) {
        // glVertex takes the texture coordinate current at that moment, so the coordinate has to
        // be set before its vertex.
        gl.glTexCoord2f(v.s, v.t);
        gl.glVertex2i(v.x, v.y);
    }
    gl.glEnd();
}
