#pragma once

#include <qpa/qplatformoffscreensurface.h>

// A QOffscreenSurface on the surfaceless platform: no pixels of its own
// (its contexts draw into framebuffer objects), only valid, so that
// QOpenGLContext::makeCurrent accepts it.
class SurfacelessOffscreenSurface : public QPlatformOffscreenSurface {
public:
    explicit SurfacelessOffscreenSurface(QOffscreenSurface* surface);

    bool isValid() const override { return true; }
};
