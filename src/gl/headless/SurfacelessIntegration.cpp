/*
 * Hands Qt the parts of a platform that shows nothing. initialize() registers one screen with Qt
 * and destroy() takes it back. The contexts made here all use the single display_ opened with the
 * integration, so the integration must outlive them. Events come through Qt's generic Unix
 * dispatcher.
 */
#include "SurfacelessIntegration.h"

#include "SurfacelessGlContext.h"
#include "SurfacelessOffscreenSurface.h"
#include "SurfacelessScreen.h"

#include <QOpenGLContext>
#include <QtGui/private/qgenericunixeventdispatcher_p.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

void SurfacelessIntegration::initialize()
{
    screen_ = new SurfacelessScreen;
    QWindowSystemInterface::handleScreenAdded(screen_, true);
}

void SurfacelessIntegration::destroy()
{
    // Removing the screen also deletes it, so the pointer is cleared afterwards and a second
    // destroy() does nothing.
    if (screen_)
        QWindowSystemInterface::handleScreenRemoved(screen_);
    screen_ = nullptr;
}

bool SurfacelessIntegration::hasCapability(Capability capability) const
{
    switch (capability) {
    case OpenGL:
    case ThreadedOpenGL:
    case RhiBasedRendering:
        return true;
    default:
        return QPlatformIntegration::hasCapability(capability);
    }
}

QPlatformWindow* SurfacelessIntegration::createPlatformWindow(QWindow* window) const
{
    return new QPlatformWindow(window);
}

QPlatformBackingStore* SurfacelessIntegration::createPlatformBackingStore(QWindow*) const
{
    return nullptr;
}

QPlatformOpenGLContext*
SurfacelessIntegration::createPlatformOpenGLContext(QOpenGLContext* context) const
{
    // Null when the context shares with no other. The cast holds because this integration creates
    // only SurfacelessGlContext objects.
    const auto* share = static_cast<const SurfacelessGlContext*>(context->shareHandle());
    return new SurfacelessGlContext(display_, context->format(), share);
}

QPlatformOffscreenSurface*
SurfacelessIntegration::createPlatformOffscreenSurface(QOffscreenSurface* surface) const
{
    return new SurfacelessOffscreenSurface(surface);
}

QAbstractEventDispatcher* SurfacelessIntegration::createEventDispatcher() const
{
    return createUnixEventDispatcher();
}
