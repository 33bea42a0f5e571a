#include "Volume.h"

#include "VolumeFormatError.h"
#include "VolumeHeader.h"

#include <cmath>

Volume Volume::fromBlock(QByteArray block, std::shared_ptr<const void> owner)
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
    auto histogram = std::make_shared<IntensityHistogram>();
    volume.statistics_ = VolumeStatistics::compute(volume.x_, volume.y_, volume.z_,
                                                   volume.voxelBytes(), histogram.get());
    volume.histogram_ = std::move(histogram);
    return volume;
}

const unsigned char* Volume::voxelBytes() const
{
    if (block_.isEmpty())
        return nullptr;
    return reinterpret_cast<const unsigned char*>(block_.constData()) + kHeaderSize;
}

std::uint16_t Volume::value(int x, int y, int z) const
{
    const std::uint64_t index = (std::uint64_t(z) * y_ + std::uint64_t(y)) * x_ + std::uint64_t(x);
    return voxelAt(voxelBytes(), std::size_t(index));
}

void Volume::releaseVoxels()
{
    block_ = QByteArray();
    blockOwner_.reset();
}

bool Volume::setSpacing(const std::array<float, 3>& spacing)
{
    for (float s : spacing)
        if (!std::isfinite(s) || s <= 0.0f)
            return false;
    spacing_ = spacing;
    statistics_.setPhysicalExtents(x_, y_, z_, spacing_);
    return true;
}
