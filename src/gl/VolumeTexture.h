#pragma once

#include <QString>
#include <qopengl.h>

class QOpenGLFunctions_2_0;
class Volume;

// The volume's voxels in the 3D texture on unit 0.
class VolumeTexture {
public:
    // Replaces level 0 of `texture` with the volume's voxels as 16-bit
    // luminance: unit 0 active, the texture bound, unpack alignment 1,
    // GL_CLAMP_TO_EDGE on s, t and r (a sample on a face reads the face's
    // voxels), GL_LINEAR filters. The alignment stays 1 and the texture stays
    // bound to unit 0. The voxel words are little-endian, as the
    // GL reads them on the little-endian machines we build for.
    static void upload(QOpenGLFunctions_2_0& gl, GLuint texture, const Volume& volume);

    // Why the GL cannot take the volume as a texture, asked of it without
    // changing any texture (the largest side it takes, then a proxy
    // texture of the volume's size); empty when it can.
    static QString refusal(QOpenGLFunctions_2_0& gl, const Volume& volume);
};
