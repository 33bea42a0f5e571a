/*
 * Creates an off-screen surface and a context, reads the version text while that context is
 * current and lets OpenGLVersionCheck judge it; a failure on the way gives false.
 */
#include "PreCheckOpenGL.h"

#include "CurrentContextGuard.h"
#include "OpenGLVersionCheck.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

bool PreCheckOpenGL()
{
    // Declared first, so that it restores the previous context after the
    // temporary one has been destroyed.
    const CurrentContextGuard restore;

    QOffscreenSurface surface;
    surface.setFormat(QSurfaceFormat::defaultFormat());
    surface.create();
    if (!surface.isValid())
        return false;

    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create() || !context.makeCurrent(&surface))
        return false;
    const GLubyte* version = context.functions()->glGetString(GL_VERSION);
    // glGetString may return null, which becomes an empty text. The bytes are copied here, while
    // the context still exists.
    const QByteArray text(version ? reinterpret_cast<const char*>(version) : "");
    context.doneCurrent();
    return OpenGLVersionCheck::isSufficient(text);
}
