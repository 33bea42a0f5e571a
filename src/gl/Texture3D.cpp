/*
 * Fills a 3D texture and sets its sampling state in one call.
 */
#include "Texture3D.h"

#include <QOpenGLFunctions_2_0>

void Texture3D::upload(QOpenGLFunctions_2_0& gl, int unit, GLuint texture, const Image& image)
{
    gl.glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    gl.glBindTexture(GL_TEXTURE_3D, texture);
    // The default alignment of 4 would expect padded rows: three one-byte texels would be read as
    // four.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, image.filter);
    // The default minification filter needs mipmaps, and only level 0 is filled here.
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, image.filter);
    gl.glTexImage3D(GL_TEXTURE_3D, 0, image.internalFormat, image.x, image.y, image.z, 0,
                    image.format, image.type, image.texels);
}
