#pragma once

#include <EGL/egl.h>
#include <QSurfaceFormat>
#include <qpa/qplatformopenglcontext.h>

class SurfacelessDisplay;

// A QOpenGLContext's platform half on a SurfacelessDisplay: made current
// without a surface whatever QSurface it is given, so that it draws only
// into framebuffer objects (QOpenGLWidget's, QOpenGLFramebufferObject's,
// the passes' own). Its format() reports the version Mesa gave, so that
// QOpenGLFunctions_2_0 and the like resolve against the real context.
class SurfacelessGlContext : public QPlatformOpenGLContext {
public:
    // `display` is not owned and outlives the context; `share` may be null.
    SurfacelessGlContext(const SurfacelessDisplay& display, const QSurfaceFormat& requested,
                         const SurfacelessGlContext* share);
    ~SurfacelessGlContext() override;

    SurfacelessGlContext(const SurfacelessGlContext&) = delete;
    SurfacelessGlContext& operator=(const SurfacelessGlContext&) = delete;

    QSurfaceFormat format() const override { return format_; }
    bool makeCurrent(QPlatformSurface* surface) override;
    void doneCurrent() override;
    // There is nothing on screen to swap to.
    void swapBuffers(QPlatformSurface*) override {}
    QFunctionPointer getProcAddress(const char* procName) override;
    bool isValid() const override { return context_ != EGL_NO_CONTEXT; }
    bool isSharing() const override { return sharing_; }

private:
    EGLDisplay display_;
    EGLContext context_ = EGL_NO_CONTEXT;
    QSurfaceFormat format_;
    bool sharing_ = false;
};
