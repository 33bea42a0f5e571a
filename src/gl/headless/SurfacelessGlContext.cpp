/*
 * Creates, binds and destroys an EGL context for Qt without any surface. The constructor gets the
 * context from SurfacelessDisplay, then has it made current briefly to read its version, so that
 * format_ describes the real context. A failed creation leaves context_ at EGL_NO_CONTEXT, which
 * isValid() reports. makeCurrent and doneCurrent pass EGL_NO_SURFACE for both drawing and reading.
 */
#include "SurfacelessGlContext.h"

#include "SurfacelessDisplay.h"

#include <QRegularExpression>
#include <QtDebug>

namespace {

// "4.5 (Compatibility Profile) Mesa 22.3.6" → 4, 5; nothing for a text that
// does not start with a version.
std::optional<std::pair<int, int>> parseVersion(const QByteArray& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return std::nullopt;
    return std::pair{m.captured(1).toInt(), m.captured(2).toInt()};
}

} // namespace

SurfacelessGlContext::SurfacelessGlContext(const SurfacelessDisplay& display,
                                           const QSurfaceFormat& requested,
                                           const SurfacelessGlContext* share)
    : display_(display.display())
{
    QString whyNot;
    context_ = display.createContext(requested, share ? share->context_ : EGL_NO_CONTEXT, &whyNot);
    if (context_ == EGL_NO_CONTEXT) {
        // The object is still constructed, but invalid; format_ and sharing_ keep their defaults.
        qWarning("%s", qPrintable(whyNot));
        return;
    }
    sharing_ = share != nullptr;
    format_ = requested;
    format_.setRenderableType(QSurfaceFormat::OpenGL);
    format_.setProfile(QSurfaceFormat::CompatibilityProfile);
    // When the version text is empty or does not start with two numbers, format_ keeps the
    // requested version.
    if (const auto version = parseVersion(display.versionText(context_)))
        format_.setVersion(version->first, version->second);
}

SurfacelessGlContext::~SurfacelessGlContext()
{
    if (context_ != EGL_NO_CONTEXT) {
        // EGL only marks a context for deletion while it is current, so it is released from this
        // thread before it is destroyed.
        if (eglGetCurrentContext() == context_)
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
}

bool SurfacelessGlContext::makeCurrent(QPlatformSurface*)
{
    // Another API may have been bound on this thread since (EGL keeps one
    // per thread).
    eglBindAPI(EGL_OPENGL_API);
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void SurfacelessGlContext::doneCurrent()
{
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

QFunctionPointer SurfacelessGlContext::getProcAddress(const char* procName)
{
    return eglGetProcAddress(procName);
}
