#pragma once

#include <array>
#include <cstdint>

class IntensityHistogram;

// The numbers both rendering passes derive from a volume: its extents
// normalised to the longest side, the longest and shortest extents in voxels,
// and `maxsum`, the largest mean of v·16/65535 along z over all (i, j)
// columns.
struct VolumeStatistics {
    float size_max = 0;
    float size_min = 0;
    float size_x = 0;
    float size_y = 0;
    float size_z = 0;
    float maxsum = 0;

    // Extents and maxsum of an X × Y × Z volume whose voxels (x fastest, then
    // y, then z) are read as little-endian 16-bit words starting at `voxels`.
    // Extents must be non-zero. One sequential sweep over the voxels, which
    // also fills `histogram` with the voxels' intensities when one is given.
    static VolumeStatistics compute(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                    const unsigned char* voxels,
                                    IntensityHistogram* histogram = nullptr);

    // The extents as physical sizes: each extent times its axis's voxel
    // spacing over the smallest spacing, so that the passes' "voxels" are
    // cubes of the finest spacing and the box has the volume's true shape.
    // Spacing 1 × 1 × 1 gives compute()'s sizes exactly; maxsum stays.
    void setPhysicalExtents(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                            const std::array<float, 3>& spacing);

    // maxsum alone, the sweep in memory order used by compute() (ranges of
    // columns side by side on every core for a large volume), counting the
    // histogram on the way when `histogram` is not null. The result is the
    // same with or without the histogram, on any number of cores.
    static float maxsumSequential(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                  const unsigned char* voxels,
                                  IntensityHistogram* histogram = nullptr);

    // maxsum in the column-by-column order (i outer, j inner, k innermost)
    // that defines it; strides through memory by X·Y words per step. Kept as
    // the reference for tests and the benchmark.
    static float maxsumColumnOrder(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                   const unsigned char* voxels);
};
