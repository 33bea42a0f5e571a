#include "BrickGrid.h"

#include "ParallelChunks.h"
#include "Volume.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kCount = BrickGrid::kBricksPerAxis;

// 0.5 in the table: 0.5 · 255 truncated.
constexpr std::uint8_t kIsoOpacityByte = 127;

// The value on the shaders' unit scale, times 255: the colour-table position.
double tablePosition(std::uint16_t raw)
{
    return double(raw) * 16.0 / 65535.0 * 255.0;
}

struct Range {
    std::uint16_t lo = 0xffff;
    std::uint16_t hi = 0;

    void add(std::uint16_t v)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    void add(const Range& r)
    {
        lo = std::min(lo, r.lo);
        hi = std::max(hi, r.hi);
    }
};

} // namespace

BrickGrid::Span BrickGrid::span(int b, int extent)
{
    // Samples of brick b have texel coordinates u in [b·n/32, (b+1)·n/32)
    // and mix voxels floor(u − 0.5) and the next; one voxel more on each
    // side absorbs the rounding of the GPU's own brick and texel arithmetic.
    // Beyond the faces the texture repeats the edge voxels (clamp to edge),
    // so the span stops at them.
    const double n = double(extent);
    const int first = int(std::floor(b * n / kCount - 0.5)) - 1;
    const int last = int(std::floor((b + 1) * n / kCount - 0.5)) + 2;
    return {std::max(first, 0), std::min(last, extent - 1)};
}

BrickGrid BrickGrid::compute(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                             const unsigned char* voxels)
{
    std::array<Span, kCount> sx{};
    std::array<Span, kCount> sy{};
    std::array<Span, kCount> sz{};
    for (int b = 0; b < kCount; ++b) {
        sx[std::size_t(b)] = span(b, x);
        sy[std::size_t(b)] = span(b, y);
        sz[std::size_t(b)] = span(b, z);
    }

    // Separable: the bricks' x spans of every row, then their y spans, then z.
    // The rows read every voxel: spread over the cores.
    std::vector<Range> rows(std::size_t(kCount) * y * z);
    ParallelChunks::run(std::size_t(y) * z, 1024, [&](std::size_t from, std::size_t to) {
        for (std::size_t row = from; row < to; ++row) {
            const unsigned char* p = voxels + 2 * row * x;
            for (int i = 0; i < kCount; ++i) {
                Range& r = rows[std::size_t(i) + kCount * row];
                for (int vx = sx[std::size_t(i)].first; vx <= sx[std::size_t(i)].last; ++vx)
                    r.add(Volume::voxelAt(p, std::size_t(vx)));
            }
        }
    });
    std::vector<Range> columns(std::size_t(kCount) * kCount * z);
    for (int vz = 0; vz < z; ++vz)
        for (int j = 0; j < kCount; ++j)
            for (int i = 0; i < kCount; ++i) {
                Range& r =
                    columns[std::size_t(i) + kCount * (std::size_t(j) + kCount * std::size_t(vz))];
                for (int vy = sy[std::size_t(j)].first; vy <= sy[std::size_t(j)].last; ++vy)
                    r.add(rows[std::size_t(i) + kCount * (std::size_t(vy) + std::size_t(y) * vz)]);
            }

    BrickGrid grid;
    grid.minimum_.assign(std::size_t(kCount) * kCount * kCount, 0);
    grid.maximum_.assign(grid.minimum_.size(), 0);
    for (int k = 0; k < kCount; ++k)
        for (int j = 0; j < kCount; ++j)
            for (int i = 0; i < kCount; ++i) {
                Range r;
                for (int vz = sz[std::size_t(k)].first; vz <= sz[std::size_t(k)].last; ++vz)
                    r.add(columns[std::size_t(i) +
                                  kCount * (std::size_t(j) + kCount * std::size_t(vz))]);
                grid.minimum_[index(i, j, k)] = r.lo;
                grid.maximum_[index(i, j, k)] = r.hi;
            }
    return grid;
}

void BrickGrid::entryRange(std::uint16_t lo, std::uint16_t hi, int* first, int* last)
{
    const int entries = ColourTable::kEntries;
    const double from = std::floor(tablePosition(lo)) - 1.0;
    // Zero needs no margin: the GPU's arithmetic keeps it exactly 0, which
    // lands on entry 0's centre. Empty air is mostly exact zeros.
    const double to = hi == 0 ? 0.0 : std::ceil(tablePosition(hi)) + 1.0;
    *first = int(std::clamp(from, 0.0, double(entries - 1)));
    *last = int(std::clamp(to, 0.0, double(entries - 1)));
}

namespace {

// A: for a brick that every method skips (R, G and B all 0), 1 + the number
// of bricks on every side of it that every method skips too (the Chebyshev
// distance to the nearest brick some method reads), at most 255; 0 for a
// brick some method reads. Bricks beyond the grid count as skipped: rays
// end at its faces. Grown one brick per round by a 3 × 3 × 3 erosion,
// separable into three passes along the axes.
void writeEmptyReach(std::vector<std::uint8_t>& bytes)
{
    constexpr int n = BrickGrid::kBricksPerAxis;
    const auto at = [](int i, int j, int k) { return std::size_t(i + n * (j + n * k)); };
    std::vector<std::uint8_t> empty(std::size_t(n) * n * n);
    for (std::size_t b = 0; b < empty.size(); ++b) {
        empty[b] = bytes[4 * b] == 0 && bytes[4 * b + 1] == 0 && bytes[4 * b + 2] == 0;
        bytes[4 * b + 3] = empty[b];
    }
    std::vector<std::uint8_t> next(empty.size());
    for (int round = 2; round <= std::min(n, 255); ++round) {
        bool any = false;
        for (int axis = 0; axis < 3; ++axis) {
            for (int k = 0; k < n; ++k)
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i) {
                        int c[3] = {i, j, k};
                        std::uint8_t keep = empty[at(i, j, k)];
                        for (int d = -1; d <= 1 && keep; d += 2) {
                            c[axis] += d;
                            if (c[axis] >= 0 && c[axis] < n)
                                keep = empty[at(c[0], c[1], c[2])];
                            c[axis] -= d;
                        }
                        next[at(i, j, k)] = keep;
                    }
            empty.swap(next);
        }
        for (std::size_t b = 0; b < empty.size(); ++b)
            if (empty[b]) {
                bytes[4 * b + 3] = std::uint8_t(round);
                any = true;
            }
        if (!any)
            break;
    }
}

} // namespace

std::vector<std::uint8_t> BrickGrid::occupancy(const ColourTable::Bytes& table) const
{
    std::vector<std::uint8_t> bytes(4 * brickCount());
    for (std::size_t b = 0; b < brickCount(); ++b) {
        int first = 0;
        int last = 0;
        entryRange(minimum_[b], maximum_[b], &first, &last);
        std::uint8_t opacity = 0;
        for (int e = first; e <= last; ++e)
            opacity = std::max(opacity, table[std::size_t(4 * e + 3)]);
        const double top = maximum_[b] == 0 ? 0.0 : std::ceil(tablePosition(maximum_[b])) + 1.0;
        bytes[4 * b + 0] = opacity > 0 ? 255 : 0;
        bytes[4 * b + 1] = opacity >= kIsoOpacityByte ? 255 : 0;
        bytes[4 * b + 2] = std::uint8_t(std::min(top, 255.0));
    }
    writeEmptyReach(bytes);
    return bytes;
}
