#pragma once

#include <array>
#include <cstdint>
#include <vector>

// A pyramid's next level: every axis halved by the mean of 2 × 2 × 2
// voxels, rounded half up. An odd side's last voxel is averaged with the
// neighbours that exist (4, 2 or 1 voxel at the edges), so that its value
// is a mean of real voxels and not darkened by a padding of zeros.
class ZarrHalving {
public:
    // The extents after halving: ceil(side / 2) on each axis.
    static std::array<std::int64_t, 3> halvedSize(const std::array<std::int64_t, 3>& size);

    // `voxels`: size[0] × size[1] × size[2] little-endian 16-bit words, x
    // fastest. Returns the halved level in the same layout, computed on
    // every core.
    static std::vector<unsigned char> halve(const unsigned char* voxels,
                                            const std::array<std::int64_t, 3>& size);
};
