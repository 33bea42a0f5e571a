#include "VolumeTexture.h"

#include "Volume.h"

#include <QOpenGLFunctions_2_0>

void VolumeTexture::upload(QOpenGLFunctions_2_0& gl, GLuint texture, const Volume& volume)
{
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_3D, texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexImage3D(GL_TEXTURE_3D, 0, GL_LUMINANCE16, volume.x(), volume.y(), volume.z(), 0,
                    GL_LUMINANCE, GL_UNSIGNED_SHORT, volume.voxelBytes());
}
