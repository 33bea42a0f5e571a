#include "GradientTexture.h"

#include "ViewState.h"

#include <QOpenGLFunctions_2_0>

void GradientTexture::upload(QOpenGLFunctions_2_0& gl, GLuint texture,
                             const GradientVolume& gradients)
{
    gl.glActiveTexture(GL_TEXTURE0 + TextureUnit::kGradients);
    gl.glBindTexture(GL_TEXTURE_3D, texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Clamped to the edge points, as the voxels are: a border would blend
    // the texel (0, 0, 0, 0), the direction (−1, −1, −1) with no length,
    // into the outer half texel and turn the faces' lighting askew.
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, gradients.sizeX(), gradients.sizeY(),
                    gradients.sizeZ(), 0, GL_RGBA, GL_UNSIGNED_BYTE, gradients.texels().data());
    gl.glActiveTexture(GL_TEXTURE0);
}

void GradientTexture::uploadUnlit(QOpenGLFunctions_2_0& gl, GLuint texture)
{
    // Direction 0 and length 0, as GradientVolume writes a flat point.
    static const std::uint8_t kFlat[4] = {128, 128, 128, 0};
    gl.glActiveTexture(GL_TEXTURE0 + TextureUnit::kGradients);
    gl.glBindTexture(GL_TEXTURE_3D, texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kFlat);
    gl.glActiveTexture(GL_TEXTURE0);
}
