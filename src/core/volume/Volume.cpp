/*
 * Turns a raw block into a volume and answers for its voxels. Both factories go through
 * validated(), which checks the length and sets the extents; fromBlock then sweeps the voxels for
 * statistics and histogram, while fromBlockLike takes them from another volume. The statistics'
 * sizes depend on the spacing, so the two change together.
 */
#include "Volume.h"

#include "VolumeFormatError.h"
#include "VolumeHeader.h"

#include <cmath>

Volume Volume::fromBlock(QByteArray block, std::shared_ptr<const void> owner)
{
    Volume volume = validated(std::move(block), std::move(owner));
    auto histogram = std::make_shared<IntensityHistogram>();
    volume.statistics_ = VolumeStatistics::compute(volume.x_, volume.y_, volume.z_,
                                                   volume.voxelBytes(), histogram.get());
    volume.histogram_ = std::move(histogram);
    return volume;
}

Volume Volume::fromBlockLike(QByteArray block, std::shared_ptr<const void> owner,
                             const Volume& like)
{
    Volume volume = validated(std::move(block), std::move(owner));
    if (volume.x_ != like.x_ || volume.y_ != like.y_ || volume.z_ != like.z_)
        throw VolumeFormatError(QStringLiteral("a time point of %1 × %2 × %3 in a series of "
                                               "%4 × %5 × %6")
                                    .arg(volume.x_)
                                    .arg(volume.y_)
                                    .arg(volume.z_)
                                    .arg(like.x_)
                                    .arg(like.y_)
                                    .arg(like.z_));
    // These sizes already include the spacing of `like`, so both are copied as they are and
    // setSpacing is not needed.
    volume.statistics_ = like.statistics_;
    volume.spacing_ = like.spacing_;
    volume.histogram_ = like.histogram_;
    return volume;
}

void Volume::setSharedStatistics(const VolumeStatistics& statistics,
                                 std::shared_ptr<const IntensityHistogram> histogram)
{
    statistics_ = statistics;
    histogram_ = std::move(histogram);
}

// Leaves histogram_ null: a caller must set it before handing the volume out, since histogram()
// dereferences it unchecked.
Volume Volume::validated(QByteArray block, std::shared_ptr<const void> owner)
{
    const std::optional<VolumeHeader> header = VolumeHeader::parse(block);
    if (!header)
        throw VolumeFormatError(
            QStringLiteral("the file has %1 bytes, fewer than its %2-byte header")
                .arg(block.size())
                .arg(kHeaderSize));
    Volume volume;
    volume.x_ = header->x;
    volume.y_ = header->y;
    volume.z_ = header->z;
    // In 64 bits the length cannot wrap.
    if (static_cast<std::uint64_t>(block.size()) != header->fileLength())
        throw VolumeFormatError(header->lengthMismatch(std::uint64_t(block.size())));
    // A zero extent passes the length test only as a bare header; there is
    // nothing to show and the normalised extents would divide by zero.
    if (volume.voxelCount() == 0)
        throw VolumeFormatError(header->described() + QStringLiteral(": a volume without voxels"));
    volume.block_ = std::move(block);
    volume.blockOwner_ = std::move(owner);
    return volume;
}

const unsigned char* Volume::voxelBytes() const
{
    // Null once releaseVoxels has run, so value() must not be called after it.
    if (block_.isEmpty())
        return nullptr;
    return reinterpret_cast<const unsigned char*>(block_.constData()) + kHeaderSize;
}

std::uint16_t Volume::value(int x, int y, int z) const
{
    // In a 4 × 3 × 2 volume, voxel (1, 2, 1) has index (1 · 3 + 2) · 4 + 1 = 21, which is byte 6 +
    // 42 = 48 of the block.
    const std::uint64_t index = (std::uint64_t(z) * y_ + std::uint64_t(y)) * x_ + std::uint64_t(x);
    return voxelAt(voxelBytes(), std::size_t(index));
}

void Volume::releaseVoxels()
{
    // The block goes before its owner, as it may be a mere view of the owner's bytes.
    block_ = QByteArray();
    blockOwner_.reset();
}

bool Volume::setSpacing(const std::array<float, 3>& spacing)
{
    // All three are tested before anything is stored, so a refusal changes nothing. NaN needs the
    // isfinite test, because it also fails s <= 0.
    for (float s : spacing)
        if (!std::isfinite(s) || s <= 0.0f)
            return false;
    spacing_ = spacing;
    // Only the sizes are recomputed; maxsum does not depend on spacing and stays.
    statistics_.setPhysicalExtents(x_, y_, z_, spacing_);
    return true;
}
