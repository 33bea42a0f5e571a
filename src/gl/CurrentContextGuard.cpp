#include "CurrentContextGuard.h"

#include <QOpenGLContext>

CurrentContextGuard::CurrentContextGuard()
    : context_(QOpenGLContext::currentContext()),
      surface_(context_ ? context_->surface() : nullptr), hadContext_(context_ != nullptr)
{
}

CurrentContextGuard::~CurrentContextGuard()
{
    if (context_ && surface_) {
        if (QOpenGLContext::currentContext() != context_ || context_->surface() != surface_)
            context_->makeCurrent(surface_);
        return;
    }
    // None was current, or the one that was has gone with its surface.
    if (QOpenGLContext* current = QOpenGLContext::currentContext())
        current->doneCurrent();
}
