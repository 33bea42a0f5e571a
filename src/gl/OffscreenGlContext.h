#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>

// A context of VolumeRenderer's format on an off-screen surface, current on
// the calling thread while the object lives: what the command line draws
// with, no window and no widget needed. The frames go to framebuffer
// objects; the surface's own buffer is never drawn into.
class OffscreenGlContext {
public:
    // Makes the context and makes it current; see isCurrent.
    OffscreenGlContext();
    // Leaves no context current. Whatever holds names of this context is to
    // be destroyed before.
    ~OffscreenGlContext();
    OffscreenGlContext(const OffscreenGlContext&) = delete;
    OffscreenGlContext& operator=(const OffscreenGlContext&) = delete;

    // False when the platform gave no context, or none of OpenGL 2.0 or
    // later that could be made current.
    bool isCurrent() const { return current_; }

private:
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    bool current_ = false;
};
