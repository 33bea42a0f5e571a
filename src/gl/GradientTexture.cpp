#include "GradientTexture.h"

#include "ViewState.h"

#include <QOpenGLFunctions_2_0>

void GradientTexture::upload(QOpenGLFunctions_2_0& gl, GLuint texture,
                             const GradientVolume& gradients)
{
    gl.glActiveTexture(GL_TEXTURE0 + TextureUnit::kGradients);
    gl.glBindTexture(GL_TEXTURE_3D, texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, gradients.sizeX(), gradients.sizeY(),
                    gradients.sizeZ(), 0, GL_RGBA, GL_UNSIGNED_BYTE, gradients.texels().data());
    gl.glActiveTexture(GL_TEXTURE0);
}
