#pragma once

#include <QPointer>
#include <qopengl.h>

class QOpenGLContext;

// Owns one GL name (a texture, a framebuffer or a program) of the context
// that was current when it was made, and deletes it when it goes. Deleting
// needs that context current: the owners (VolumeRenderer, the view) are
// destroyed with it current, from the context's aboutToBeDestroyed or their
// own destructor. When the context has already gone, or another one is
// current, nothing is deleted: the name ends with its context. Move-only.
class GlName {
public:
    enum class Kind { Texture, Framebuffer, Program };

    GlName() = default;
    ~GlName();
    GlName(GlName&& other) noexcept;
    GlName& operator=(GlName&& other) noexcept;
    GlName(const GlName&) = delete;
    GlName& operator=(const GlName&) = delete;

    // A new name of the current context; an empty GlName (id() 0) without
    // a current context or when the GL delivers none.
    static GlName texture();
    static GlName framebuffer();
    // Takes over a program the current context made (LoadShaders).
    static GlName adoptProgram(GLuint program);

    GLuint id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }

private:
    GlName(Kind kind, GLuint id);
    void release();

    Kind kind_ = Kind::Texture;
    GLuint id_ = 0;
    QPointer<QOpenGLContext> context_;
};
