/*
 * Draws a volume by ray casting in two stages. The box is first rasterised twice under a
 * perspective projection, once for the start and once for the end of each pixel's ray, into two
 * framebuffers. Then the window's matrices and framebuffer come back, and a quad in window pixels
 * runs the method's program over those positions. Both stages take their values from one
 * RayCastingParameters, computed once per draw, so the box and the march agree.
 */
#include "RayCastingPass.h"

#include "BoxGeometry.h"
#include "CheckGLError.h"
#include "ProgramUniforms.h"
#include "RayCastingParameters.h"
#include "ViewState.h"

#include <GL/glu.h>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_2_0>

namespace {

constexpr GLfloat kLightAmbient[] = {0.2f, 0.2f, 0.2f, 1.0f};
constexpr GLfloat kLightDiffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr GLfloat kLightSpecular[] = {0.5f, 0.5f, 0.5f, 1.0f};
constexpr GLfloat kLightPosition[] = {1.0f, 2.0f, 0.0f, 1.0f};

// Pushes the window's projection, which restore() pops. gluPerspective multiplies the current
// matrix, so the identity has to be loaded first.
void setProjection(QOpenGLFunctions_2_0& gl, const RayCastingParameters& p)
{
    gl.glMatrixMode(GL_PROJECTION);
    gl.glPushMatrix();
    gl.glLoadIdentity();
    gluPerspective(GLdouble(p.fovy), GLdouble(p.aspect), GLdouble(RayCastingParameters::kNear),
                   GLdouble(RayCastingParameters::kFar));
}

// T · Rx · Ry · Rz: the orientation turn applies to the box first, after
// the stand-up turn of a volume in patient space (OrientationMarker draws
// the same turn).
void setModelView(QOpenGLFunctions_2_0& gl, const RayCastingParameters& p, bool standUp)
{
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glPushMatrix();
    gl.glLoadIdentity();
    gl.glTranslatef(p.translateX, p.translateY, RayCastingParameters::kTranslateZ);
    gl.glRotatef(p.latitude, 1, 0, 0);
    gl.glRotatef(p.longitude, 0, 1, 0);
    gl.glRotatef(p.orientation, 0, 0, 1);
    if (standUp)
        gl.glRotatef(PatientView::kStandUpDegrees, 1, 0, 0);
}

void drawFaces(QOpenGLFunctions_2_0& gl)
{
    // The vertices of one face lie together in the array, so face times vertices per face is where
    // a face starts.
    for (int face = 0; face < BoxGeometry::kFaceCount; ++face)
        gl.glDrawArrays(GL_QUADS, face * BoxGeometry::kVerticesPerFace,
                        BoxGeometry::kVerticesPerFace);
}

// `culled` names the faces to drop, not those to draw: GL_BACK leaves the front faces. The clear
// is needed because pixels the box doesn't cover would otherwise keep the positions of an earlier
// frame.
void drawRayPositions(QOpenGLFunctions_2_0& gl, QOpenGLFunctions& fbo, GLenum culled,
                      GLuint framebuffer)
{
    fbo.glBindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glCullFace(culled);
    drawFaces(gl);
}

// Undoes setProjection() and setModelView(), one pop for each push. The model-view stack is popped
// last so that GL_MODELVIEW stays the current mode, which the glLoadIdentity() in drawWindowQuad()
// relies on.
void restore(QOpenGLFunctions_2_0& gl, QOpenGLFunctions& fbo, GLuint windowFramebuffer)
{
    fbo.glBindFramebuffer(GL_FRAMEBUFFER_EXT, windowFramebuffer);
    gl.glCullFace(GL_BACK);
    gl.glDisableClientState(GL_VERTEX_ARRAY);
    gl.glMatrixMode(GL_PROJECTION);
    gl.glPopMatrix();
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glPopMatrix();
}

void setLight(QOpenGLFunctions_2_0& gl)
{
    gl.glEnable(GL_LIGHTING);
    gl.glLightfv(GL_LIGHT0, GL_AMBIENT, kLightAmbient);
    gl.glLightfv(GL_LIGHT0, GL_DIFFUSE, kLightDiffuse);
    gl.glLightfv(GL_LIGHT0, GL_SPECULAR, kLightSpecular);
    // The GL transforms a light position by the model-view matrix current at this call. draw()
    // calls this after restore(), so the box's rotation does not carry the light along.
    gl.glLightfv(GL_LIGHT0, GL_POSITION, kLightPosition);
    gl.glEnable(GL_LIGHT0);
}

void setRayCastingUniforms(QOpenGLFunctions_2_0& gl, GLuint program, const RayCastingParameters& p,
                           int disabledShortcuts)
{
    const ProgramUniforms u(gl, program);
    u.set("steps", GLint(p.steps));
    u.set("stepmethod", GLint(p.stepmethod));
    u.set("stepsize", GLfloat(p.stepsize));
    u.set("maxsum", GLfloat(p.maxsum));
    u.setVec3("dataset_dimension", p.dataset_dimension.data());
    // Not one of the pass's own values: the benchmark's switch, 0 otherwise.
    u.set("disabledShortcuts", GLint(disabledShortcuts));
}

// Texture coordinates equal the window pixel coordinates, running from 0 to w and h rather than
// from 0 to 1.
void drawWindowQuad(QOpenGLFunctions_2_0& gl, const ViewState& s)
{
    const GLint w = GLint(s.w);
    const GLint h = GLint(s.h);
    gl.glLoadIdentity();
    gl.glBegin(GL_QUADS);
    gl.glTexCoord2i(0, 0);
    gl.glVertex2i(0, 0);
    gl.glTexCoord2i(w, 0);
    gl.glVertex2i(w, 0);
    gl.glTexCoord2i(w, h);
    gl.glVertex2i(w, h);
    gl.glTexCoord2i(0, h);
    gl.glVertex2i(0, h);
    gl.glEnd();
}

} // namespace

void RayCastingPass::draw(QOpenGLFunctions_2_0& gl, QOpenGLFunctions& fbo, const ViewState& s,
                          const SettingsSet& settings, GLuint windowFramebuffer,
                          int disabledShortcuts, bool keepIntensity)
{
    const BoxGeometry::Vertices box = BoxGeometry::vertices(s.size_x, s.size_y, s.size_z);
    const RayCastingParameters p =
        RayCastingParameters::compute(settings, s.w, s.h, s.statistics());

    setProjection(gl, p);
    CheckGLError(GLCheckPlace::kAfterProjection);
    setModelView(gl, p, s.patientView.inPatientSpace);

    gl.glColor4f(1, 1, 1, 1);
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    // The GL keeps only the pointer and reads the vertices at each glDrawArrays, so `box` has to
    // live until both position draws are done.
    gl.glVertexPointer(3, GL_FLOAT, 0, box.data());

    gl.glUseProgram(s.shader_raypos);
    ProgramUniforms(gl, s.shader_raypos).setVec3("size", p.size.data());

    drawRayPositions(gl, fbo, GL_BACK, s.fboFront);
    drawRayPositions(gl, fbo, GL_FRONT, s.fboBack);
    // Has to come before the quad: it rebinds the window's framebuffer, so the quad neither
    // overwrites the ray ends nor reads a texture still being drawn to.
    restore(gl, fbo, windowFramebuffer);

    setLight(gl);
    const GLuint program = s.program3D(p.method);
    gl.glUseProgram(program);
    setRayCastingUniforms(gl, program, p, disabledShortcuts);
    // Looked up by method, so a change of method can change the box even when the volume stays the
    // same.
    const OccupiedBox& occupied = s.occupiedBox(p.method);
    ProgramUniforms(gl, program).setVec3("occupiedLow", occupied.low.data());
    ProgramUniforms(gl, program).setVec3("occupiedHigh", occupied.high.data());
    ProgramUniforms(gl, program).set("keepIntensity", GLint(keepIntensity));
    drawWindowQuad(gl, s);
}
