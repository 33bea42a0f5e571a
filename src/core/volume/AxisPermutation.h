#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A permutation and flips of a volume's three index axes, the lossless way
// of turning a volume onto other axes: axis a of the turned volume is axis
// fileAxis(a) of the file's, run backwards when flipped(a). No voxel is
// resampled, so turning back gives the same bytes.
class AxisPermutation {
public:
    using Extents = std::array<std::size_t, 3>;

    // Where the turned volume's voxels are in the file's voxel order (x
    // fastest): voxel (i, j, k) of the turned volume is the file's voxel
    // start + i·step[0] + j·step[1] + k·step[2] (steps may be negative).
    struct Walk {
        std::int64_t start = 0;
        std::array<std::int64_t, 3> step{1, 1, 1};
    };

    AxisPermutation() = default; // the identity
    // `fileAxis` a permutation of 0, 1, 2; else std::invalid_argument.
    AxisPermutation(std::array<int, 3> fileAxis, std::array<bool, 3> flipped);

    int fileAxis(int axis) const { return fileAxis_[std::size_t(axis)]; }
    bool flipped(int axis) const { return flipped_[std::size_t(axis)]; }
    bool isIdentity() const;

    // What the file gives per axis (extents, spacing), per axis of the turned
    // volume.
    template <class T> std::array<T, 3> turned(const std::array<T, 3>& perFileAxis) const
    {
        return {perFileAxis[std::size_t(fileAxis_[0])], perFileAxis[std::size_t(fileAxis_[1])],
                perFileAxis[std::size_t(fileAxis_[2])]};
    }

    // The file's index of the turned volume's voxel `index`, for a file of
    // `fileExtents`.
    Extents fileIndex(const Extents& index, const Extents& fileExtents) const;

    Walk walk(const Extents& fileExtents) const;

    bool operator==(const AxisPermutation&) const = default;

private:
    std::array<int, 3> fileAxis_{0, 1, 2};
    std::array<bool, 3> flipped_{false, false, false};
};
