/*
 * Tallies voxel values over the full 16-bit range, folds them into the bins, and refreshes the
 * cached sum and peak after each change so that they stay in step with the counts.
 */
#include "IntensityHistogram.h"

#include "Volume.h"

#include <algorithm>
#include <numeric>
#include <vector>

IntensityHistogram
IntensityHistogram::fromValueCounts(std::span<const std::uint64_t, kValues> valueCounts)
{
    IntensityHistogram h;
    std::copy(valueCounts.begin(), valueCounts.begin() + kBins, h.counts_.begin());
    // Overwrites the copied count of value 4095 with the sum over 4095..65535: one voxel of 4095
    // and one of 5000 give 2 here.
    h.counts_[kBins - 1] =
        std::accumulate(valueCounts.begin() + (kBins - 1), valueCounts.end(), std::uint64_t(0));
    h.summarise();
    return h;
}

IntensityHistogram IntensityHistogram::ofVoxels(const unsigned char* voxels,
                                                std::uint64_t voxelCount)
{
    std::vector<std::uint64_t> valueCounts(kValues, 0);
    for (std::uint64_t i = 0; i < voxelCount; ++i)
        ++valueCounts[Volume::voxelAt(voxels, std::size_t(i))];
    return fromValueCounts(std::span<const std::uint64_t, kValues>(valueCounts.data(), kValues));
}

std::uint64_t IntensityHistogram::count(int bin) const
{
    if (bin < 0 || bin >= kBins)
        return 0;
    return counts_[std::size_t(bin)];
}

IntensityHistogram& IntensityHistogram::operator+=(const IntensityHistogram& other)
{
    for (std::size_t b = 0; b < counts_.size(); ++b)
        counts_[b] += other.counts_[b];
    // The maxima cannot simply be added, as the peaks may lie in different bins: {3, 1} + {0, 2}
    // peaks at 3, not 5.
    summarise();
    return *this;
}

void IntensityHistogram::summarise()
{
    total_ = std::accumulate(counts_.begin(), counts_.end(), std::uint64_t(0));
    maximum_ = *std::max_element(counts_.begin(), counts_.end());
}
