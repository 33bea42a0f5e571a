/*
 * Cuts one memory of equal blocks into time points without copying voxels. The constructor checks
 * and sweeps each block once, gathers the joint maxsum and histogram into time point 0, and keeps
 * that volume as the pattern from which at() makes the others without another sweep.
 */
#include "TimeSeries.h"

#include "VolumeFormatError.h"
#include "VolumeHeader.h"

#include <algorithm>

TimeSeries::TimeSeries(QByteArray blocks, int count, const std::array<float, 3>& spacing,
                       std::shared_ptr<const void> owner)
    : blocks_(std::move(blocks)), owner_(std::move(owner)), count_(count)
{
    const std::optional<VolumeHeader> header = VolumeHeader::parse(blocks_);
    // Block 0's header sets the length for all: two points of 2 × 3 × 4 need 2 · 54 = 108 bytes.
    if (count < 1 || !header ||
        std::uint64_t(blocks_.size()) != header->fileLength() * std::uint64_t(count))
        throw VolumeFormatError(
            QStringLiteral("%1 bytes are not %2 time points").arg(blocks_.size()).arg(count));
    length_ = qsizetype(header->fileLength());
    Volume first = Volume::fromBlock(QByteArray::fromRawData(blocks_.constData(), length_), owner_);
    VolumeStatistics statistics = first.statistics();
    auto histogram = std::make_shared<IntensityHistogram>(first.histogram());
    for (int t = 1; t < count; ++t) {
        const Volume next = Volume::fromBlock(
            QByteArray::fromRawData(blocks_.constData() + t * length_, length_), owner_);
        // Equal lengths do not prove equal extents: 2 × 3 × 4 and 4 × 3 × 2 both take 54 bytes.
        if (next.x() != first.x() || next.y() != first.y() || next.z() != first.z())
            throw VolumeFormatError(QStringLiteral("time point %1 has other extents").arg(t));
        statistics.maxsum = std::max(statistics.maxsum, next.statistics().maxsum);
        *histogram += next.histogram();
    }
    first.setSharedStatistics(statistics, std::move(histogram));
    // Must follow setSharedStatistics, whose sizes are still those of unit spacing and would
    // overwrite the physical ones.
    first.setSpacing(spacing);
    like_ = std::make_shared<const Volume>(std::move(first));
}

Volume TimeSeries::at(int t) const
{
    const qsizetype index = std::clamp(t, 0, count_ - 1);
    return Volume::fromBlockLike(
        QByteArray::fromRawData(blocks_.constData() + index * length_, length_), owner_, *like_);
}
