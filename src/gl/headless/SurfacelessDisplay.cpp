#include "SurfacelessDisplay.h"

#include "OpenGLVersionCheck.h"

#include <EGL/eglext.h>
#include <GL/gl.h>
#include <QList>

namespace {

bool hasToken(const char* list, const char* token)
{
    return list && QByteArray(list).split(' ').contains(QByteArray(token));
}

using GetString = const GLubyte* (*)(GLenum);

// glGetString of the current context, through EGL: the process links no GL
// library of its own for this path, and Mesa's EGL hands out core entry
// points too (EGL_KHR_get_all_proc_addresses).
QByteArray currentString(GLenum name)
{
    const auto getString = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
    const GLubyte* text = getString ? getString(name) : nullptr;
    return text ? QByteArray(reinterpret_cast<const char*>(text)) : QByteArray();
}

// Makes a context current for a query and, when it goes, the one that was
// current before (Qt's, if any) again: Qt keeps its own record of the
// current context and must not find EGL's changed behind its back.
class QueryScope {
public:
    QueryScope(EGLDisplay display, EGLContext context)
        : display_(eglGetCurrentDisplay()), draw_(eglGetCurrentSurface(EGL_DRAW)),
          read_(eglGetCurrentSurface(EGL_READ)), context_(eglGetCurrentContext()), ours_(display),
          made_(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    {
    }
    ~QueryScope()
    {
        if (context_ != EGL_NO_CONTEXT)
            eglMakeCurrent(display_, draw_, read_, context_);
        else
            eglMakeCurrent(ours_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    QueryScope(const QueryScope&) = delete;
    QueryScope& operator=(const QueryScope&) = delete;

    bool isCurrent() const { return made_; }

private:
    EGLDisplay display_;
    EGLSurface draw_;
    EGLSurface read_;
    EGLContext context_;
    EGLDisplay ours_;
    bool made_;
};

} // namespace

SurfacelessDisplay::SurfacelessDisplay()
{
    // Client extensions are queried without a display; an EGL without any
    // vendor library (no Mesa) answers with none of these.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasToken(client, "EGL_MESA_platform_surfaceless") ||
        !hasToken(client, "EGL_EXT_platform_base")) {
        whyNot_ = QStringLiteral("EGL has no surfaceless platform");
        return;
    }
    const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                                                 EGL_DEFAULT_DISPLAY, nullptr)
                                            : EGL_NO_DISPLAY;
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        whyNot_ = QStringLiteral("the surfaceless EGL display cannot be initialised (0x%1)")
                      .arg(unsigned(eglGetError()), 0, 16);
        return;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    const char* apis = eglQueryString(display, EGL_CLIENT_APIS);
    if (!hasToken(extensions, "EGL_KHR_surfaceless_context") ||
        !hasToken(extensions, "EGL_KHR_create_context") ||
        !hasToken(extensions, "EGL_KHR_no_config_context") || !hasToken(apis, "OpenGL")) {
        whyNot_ = QStringLiteral("the surfaceless EGL display has no desktop OpenGL context "
                                 "without a surface");
        return;
    }
    display_ = display;
}

// Left initialised, not terminated: EGL gives every owner the same display,
// so the platform opened after the probe finds the probe's driver still
// loaded instead of loading it a second time, and a context of Qt's current
// on it stays current; and a terminated display unloads Mesa's driver, whose
// allocations then read as leaks of an unknown module at exit (see
// GLDriverResidency).
SurfacelessDisplay::~SurfacelessDisplay() = default;

EGLContext SurfacelessDisplay::createContext(const QSurfaceFormat& format, EGLContext share,
                                             QString* whyNot) const
{
    // The passes are written against 2.1 with the fixed-function state of
    // the compatibility profile; Mesa gives its newest compatible version.
    const bool older = format.version() < qMakePair(2, 1);
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION_KHR,
                                 older ? 2 : format.majorVersion(),
                                 EGL_CONTEXT_MINOR_VERSION_KHR,
                                 older ? 1 : format.minorVersion(),
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT_KHR,
                                 EGL_NONE};
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *whyNot = QStringLiteral("EGL cannot bind desktop OpenGL");
        return EGL_NO_CONTEXT;
    }
    // No config: nothing is ever drawn to a surface of this display.
    EGLContext context = eglCreateContext(display_, EGL_NO_CONFIG_KHR, share, attributes);
    if (context == EGL_NO_CONTEXT)
        *whyNot = QStringLiteral("EGL refuses a compatibility context of OpenGL %1.%2 (0x%3)")
                      .arg(older ? 2 : format.majorVersion())
                      .arg(older ? 1 : format.minorVersion())
                      .arg(unsigned(eglGetError()), 0, 16);
    return context;
}

QString SurfacelessDisplay::missingForThePasses(EGLContext context) const
{
    QByteArray version;
    QList<QByteArray> extensions;
    {
        const QueryScope scope(display_, context);
        if (!scope.isCurrent())
            return QStringLiteral("the context cannot be made current without a surface");
        version = currentString(GL_VERSION);
        extensions = currentString(GL_EXTENSIONS).split(' ');
    }
    if (!OpenGLVersionCheck::isSufficient(version))
        return QStringLiteral("OpenGL \"%1\" is older than 2.0").arg(QString::fromLatin1(version));
    if (!extensions.contains("GL_ARB_texture_rectangle"))
        return QStringLiteral("no GL_ARB_texture_rectangle");
    if (!extensions.contains("GL_ARB_framebuffer_object") &&
        !extensions.contains("GL_EXT_framebuffer_object"))
        return QStringLiteral("no framebuffer objects");
    return {};
}

QByteArray SurfacelessDisplay::versionText(EGLContext context) const
{
    const QueryScope scope(display_, context);
    return scope.isCurrent() ? currentString(GL_VERSION) : QByteArray();
}
