#pragma once

#include <array>
#include <cstdint>
#include <span>

// How many voxels of a volume hold each 12-bit intensity: bin b counts the
// voxels of value b for b in 0..4094, and the last bin, 4095, counts every
// voxel of value 4095 or more. The files hold 16-bit words, so values above
// the 12-bit range can occur; rather than being dropped, they are counted
// with the brightest 12-bit value, at the right end of the editor.
class IntensityHistogram {
public:
    static constexpr int kBins = 4096;
    // Every value a 16-bit voxel can hold.
    static constexpr int kValues = 65536;

    using Counts = std::array<std::uint64_t, kBins>;

    // All bins empty.
    IntensityHistogram() = default;

    // Folds the counts of all 16-bit values (valueCounts[v] voxels of value
    // v) into the 4096 bins.
    static IntensityHistogram fromValueCounts(std::span<const std::uint64_t, kValues> valueCounts);

    // Counts `voxelCount` little-endian 16-bit words starting at `voxels`
    // one by one. The loader gets its histogram from the statistics sweep
    // instead; this is the plain reference.
    static IntensityHistogram ofVoxels(const unsigned char* voxels, std::uint64_t voxelCount);

    // The count of `bin`; 0 for a bin outside 0..kBins - 1.
    std::uint64_t count(int bin) const;
    const Counts& counts() const { return counts_; }
    // Every voxel counted: the sum of all bins.
    std::uint64_t total() const { return total_; }
    // The largest bin's count (0 when all are empty).
    std::uint64_t maximum() const { return maximum_; }

    // Where bin b sits on the colour table's 0..1 axis: b·16/65535, the
    // location at which the colour table and the shaders read a voxel of
    // value b. The last bin is at 0.99977, just short of 1.
    static double location(int bin) { return double(bin) * 16.0 / 65535.0; }

    // Adds the counts of `other`: the histogram of both volumes together.
    IntensityHistogram& operator+=(const IntensityHistogram& other);

    bool operator==(const IntensityHistogram& other) const { return counts_ == other.counts_; }

private:
    void summarise();

    Counts counts_{};
    std::uint64_t total_ = 0;
    std::uint64_t maximum_ = 0;
};
