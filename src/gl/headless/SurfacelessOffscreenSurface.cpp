/*
 * Passes the surface to Qt's base class, creating nothing in EGL.
 */
#include "SurfacelessOffscreenSurface.h"

SurfacelessOffscreenSurface::SurfacelessOffscreenSurface(QOffscreenSurface* surface)
    : QPlatformOffscreenSurface(surface)
{
}
