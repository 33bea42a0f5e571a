/*
 * Expands one table of corner signs into the box's vertex positions and derives the scale factors
 * that go with the same half extents. Positions and cornerSigns read the same table, so vertex
 * indexes agree between them.
 */
#include "BoxGeometry.h"

namespace {

// Corner signs per vertex, in face order x−, x+, y−, y+, z−, z+.
constexpr std::array<std::array<int, 3>, BoxGeometry::kVertexCount> kCorners = {{
    {-1, -1, -1}, {-1, -1, +1}, {-1, +1, +1}, {-1, +1, -1}, {+1, -1, -1}, {+1, +1, -1},
    {+1, +1, +1}, {+1, -1, +1}, {-1, -1, -1}, {+1, -1, -1}, {+1, -1, +1}, {-1, -1, +1},
    {-1, +1, -1}, {-1, +1, +1}, {+1, +1, +1}, {+1, +1, -1}, {-1, -1, -1}, {-1, +1, -1},
    {+1, +1, -1}, {+1, -1, -1}, {-1, -1, +1}, {+1, -1, +1}, {+1, +1, +1}, {-1, +1, +1},
}};

float withSign(int sign, float extent)
{
    return sign < 0 ? -extent : extent;
}

} // namespace

BoxGeometry::Vertices BoxGeometry::vertices(float size_x, float size_y, float size_z)
{
    Vertices table{};
    for (int v = 0; v < kVertexCount; ++v) {
        table[3 * v + 0] = withSign(kCorners[v][0], size_x);
        table[3 * v + 1] = withSign(kCorners[v][1], size_y);
        table[3 * v + 2] = withSign(kCorners[v][2], size_z);
    }
    return table;
}

std::array<int, 3> BoxGeometry::cornerSigns(int index)
{
    // A negative index becomes a huge unsigned one, so at() throws for it as for 24 and above.
    return kCorners.at(static_cast<std::size_t>(index));
}

BoxGeometry::Vec3 BoxGeometry::sizeReciprocals(float size_x, float size_y, float size_z)
{
    // No extent may be zero, or the reciprocal is not finite.
    return {1.0f / size_x, 1.0f / size_y, 1.0f / size_z};
}

BoxGeometry::Vec3 BoxGeometry::datasetDimension(float size_max, float size_x, float size_y,
                                                float size_z)
{
    // With size_max 512, a half extent of 0.5 gives 256 voxels.
    return {size_max * size_x, size_max * size_y, size_max * size_z};
}
