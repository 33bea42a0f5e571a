/*
 * Loads the colour table into its 1D texture, ready for the shaders to look colours up with linear
 * blending between neighbouring entries.
 */
#include "TransferFunctionTexture.h"

#include <QOpenGLFunctions_2_0>

void TransferFunctionTexture::upload(QOpenGLFunctions_2_0& gl, GLuint texture,
                                     const ColourTable::Bytes& table)
{
    gl.glActiveTexture(GL_TEXTURE1);
    gl.glBindTexture(GL_TEXTURE_1D, texture);
    gl.glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    gl.glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Only level 0 exists; the default minifying filter expects mipmaps and would leave the
    // texture incomplete.
    gl.glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, ColourTable::kEntries, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    table.data());
}
