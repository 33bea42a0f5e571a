#include "VolumeStatistics.h"

#include "IntensityHistogram.h"
#include "ParallelChunks.h"
#include "Volume.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

namespace {

// One step of a column's running mean: the sum is kept in single precision,
// each term (v << 4) / 65535 is formed and added in double precision.
inline float accumulate(float sum, std::uint16_t v)
{
    return static_cast<float>(static_cast<double>(sum) +
                              static_cast<double>(static_cast<unsigned>(v) << 4) / 65535.0);
}

// The term of every possible voxel value, computed once: a lookup replaces
// a division per voxel and yields the very same doubles.
const double* termTable()
{
    static const std::vector<double> terms = [] {
        std::vector<double> t(IntensityHistogram::kValues);
        for (unsigned v = 0; v < t.size(); ++v)
            t[v] = static_cast<double>(v << 4) / 65535.0;
        return t;
    }();
    return terms.data();
}

// Voxels tested for zero at once: two 64-bit words.
constexpr std::size_t kRun = 8;

inline bool allZero(const unsigned char* p)
{
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + sizeof a, sizeof b);
    return (a | b) == 0;
}

// One voxel's step: its term onto its column's sum, and, when counting, one
// more voxel of its value. The value indexes all 65536 counts directly, so
// counting costs no clamp per voxel; the fold to 12 bits comes at the end.
template <bool kCount>
inline void addVoxel(float& sum, const unsigned char* voxels, std::size_t index, const double* term,
                     std::uint64_t* valueCounts)
{
    const std::uint16_t v = Volume::voxelAt(voxels, index);
    sum = static_cast<float>(static_cast<double>(sum) + term[v]);
    if constexpr (kCount)
        ++valueCounts[v];
}

// The sums of all columns, in file order. Every column's sum receives its
// terms in k order, exactly as in the column-by-column definition, so the
// rounding of each sum is the same; only the interleaving between columns
// differs, which does not matter.
//
// Runs of zero voxels are skipped: a zero's term is +0.0, and a non-negative
// single-precision sum plus +0.0, rounded back to single, is that sum to the
// bit. Most of a typical scan is air, so this skips most of the work; the
// skipped zeros are only counted. Returns the number of voxels skipped.
//
// Only the columns [first, last) of each slice: disjoint ranges of columns
// can be swept side by side.
template <bool kCount>
std::uint64_t sweepColumns(std::size_t slice, std::size_t z, const unsigned char* voxels,
                           std::vector<float>& sums, std::uint64_t* valueCounts, std::size_t first,
                           std::size_t last)
{
    const double* term = termTable();
    std::uint64_t skippedRuns = 0;
    for (std::size_t k = 0; k < z; ++k) {
        const unsigned char* p = voxels + 2 * (k * slice + first);
        std::size_t c = first;
        for (; c + kRun <= last; c += kRun, p += 2 * kRun) {
            if (allZero(p)) {
                ++skippedRuns;
                continue;
            }
            for (std::size_t j = 0; j < kRun; ++j)
                addVoxel<kCount>(sums[c + j], p, j, term, valueCounts);
        }
        for (; c < last; ++c, p += 2)
            addVoxel<kCount>(sums[c], p, 0, term, valueCounts);
    }
    return skippedRuns * kRun;
}

// Columns a thread takes at least: below about a million voxels a volume is
// swept on the calling thread alone.
constexpr std::size_t kColumnsPerChunk = 4096;

float largestMean(const std::vector<float>& sums, std::uint16_t z)
{
    // All sums are non-negative and none is NaN, so the largest value does not
    // depend on the order in which the columns are compared.
    float maxsum = 0.0f;
    for (float sum : sums)
        if (sum > maxsum)
            maxsum = sum;
    return maxsum / static_cast<float>(z);
}

} // namespace

VolumeStatistics VolumeStatistics::compute(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                           const unsigned char* voxels,
                                           IntensityHistogram* histogram)
{
    VolumeStatistics s;
    s.setPhysicalExtents(x, y, z, {1.0f, 1.0f, 1.0f});
    s.maxsum = maxsumSequential(x, y, z, voxels, histogram);
    return s;
}

void VolumeStatistics::setPhysicalExtents(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                          const std::array<float, 3>& spacing)
{
    const float finest = std::min({spacing[0], spacing[1], spacing[2]});
    const float ex = static_cast<float>(x) * (spacing[0] / finest);
    const float ey = static_cast<float>(y) * (spacing[1] / finest);
    const float ez = static_cast<float>(z) * (spacing[2] / finest);
    size_max = std::max({ex, ey, ez});
    size_min = std::min({ex, ey, ez});
    size_x = ex / size_max;
    size_y = ey / size_max;
    size_z = ez / size_max;
}

float VolumeStatistics::maxsumSequential(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                         const unsigned char* voxels, IntensityHistogram* histogram)
{
    const std::size_t slice = std::size_t(x) * y;
    std::vector<float> sums(slice, 0.0f);
    if (!histogram) {
        ParallelChunks::run(slice, kColumnsPerChunk, [&](std::size_t first, std::size_t last) {
            sweepColumns<false>(slice, z, voxels, sums, nullptr, first, last);
        });
        return largestMean(sums, z);
    }
    std::vector<std::uint64_t> valueCounts(IntensityHistogram::kValues, 0);
    std::mutex merge;
    ParallelChunks::run(slice, kColumnsPerChunk, [&](std::size_t first, std::size_t last) {
        std::vector<std::uint64_t> counts(IntensityHistogram::kValues, 0);
        counts[0] += sweepColumns<true>(slice, z, voxels, sums, counts.data(), first, last);
        const std::lock_guard lock(merge);
        for (std::size_t v = 0; v < counts.size(); ++v)
            valueCounts[v] += counts[v];
    });
    *histogram = IntensityHistogram::fromValueCounts(
        std::span<const std::uint64_t, IntensityHistogram::kValues>(valueCounts.data(),
                                                                    IntensityHistogram::kValues));
    return largestMean(sums, z);
}

float VolumeStatistics::maxsumColumnOrder(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                          const unsigned char* voxels)
{
    float maxsum = 0.0f;
    for (std::size_t i = 0; i < x; ++i) {
        for (std::size_t j = 0; j < y; ++j) {
            float sum = 0.0f;
            for (std::size_t k = 0; k < z; ++k)
                sum = accumulate(
                    sum, Volume::voxelAt(voxels, i + std::size_t(x) * (j + std::size_t(y) * k)));
            if (sum > maxsum)
                maxsum = sum;
        }
    }
    return maxsum / static_cast<float>(z);
}
