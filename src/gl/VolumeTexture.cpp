/*
 * Passes a volume to the GL as a 3D texture and, separately, finds out whether the GL can hold it.
 * The refusal test describes the same format and extents as the upload, so its answer applies to
 * that upload and is useful only before it.
 */
#include "VolumeTexture.h"

#include "Volume.h"

#include <QOpenGLFunctions_2_0>

void VolumeTexture::upload(QOpenGLFunctions_2_0& gl, GLuint texture, const Volume& volume)
{
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_3D, texture);
    // Rows are packed without padding: 5 voxels take 10 bytes, and under the default alignment of
    // 4 the GL would step 12 and shear the image.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Clamped to the edge voxels, not to a border: GL_CLAMP would blend the
    // black border into the outer half voxel and darken every face.
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexImage3D(GL_TEXTURE_3D, 0, GL_LUMINANCE16, volume.x(), volume.y(), volume.z(), 0,
                    GL_LUMINANCE, GL_UNSIGNED_SHORT, volume.voxelBytes());
}

QString VolumeTexture::refusal(QOpenGLFunctions_2_0& gl, const Volume& volume)
{
    const QString extents =
        QStringLiteral("%1 × %2 × %3").arg(volume.x()).arg(volume.y()).arg(volume.z());
    GLint largest = 0;
    gl.glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &largest);
    // A side equal to the limit still fits.
    if (volume.x() > largest || volume.y() > largest || volume.z() > largest)
        return QStringLiteral(
                   "the graphics card takes at most %1 voxels along a side; the volume is %2")
            .arg(largest)
            .arg(extents);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexImage3D(GL_PROXY_TEXTURE_3D, 0, GL_LUMINANCE16, volume.x(), volume.y(), volume.z(), 0,
                    GL_LUMINANCE, GL_UNSIGNED_SHORT, nullptr);
    GLint width = 0;
    gl.glGetTexLevelParameteriv(GL_PROXY_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &width);
    // A proxy texture that does not fit raises no GL error; its width reads back as 0 instead.
    if (width == 0)
        return QStringLiteral("the graphics card cannot hold a volume of %1").arg(extents);
    return QString();
}
