#pragma once

#include <EGL/egl.h>
#include <QByteArray>
#include <QString>
#include <QSurfaceFormat>

// Mesa's surfaceless EGL platform (EGL_MESA_platform_surfaceless): a
// display with no window system, no surfaces and, on a machine without a
// render node, the software rasteriser. Contexts of desktop OpenGL's
// compatibility profile are made current with EGL_NO_SURFACE and draw into
// framebuffer objects only.
//
// The display is initialised on construction and left initialised for the
// rest of the process on destruction (EGL hands out one display per
// platform, shared by every owner); when any step fails, isOpen() is false
// and whyNot() says which.
class SurfacelessDisplay {
public:
    SurfacelessDisplay();
    ~SurfacelessDisplay();

    SurfacelessDisplay(const SurfacelessDisplay&) = delete;
    SurfacelessDisplay& operator=(const SurfacelessDisplay&) = delete;

    bool isOpen() const { return display_ != EGL_NO_DISPLAY; }
    QString whyNot() const { return whyNot_; }
    EGLDisplay display() const { return display_; }

    // A compatibility-profile context of at least `format`'s version (2.1
    // for an older request), sharing with `share` unless that is
    // EGL_NO_CONTEXT; EGL_NO_CONTEXT and a reason when EGL refuses.
    EGLContext createContext(const QSurfaceFormat& format, EGLContext share, QString* whyNot) const;

    // Reads from `context`, current without a surface for the call, what the
    // passes need (GL 2.0 or later, rectangle textures, framebuffer
    // objects); whatever was current before is current again afterwards.
    // Empty when all is there, else what is not.
    QString missingForThePasses(EGLContext context) const;

    // The GL_VERSION text of `context`, read as above; empty when it cannot
    // be made current.
    QByteArray versionText(EGLContext context) const;

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    QString whyNot_;
};
