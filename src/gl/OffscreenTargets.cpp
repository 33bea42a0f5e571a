#include "OffscreenTargets.h"

#include "FatalError.h"
#include "ViewState.h"

#include <QOpenGLFunctions>
#include <QOpenGLFunctions_2_0>

namespace {

void giveStorage(QOpenGLFunctions_2_0& gl, GLenum unit, GLuint texture, const ViewState& s)
{
    gl.glActiveTexture(unit);
    gl.glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    gl.glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, GLsizei(s.w), GLsizei(s.h), 0, GL_RGBA,
                    GL_UNSIGNED_BYTE, nullptr);
}

// Binds `framebuffer` with `texture` as its colour attachment and checks it;
// an incomplete one is fatal.
void attachAndCheck(QOpenGLFunctions& fbo, GLuint framebuffer, GLuint texture)
{
    fbo.glBindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
    fbo.glFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                               GL_TEXTURE_RECTANGLE_ARB, texture, 0);
    const GLenum status = fbo.glCheckFramebufferStatus(GL_FRAMEBUFFER_EXT);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT)
        FatalError::report(QString::asprintf("Error: couldn't setup FBO %04x", unsigned(status)));
}

} // namespace

void OffscreenTargets::makeNames(ViewState& s)
{
    if (!fboFront_)
        fboFront_ = GlName::framebuffer();
    if (!fboBack_)
        fboBack_ = GlName::framebuffer();
    if (!frontTexture_)
        frontTexture_ = GlName::texture();
    if (!backTexture_)
        backTexture_ = GlName::texture();
    s.fboFront = fboFront_.id();
    s.fboBack = fboBack_.id();
    s.frontTexture = frontTexture_.id();
    s.backTexture = backTexture_.id();
}

OffscreenTargets::Result OffscreenTargets::reshape(QOpenGLFunctions_2_0& gl, QOpenGLFunctions& fbo,
                                                   ViewState& s, GLuint windowFramebuffer)
{
    makeNames(s);
    if (s.fboFront == 0 || s.fboBack == 0 || s.frontTexture == 0 || s.backTexture == 0) {
        qWarning("shit");
        return Result::MissingName;
    }
    // A zero-sized attachment makes a framebuffer incomplete, which would end
    // the process for a view that a layout squeezed to nothing; such a view
    // draws nothing, so its targets keep their storage until it grows again.
    if (s.w == 0 || s.h == 0) {
        fbo.glBindFramebuffer(GL_FRAMEBUFFER_EXT, windowFramebuffer);
        return Result::Ready;
    }
    giveStorage(gl, GL_TEXTURE2, s.frontTexture, s);
    giveStorage(gl, GL_TEXTURE3, s.backTexture, s);
    attachAndCheck(fbo, s.fboFront, s.frontTexture);
    attachAndCheck(fbo, s.fboBack, s.backTexture);
    fbo.glBindFramebuffer(GL_FRAMEBUFFER_EXT, windowFramebuffer);
    return Result::Ready;
}
