/*
 * Builds a surface and a context of the same format and records whether both are usable.
 */
#include "OffscreenGlContext.h"

#include "GlFunctions.h"
#include "VolumeRenderer.h"

OffscreenGlContext::OffscreenGlContext()
{
    const QSurfaceFormat format = VolumeRenderer::surfaceFormat();
    surface_.setFormat(format);
    surface_.create();
    context_.setFormat(format);
    // Each step needs the one before; && stops at the first failure.
    current_ = surface_.isValid() && context_.create() && context_.makeCurrent(&surface_) &&
               currentGL20() != nullptr;
}

OffscreenGlContext::~OffscreenGlContext()
{
    if (QOpenGLContext::currentContext() == &context_)
        context_.doneCurrent();
}
