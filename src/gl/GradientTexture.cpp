#include "GradientTexture.h"

#include "Texture3D.h"
#include "ViewState.h"

#include <QOpenGLFunctions_2_0>

void GradientTexture::upload(QOpenGLFunctions_2_0& gl, GLuint texture,
                             const GradientVolume& gradients)
{
    // Clamped to the edge points, as the voxels are: a border would blend
    // the texel (0, 0, 0, 0), the direction (−1, −1, −1) with no length,
    // into the outer half texel.
    Texture3D::upload(gl, TextureUnit::kGradients, texture,
                      {GL_RGBA8, gradients.sizeX(), gradients.sizeY(), gradients.sizeZ(), GL_RGBA,
                       GL_UNSIGNED_BYTE, gradients.texels().data(), GL_LINEAR});
    gl.glActiveTexture(GL_TEXTURE0);
}

void GradientTexture::uploadUnlit(QOpenGLFunctions_2_0& gl, GLuint texture)
{
    // Direction 0 and length 0, as GradientVolume writes a flat point.
    static const std::uint8_t kFlat[4] = {128, 128, 128, 0};
    Texture3D::upload(gl, TextureUnit::kGradients, texture,
                      {GL_RGBA8, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kFlat, GL_NEAREST});
    gl.glActiveTexture(GL_TEXTURE0);
}
