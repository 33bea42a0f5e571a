#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The smallest box of whole bricks outside which a 3D method's empty-space
// skipping would skip every brick, so that a ray can start marching where it
// enters this box and stop where it leaves it. Computed from the bricks'
// occupancy (BrickGrid::occupancy) by the same rule the "3d" program skips
// by, so that clipping a ray to the box skips exactly samples the bricks
// would have skipped.
//
// Corners are in texture coordinates, brick faces at multiples of
// 1/kBricksPerAxis, widened by kMargin so that a sample the GPU rounds onto
// the face is inside. A box with no brick in it is empty: low above high.
struct OccupiedBox {
    static constexpr float kMargin = 1.0f / 4096.0f;

    std::array<float, 3> low{1.0f, 1.0f, 1.0f};
    std::array<float, 3> high{0.0f, 0.0f, 0.0f};

    bool isEmpty() const { return low[0] > high[0]; }

    // The box for 3D method `method` (RenderMethods::Method3D; an index
    // without a name as compositing): bricks with an opacity above 0 for the
    // compositing methods, an opacity of 0.5 for the isosurface, a value
    // above 0 for maximum and average intensity.
    static OccupiedBox forMethod(const std::vector<std::uint8_t>& occupancy, int method);
};
