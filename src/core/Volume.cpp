/*
 * Turns the raw bytes of a .dat file into a Volume: a header with three little-endian 16-bit
 * extents, then two bytes per voxel. The block is checked against its header before it is kept.
 * The statistics and histogram are computed once from the kept bytes, so they outlive
 * releaseVoxels.
 */
#include "Volume.h"

#include "VolumeFormatError.h"

#include <QtEndian>

Volume Volume::fromBlock(QByteArray block)
{
    if (block.size() < kHeaderSize)
        throw VolumeFormatError(QStringLiteral("the file has %1 bytes, fewer than its %2-byte header")
                                    .arg(block.size())
                                    .arg(kHeaderSize));
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.constData());
    Volume volume;
    volume.x_ = qFromLittleEndian<std::uint16_t>(bytes);
    volume.y_ = qFromLittleEndian<std::uint16_t>(bytes + 2);
    volume.z_ = qFromLittleEndian<std::uint16_t>(bytes + 4);
    // 2·65535³ fits easily in 64 bits, so the product cannot wrap.
    const std::uint64_t expected = std::uint64_t(kHeaderSize) + 2 * volume.voxelCount();
    const QString header =
        QStringLiteral("header says %1 × %2 × %3").arg(volume.x_).arg(volume.y_).arg(volume.z_);
    // The length must match exactly, so trailing bytes are refused too: extents 2, 3 and 4 make 24
    // voxels, and 48 bytes must follow the header.
    if (static_cast<std::uint64_t>(block.size()) != expected)
        throw VolumeFormatError(header + QStringLiteral(", so %1 bytes are expected; the file has %2")
                                             .arg(expected)
                                             .arg(block.size()));
    // A zero extent passes the length test only as a bare header; there is
    // nothing to show and the normalised extents would divide by zero.
    if (volume.voxelCount() == 0)
        throw VolumeFormatError(header + QStringLiteral(": a volume without voxels"));
    // Must come before compute, because voxelBytes reads block_ and returns null while it is
    // empty.
    volume.block_ = std::move(block);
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

void Volume::releaseVoxels()
{
    // voxelBytes returns null from here on.
    block_ = QByteArray();
}
