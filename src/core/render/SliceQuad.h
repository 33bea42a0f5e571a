#pragma once

#include "VolumeStatistics.h"

#include <array>
#include <cstdint>

// The one quad of the slice pass, in window pixel coordinates with its
// texture coordinates. A square is set on the longer window side, then
// stretched per viewing axis so that one voxel covers as many pixels across
// as up; s and t span the volume's extent along the two axes over [0, 1].
struct SettingsSet;

struct SliceQuad {
    struct Input {
        std::uint32_t w = 0; // drawable size in pixels
        std::uint32_t h = 0;
        float zoom = 1;             // zoom2DSlider
        float offsetX = 0;          // offsetX2DSlider
        float offsetY = 0;          // offsetY2DSlider
        std::int32_t direction = 0; // directionPopUp; stretches when in ViewingDirection's table
        VolumeStatistics volume;    // size_max, size_min, size_x, size_y, size_z
    };

    struct Vertex {
        std::int32_t x;
        std::int32_t y;
        float s;
        float t;

        bool operator==(const Vertex&) const = default;
    };

    std::uint32_t cx = 0; // centre, halves rounded down
    std::uint32_t cy = 0;
    std::int32_t ex = 0; // half-width and half-height of the quad
    std::int32_t ey = 0;
    float H = 0;  // half-range of the texture coordinates
    float tx = 0; // texture-coordinate centre
    float ty = 0;
    // Lower left, lower right, upper right, upper left: the drawing order.
    std::array<Vertex, 4> vertices{};

    static SliceQuad compute(const Input& in);

    // The input for a drawable of w × h pixels showing a volume with the
    // record's 2D zoom, offsets and viewing direction.
    static Input inputFor(const SettingsSet& settings, std::uint32_t w, std::uint32_t h,
                          const VolumeStatistics& volume);

    // The normalised extents along the image's horizontal (a) and vertical
    // (b) axes for a viewing direction (ViewingDirection's s and t); false
    // for a direction outside its table, which does not stretch.
    static bool axisExtents(std::int32_t direction, const VolumeStatistics& volume, float* a,
                            float* b);
};
