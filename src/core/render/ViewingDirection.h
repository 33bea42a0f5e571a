#pragma once

#include <array>
#include <cstdint>

// The 2D mode's viewing directions by directionPopUp index: the volume axes
// (0 x, 1 y, 2 z) that the image's s (across) and t (up) coordinates span,
// the axis the depth runs along, and the side of it the viewer looks from.
// With the image's axes right and up, a right-handed view puts the viewer
// on the high side of z and x and on the low side of y.
//
// The one table for the slice quad's stretching, the pointer's readout and
// the "2d" program, to which ShaderSet hands it as #defines.
struct ViewingDirection {
    int s;
    int t;
    int depth;
    // The projections walk from the viewer: a fraction u along the axis
    // from it lies at depth 1 − u from the high side, at u from the low.
    bool fromHighSide;

    static constexpr int kCount = 3;
    // How an index outside the table samples; such an index does not
    // stretch the quad.
    static constexpr int kFallback = 1;

    static const std::array<ViewingDirection, kCount> kTable;

    static constexpr bool inTable(std::int32_t direction)
    {
        return direction >= 0 && direction < kCount;
    }

    // The entry a direction samples with: its own, or kFallback's.
    static constexpr const ViewingDirection& of(std::int32_t direction);
};

inline constexpr std::array<ViewingDirection, ViewingDirection::kCount> ViewingDirection::kTable = {
    {
        {0, 2, 1, false}, // x across, z up, depth along y from its low side
        {0, 1, 2, true},  // x across, y up, depth along z from its high side
        {1, 2, 0, true},  // y across, z up, depth along x from its high side
    }};

constexpr const ViewingDirection& ViewingDirection::of(std::int32_t direction)
{
    return kTable[std::size_t(inTable(direction) ? direction : kFallback)];
}

// Each entry names the three axes once.
static_assert([] {
    for (const ViewingDirection& d : ViewingDirection::kTable)
        if (d.s + d.t + d.depth != 3 || d.s == d.t || d.s == d.depth || d.t == d.depth || d.s < 0 ||
            d.t < 0 || d.depth < 0)
            return false;
    return true;
}());
