/*
 * Uploads the bricks' occupancy under a colour table as a 3D texture and returns the same bytes,
 * so the caller can work from exactly what was uploaded. It needs a current context, leaves the
 * texture bound to the brick unit and makes restoreUnit active again. An empty grid returns early,
 * with no GL state touched.
 */
#include "BrickTexture.h"

#include "ViewState.h"

#include <QOpenGLFunctions_2_0>

std::vector<std::uint8_t> BrickTexture::upload(QOpenGLFunctions_2_0& gl, GLuint texture,
                                               const BrickGrid& bricks,
                                               const ColourTable::Bytes& table, int restoreUnit)
{
    if (bricks.isEmpty())
        return {};
    const std::vector<std::uint8_t> texels = bricks.occupancy(table);
    gl.glActiveTexture(GL_TEXTURE0 + TextureUnit::kBricks);
    gl.glBindTexture(GL_TEXTURE_3D, texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The default minifying filter expects mipmaps; with only level 0 uploaded, the texture would
    // be incomplete.
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    const GLsizei n = BrickGrid::count();
    gl.glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, n, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    texels.data());
    gl.glActiveTexture(GLenum(GL_TEXTURE0 + restoreUnit));
    return texels;
}
