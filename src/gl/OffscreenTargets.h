#pragma once

#include "GlName.h"

#include <qopengl.h>

class QOpenGLFunctions;
class QOpenGLFunctions_2_0;
struct ViewState;

// The two colour targets of the ray-casting pass: fboFront renders into the
// rectangle texture frontTexture (unit 2, ray entries), fboBack into
// backTexture (unit 3, ray exits). No depth or stencil attachments. The
// four names are this object's (made and destroyed with the context
// current); the state holds copies for the passes.
class OffscreenTargets {
public:
    enum class Result { Ready, MissingName };

    // Makes any of the four names not made yet (once per context), gives
    // both textures GL_RGBA8 storage of state.w × state.h with GL_LINEAR
    // filters, attaches them and checks both framebuffers. On success binds
    // `windowFramebuffer` and returns Ready; leaves unit 3 active. A name the
    // GL does not deliver: "shit" in the log, nothing else changes. An
    // incomplete framebuffer is fatal: "Error: couldn't setup FBO %04x".
    Result reshape(QOpenGLFunctions_2_0& gl, QOpenGLFunctions& fbo, ViewState& state,
                   GLuint windowFramebuffer);

private:
    void makeNames(ViewState& state);

    GlName fboFront_;
    GlName fboBack_;
    GlName frontTexture_;
    GlName backTexture_;
};
