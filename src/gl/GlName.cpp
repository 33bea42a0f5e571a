/*
 * Ties each GL name to the context that was current when it was wrapped. The factories go through
 * the private constructor, which records that context. Moving zeroes the source, so one object at
 * a time owns a name, and both the destructor and move assignment delete through release.
 */
#include "GlName.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <utility>

GlName::GlName(Kind kind, GLuint id) : kind_(kind), id_(id)
{
    if (id_ != 0)
        context_ = QOpenGLContext::currentContext();
}

GlName::~GlName()
{
    release();
}

GlName::GlName(GlName&& other) noexcept
    : kind_(other.kind_), id_(std::exchange(other.id_, 0)), context_(std::move(other.context_))
{
}

GlName& GlName::operator=(GlName&& other) noexcept
{
    // Without this test a self-move would delete the name it is meant to keep.
    if (this != &other) {
        release();
        kind_ = other.kind_;
        id_ = std::exchange(other.id_, 0);
        context_ = std::move(other.context_);
    }
    return *this;
}

GlName GlName::texture()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    GLuint id = 0;
    if (context)
        context->functions()->glGenTextures(1, &id);
    return GlName(Kind::Texture, id);
}

GlName GlName::framebuffer()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    GLuint id = 0;
    if (context)
        context->functions()->glGenFramebuffers(1, &id);
    return GlName(Kind::Framebuffer, id);
}

GlName GlName::adoptProgram(GLuint program)
{
    return GlName(Kind::Program, QOpenGLContext::currentContext() ? program : 0);
}

void GlName::release()
{
    // Cleared before the checks, so the object ends up empty even when nothing can be deleted, and
    // a second call does nothing.
    const GLuint id = std::exchange(id_, 0);
    if (id == 0 || !context_ || QOpenGLContext::currentContext() != context_)
        return;
    QOpenGLFunctions& f = *context_->functions();
    switch (kind_) {
    case Kind::Texture:
        f.glDeleteTextures(1, &id);
        break;
    case Kind::Framebuffer:
        f.glDeleteFramebuffers(1, &id);
        break;
    case Kind::Program:
        f.glDeleteProgram(id);
        break;
    }
}
