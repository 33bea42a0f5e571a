#pragma once

#include "BrickGrid.h"
#include "ColourTable.h"

#include <qopengl.h>

class QOpenGLFunctions_2_0;

// The per-brick occupancy of the "3d" program's empty-space skipping, in a
// small RGBA8 3D texture on unit 4 (one texel per brick, nearest filtering).
class BrickTexture {
public:
    // Replaces level 0 of `texture` with `bricks.occupancy(table)` and
    // returns those texels (none for an empty grid). Leaves unit
    // `restoreUnit` active again afterwards (a GL_TEXTURE0 offset), so that
    // the callers' own unit conventions hold.
    static std::vector<std::uint8_t> upload(QOpenGLFunctions_2_0& gl, GLuint texture,
                                            const BrickGrid& bricks,
                                            const ColourTable::Bytes& table, int restoreUnit);
};
