#pragma once

#include "SurfacelessDisplay.h"

#include <qpa/qplatformintegration.h>

class SurfacelessScreen;

// The platform of Qt's that quenfar-cli's off-screen rendering starts on
// when there is no display: OpenGL contexts on Mesa's surfaceless EGL
// (SurfacelessGlContext), off-screen surfaces, a screen for widgets' DPI,
// native windows that are never shown, and no backing stores, since
// nothing is painted but into framebuffer objects.
class SurfacelessIntegration : public QPlatformIntegration {
public:
    SurfacelessIntegration() = default;
    ~SurfacelessIntegration() override = default;

    SurfacelessIntegration(const SurfacelessIntegration&) = delete;
    SurfacelessIntegration& operator=(const SurfacelessIntegration&) = delete;

    // False (and nothing should use the integration) when the display did
    // not open.
    bool isUsable() const { return display_.isOpen(); }

    void initialize() override;
    void destroy() override;
    bool hasCapability(Capability capability) const override;
    QPlatformWindow* createPlatformWindow(QWindow* window) const override;
    QPlatformBackingStore* createPlatformBackingStore(QWindow* window) const override;
    QPlatformOpenGLContext* createPlatformOpenGLContext(QOpenGLContext* context) const override;
    QPlatformOffscreenSurface*
    createPlatformOffscreenSurface(QOffscreenSurface* surface) const override;
    QAbstractEventDispatcher* createEventDispatcher() const override;

private:
    SurfacelessDisplay display_;
    SurfacelessScreen* screen_ = nullptr; // owned by Qt once added
};
