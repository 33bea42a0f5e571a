#pragma once

#include "Part.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The intensities of a volume being generated, x fastest, then y, then z
// (voxel (i, j, k) is element i + X·(j + Y·k)), held as floats until
// quantized. Parts are added by keeping the denser value.
class DensityVolume {
  public:
    static constexpr std::uint16_t kMaxIntensity = 4095;

    DensityVolume(int nx, int ny, int nz);

    int nx() const { return nx_; }
    int ny() const { return ny_; }
    int nz() const { return nz_; }

    // Rasterizes a part over its bounding box only.
    void add(const Part& part);
    // Multiplies every voxel by 1 + amplitude·white noise, so air stays 0.
    void addNoise(std::uint64_t seed, double amplitude);

    double at(int i, int j, int k) const { return values_[index(i, j, k)]; }
    // Rounded to the nearest integer and clamped to 0..4095.
    std::vector<std::uint16_t> quantized() const;

  private:
    struct Range {
        int lo[3];
        int hi[3]; // exclusive
        bool isEmpty() const { return lo[0] >= hi[0] || lo[1] >= hi[1] || lo[2] >= hi[2]; }
        std::size_t count() const {
            return std::size_t(hi[0] - lo[0]) * std::size_t(hi[1] - lo[1]) *
                   std::size_t(hi[2] - lo[2]);
        }
    };

    std::size_t index(int i, int j, int k) const {
        return std::size_t(i) +
               std::size_t(nx_) * (std::size_t(j) + std::size_t(ny_) * std::size_t(k));
    }
    // The voxels whose centres lie in the box, clipped to the volume.
    Range voxelsIn(const Box& box) const;
    void unitePrimitive(const Part& part, const Primitive& primitive, const Range& partRange,
                        std::vector<double>& distances) const;

    int nx_;
    int ny_;
    int nz_;
    std::vector<float> values_;
};
