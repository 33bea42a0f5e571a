/*
 * Validates an axis mapping on construction, so that fileIndex (one voxel) and walk (strides for a
 * whole loop) can index by it unchecked.
 */
#include "AxisPermutation.h"

#include <stdexcept>

AxisPermutation::AxisPermutation(std::array<int, 3> fileAxis, std::array<bool, 3> flipped)
    : fileAxis_(fileAxis), flipped_(flipped)
{
    std::array<bool, 3> seen{false, false, false};
    for (const int a : fileAxis_) {
        // The range test must come first: it keeps seen from being indexed out of bounds.
        if (a < 0 || a > 2 || seen[std::size_t(a)])
            throw std::invalid_argument("AxisPermutation: not a permutation of the three axes");
        seen[std::size_t(a)] = true;
    }
}

bool AxisPermutation::isIdentity() const
{
    return *this == AxisPermutation();
}

AxisPermutation::Extents AxisPermutation::fileIndex(const Extents& index,
                                                    const Extents& fileExtents) const
{
    Extents file{};
    for (std::size_t a = 0; a < 3; ++a) {
        const std::size_t f = std::size_t(fileAxis_[a]);
        // Flipped on an extent of 10, index 0 gives 9; an index past the extent would wrap, being
        // unsigned.
        file[f] = flipped_[a] ? fileExtents[f] - 1 - index[a] : index[a];
    }
    return file;
}

AxisPermutation::Walk AxisPermutation::walk(const Extents& fileExtents) const
{
    const std::array<std::int64_t, 3> stride{1, std::int64_t(fileExtents[0]),
                                             std::int64_t(fileExtents[0] * fileExtents[1])};
    Walk w;
    for (std::size_t a = 0; a < 3; ++a) {
        const std::size_t f = std::size_t(fileAxis_[a]);
        w.step[a] = flipped_[a] ? -stride[f] : stride[f];
        // A reversed axis starts at its far end: extents 4, 3, 2 with only y flipped give start 8,
        // step[1] -4.
        if (flipped_[a])
            w.start += std::int64_t(fileExtents[f] - 1) * stride[f];
    }
    return w;
}
