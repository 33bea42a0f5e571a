#pragma once

#include "IntensityHistogram.h"
#include "VolumeStatistics.h"

#include <QByteArray>
#include <QtEndian>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// A validated volume block: the 6-byte header of three little-endian 16-bit
// extents X, Y, Z followed by X·Y·Z little-endian 16-bit voxels, x fastest.
// The block is held exactly as read; the loader keeps it only until the
// texture is uploaded.
class Volume {
public:
    static constexpr qsizetype kHeaderSize = 6;

    // Validates the block and derives the statistics and the histogram, both
    // in one sweep over the voxels. The length must be 6 + 2·X·Y·Z (computed
    // in unsigned 64-bit arithmetic) and no extent may be zero; otherwise
    // throws VolumeFormatError. A block whose bytes live outside Qt's heap
    // (QByteArray::fromRawData over memory shared with the reader process)
    // comes with the `owner` that keeps them; the volume holds it as long
    // as it holds the voxels.
    static Volume fromBlock(QByteArray block, std::shared_ptr<const void> owner = nullptr);
    // The same validation, without the sweep: the volume takes the
    // statistics and the histogram of `like` (another time point of the
    // same series, or the series as a whole), whose extents must be the
    // block's; otherwise throws VolumeFormatError.
    static Volume fromBlockLike(QByteArray block, std::shared_ptr<const void> owner,
                                const Volume& like);

    std::uint16_t x() const { return x_; }
    std::uint16_t y() const { return y_; }
    std::uint16_t z() const { return z_; }
    std::uint64_t voxelCount() const { return std::uint64_t(x_) * y_ * z_; }

    // The voxel array, little-endian 16-bit words (the block from byte 6).
    const unsigned char* voxelBytes() const;

    // Voxel `index` (x fastest, then y, then z) of a voxel array: the one
    // decoding of a voxel, inline for the sweeps over all of them.
    static std::uint16_t voxelAt(const unsigned char* voxels, std::size_t index)
    {
        return qFromLittleEndian<std::uint16_t>(voxels + 2 * index);
    }

    // The voxel at (x, y, z), which must lie inside the extents, while the
    // voxels are held.
    std::uint16_t value(int x, int y, int z) const;

    const VolumeStatistics& statistics() const { return statistics_; }

    // The distance between voxel centres along x, y and z, in any one unit
    // (ITK's millimetres for imported volumes); 1 × 1 × 1 for ".dat" files.
    // Setting it makes the statistics' sizes physical (see
    // VolumeStatistics::setPhysicalExtents). Every spacing must be finite
    // and above 0; otherwise it stays as it was and false is returned.
    const std::array<float, 3>& spacing() const { return spacing_; }
    bool setSpacing(const std::array<float, 3>& spacing);

    // How many voxels hold each 12-bit intensity.
    const IntensityHistogram& histogram() const { return *histogram_; }
    // The same histogram, for holders that outlive the volume (the editors);
    // never null. It is not copied: volume and holders share it read-only.
    std::shared_ptr<const IntensityHistogram> sharedHistogram() const { return histogram_; }

    // Drops the working buffer; statistics, histogram and extents stay.
    void releaseVoxels();

    // The statistics and histogram of several time points together (see
    // TimeSeries); the extents must be this volume's.
    void setSharedStatistics(const VolumeStatistics& statistics,
                             std::shared_ptr<const IntensityHistogram> histogram);

private:
    Volume() = default;
    static Volume validated(QByteArray block, std::shared_ptr<const void> owner);

    QByteArray block_;
    std::shared_ptr<const void> blockOwner_; // of block_'s bytes, when Qt does not own them
    std::uint16_t x_ = 0;
    std::uint16_t y_ = 0;
    std::uint16_t z_ = 0;
    VolumeStatistics statistics_;
    std::array<float, 3> spacing_{1.0f, 1.0f, 1.0f};
    std::shared_ptr<const IntensityHistogram> histogram_;
};
