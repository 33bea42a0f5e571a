/*
 * Classifies the bricks by the colour table, uploads the result and hands the same texels back.
 */
#include "BrickTexture.h"

#include "Texture3D.h"
#include "ViewState.h"

#include <QOpenGLFunctions_2_0>

std::vector<std::uint8_t> BrickTexture::upload(QOpenGLFunctions_2_0& gl, GLuint texture,
                                               const BrickGrid& bricks,
                                               const ColourTable::Bytes& table, int restoreUnit)
{
    // Returns before any GL call, so the texture keeps its old texels and the active unit stays.
    if (bricks.isEmpty())
        return {};
    const std::vector<std::uint8_t> texels = bricks.occupancy(table);
    const GLsizei n = BrickGrid::count();
    // Nearest filtering keeps neighbouring bricks' values from blending.
    Texture3D::upload(gl, TextureUnit::kBricks, texture,
                      {GL_RGBA8, n, n, n, GL_RGBA, GL_UNSIGNED_BYTE, texels.data(), GL_NEAREST});
    gl.glActiveTexture(GLenum(GL_TEXTURE0 + restoreUnit));
    return texels;
}
