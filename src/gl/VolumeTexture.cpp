/*
 * Hands a volume's 16-bit voxels to the GL as one 3D texture; upload returns no failure, so
 * refusal has to be asked first.
 */
#include "VolumeTexture.h"

#include "Texture3D.h"
#include "ViewState.h"
#include "Volume.h"

#include <QOpenGLFunctions_2_0>

void VolumeTexture::upload(QOpenGLFunctions_2_0& gl, GLuint texture, const Volume& volume)
{
    Texture3D::upload(gl, TextureUnit::kVoxels, texture,
                      {GL_LUMINANCE16, volume.x(), volume.y(), volume.z(), GL_LUMINANCE,
                       GL_UNSIGNED_SHORT, volume.voxelBytes(), GL_LINEAR});
}

QString VolumeTexture::refusal(QOpenGLFunctions_2_0& gl, const Volume& volume)
{
    const QString extents =
        QStringLiteral("%1 × %2 × %3").arg(volume.x()).arg(volume.y()).arg(volume.z());
    GLint largest = 0;
    gl.glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &largest);
    // A side equal to the limit passes: with a limit of 2048, 2048 goes on to the proxy test and
    // 2049 is refused here.
    if (volume.x() > largest || volume.y() > largest || volume.z() > largest)
        return QStringLiteral(
                   "the graphics card takes at most %1 voxels along a side; the volume is %2")
            .arg(largest)
            .arg(extents);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The formats and extents must match those in upload, or the answer is about another texture.
    gl.glTexImage3D(GL_PROXY_TEXTURE_3D, 0, GL_LUMINANCE16, volume.x(), volume.y(), volume.z(), 0,
                    GL_LUMINANCE, GL_UNSIGNED_SHORT, nullptr);
    GLint width = 0;
    gl.glGetTexLevelParameteriv(GL_PROXY_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &width);
    // A proxy that does not fit raises no GL error; its width reads back as 0.
    if (width == 0)
        return QStringLiteral("the graphics card cannot hold a volume of %1").arg(extents);
    return QString();
}
