#pragma once

#include "ColourTable.h"

#include <cstdint>
#include <vector>

// A coarse grid over the volume for empty-space skipping: per brick the
// smallest and largest voxel value that trilinear sampling anywhere inside
// the brick can mix. That is the brick's voxels with an apron on every side
// (a sample near a face blends the neighbour's voxels, and the GPU's
// rounding may put a sample near a face in either brick), cut off at the
// volume's faces: the voxel texture clamps to its edge voxels, so a sample
// at a face mixes those and nothing darker.
//
// The grid has kBricksPerAxis bricks along every axis, whatever the volume's
// extents: brick (i, j, k) covers the texture coordinates [i/32, (i+1)/32) ×
// [j/32, (j+1)/32) × [k/32, (k+1)/32). The shaders find a sample's brick as
// floor(p · 32) without knowing the volume's voxel counts, which the "2d"
// program is never told.
class BrickGrid {
public:
    static constexpr int kBricksPerAxis = 32;

    BrickGrid() = default;

    // X·Y·Z little-endian 16-bit voxels, x fastest. Extents must be non-zero.
    // One pass over the voxels for the bricks' own ranges, then the aprons.
    static BrickGrid compute(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                             const unsigned char* voxels);

    static constexpr int count() { return kBricksPerAxis; }
    std::size_t brickCount() const { return minimum_.size(); }
    bool isEmpty() const { return minimum_.empty(); }

    // Raw voxel values of brick (i, j, k).
    std::uint16_t minimum(int i, int j, int k) const { return minimum_[index(i, j, k)]; }
    std::uint16_t maximum(int i, int j, int k) const { return maximum_[index(i, j, k)]; }

    // What the "3d" program needs to know per brick under the colour table
    // `table`, four bytes per brick in brick order (i fastest):
    //  R 255 when an entry the brick's values can reach has opacity above 0
    //    (compositing sees something), else 0;
    //  G 255 when such an entry has opacity 0.5 or more as the table stores
    //    it (the byte 127, 0.5 truncated): the isosurface can start there;
    //  B an upper bound of the brick's largest value on the shaders' unit
    //    scale v·16/65535, in steps of 1/255; 255 stands for "1 or more" and
    //    never lets maximum intensity skip;
    //  A for a brick that every method skips (R, G and B all 0): 1 + the
    //    number of bricks on every side that every method skips too, at
    //    most 255, so that a ray can jump the whole cube of them at once;
    //    0 for a brick some method reads.
    // The reachable entries are those linear filtering of the table mixes for
    // values in [minimum, maximum], widened by one entry each side for the
    // rounding of the GPU's conversions; a maximum of exactly 0 reaches entry
    // 0 alone (and has B = 0), since 0 stays exact through them.
    std::vector<std::uint8_t> occupancy(const ColourTable::Bytes& table) const;

    // The entry range [first, last] of the colour table that values from
    // `lo` to `hi` (raw voxel values) can reach, as occupancy() uses it.
    static void entryRange(std::uint16_t lo, std::uint16_t hi, int* first, int* last);

    // The voxels [first, last] along an axis of `extent` voxels that samples
    // in brick `b` can mix.
    struct Span {
        int first;
        int last;
    };
    static Span span(int b, int extent);

private:
    static std::size_t index(int i, int j, int k)
    {
        return std::size_t(i) + std::size_t(kBricksPerAxis) *
                                    (std::size_t(j) + std::size_t(kBricksPerAxis) * std::size_t(k));
    }

    std::vector<std::uint16_t> minimum_;
    std::vector<std::uint16_t> maximum_;
};
