/*
 * Keeps one float render target and remakes it when another size is asked for. prepare drops the
 * old target, allocates the new one and records the size last, so a recorded size stands for a
 * complete target. After a failure the object is empty and the next prepare tries again.
 */
#include "IntensityTarget.h"

#include "ViewState.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_2_0>

namespace {

// RG32F needs both: GL 3.0 made them core, a 2.1 context names them.
bool hasFloatTargets()
{
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    return context && context->hasExtension("GL_ARB_texture_float") &&
           context->hasExtension("GL_ARB_texture_rg");
}

} // namespace

bool IntensityTarget::prepare(QOpenGLFunctions_2_0& gl, QOpenGLFunctions& fbo, QSize size)
{
    // The framebuffer is tested too because a default QSize, as size_ is after release, equals an
    // invalid size passed in.
    if (size_ == size && framebuffer_)
        return true;
    release();
    if (size.isEmpty() || !hasFloatTargets())
        return false;
    // allocate switches the active unit, so it is saved here and put back on success and failure
    // alike.
    GLint unit = GL_TEXTURE0;
    gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    const bool ready = allocate(gl, fbo, size);
    gl.glActiveTexture(GLenum(unit));
    if (!ready) {
        release();
        return false;
    }
    size_ = size;
    return true;
}

bool IntensityTarget::allocate(QOpenGLFunctions_2_0& gl, QOpenGLFunctions& fbo, QSize size)
{
    texture_ = GlName::texture();
    framebuffer_ = GlName::framebuffer();
    if (!texture_ || !framebuffer_)
        return false;
    GLint previous = 0;
    gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gl.glActiveTexture(GL_TEXTURE0 + TextureUnit::kKeptIntensity);
    gl.glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture_.id());
    gl.glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Storage the GL refuses (its size) leaves the attachment incomplete;
    // the error itself stays for the frame's check to report.
    gl.glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RG32F, size.width(), size.height(), 0, GL_RG,
                    GL_FLOAT, nullptr);
    fbo.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
    fbo.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE_ARB,
                               texture_.id(), 0);
    // The status is that of the bound framebuffer, so it is read before the previous binding
    // returns.
    const bool complete = fbo.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    fbo.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return complete;
}

void IntensityTarget::release()
{
    // Assigning an empty GlName makes the move assignment delete the name held.
    framebuffer_ = GlName();
    texture_ = GlName();
    size_ = QSize();
}
