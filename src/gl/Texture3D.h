#pragma once

#include <qopengl.h>

class QOpenGLFunctions_2_0;

// The one way a 3D texture of the passes is filled: the voxels (unit 0),
// the bricks' occupancy (unit 4) and the gradients (unit 5).
class Texture3D {
public:
    struct Image {
        GLint internalFormat = 0;
        GLsizei x = 0;
        GLsizei y = 0;
        GLsizei z = 0;
        GLenum format = 0;
        GLenum type = 0;
        const void* texels = nullptr;
        // GL_LINEAR or GL_NEAREST, for both magnification and minification.
        GLint filter = GL_LINEAR;
    };

    // Makes `unit` (0 for GL_TEXTURE0) active, binds `texture` to it, sets
    // unpack alignment 1 (which stays), GL_CLAMP_TO_EDGE on s, t and r and
    // the image's filter, and replaces level 0 with the image. Clamped to
    // the edge texels, not to a border: GL_CLAMP would blend the black
    // border into the outer half texel and darken every face (or, for the
    // gradients, turn the faces' lighting askew). `unit` stays active.
    static void upload(QOpenGLFunctions_2_0& gl, int unit, GLuint texture, const Image& image);
};
