#pragma once

#include "GlName.h"

#include <QSize>
#include <qopengl.h>

class QOpenGLFunctions;
class QOpenGLFunctions_2_0;

// The float target the maximum and average intensity programs write their
// values into (RG32F rectangle texture on unit TextureUnit::kKeptIntensity,
// nearest filtering, and its framebuffer), so that a colour-table edit can
// recolour them. Made when first asked for at a size and given up at every
// other size: an export at a large size does not keep one. Names are this
// object's, made and destroyed with the context current.
class IntensityTarget {
public:
    // Gives the target storage of `size` unless it has it already; the
    // active texture unit and the framebuffer bound stay. False when the GL
    // has no float textures, runs out of memory or does not take the target
    // as complete: then the target is given up and the caller draws colours
    // directly.
    bool prepare(QOpenGLFunctions_2_0& gl, QOpenGLFunctions& fbo, QSize size);
    // Frees the storage; the next prepare makes it anew.
    void release();

    GLuint framebuffer() const { return framebuffer_.id(); }
    QSize size() const { return size_; }

private:
    bool allocate(QOpenGLFunctions_2_0& gl, QOpenGLFunctions& fbo, QSize size);

    GlName framebuffer_;
    GlName texture_;
    QSize size_;
};
