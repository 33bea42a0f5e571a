#pragma once

#include <QPointer>

class QOpenGLContext;
class QSurface;

// Remembers the calling thread's current OpenGL context and its surface, and
// makes them current again when it goes out of scope; when none was current,
// leaves none current. For code that must use a context of its own without
// disturbing whoever was drawing.
class CurrentContextGuard {
public:
    CurrentContextGuard();
    ~CurrentContextGuard();

    CurrentContextGuard(const CurrentContextGuard&) = delete;
    CurrentContextGuard& operator=(const CurrentContextGuard&) = delete;

private:
    QPointer<QOpenGLContext> context_;
    QSurface* surface_ = nullptr;
    bool hadContext_ = false;
};
