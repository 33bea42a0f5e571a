#pragma once

#include "IntensityMapping.h"
#include "PatientSpace.h"
#include "PyramidLevel.h"
#include "SourceIntensities.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class Volume;

// A volume read from one of the other formats, in the viewer's own form: the
// .dat block (three 16-bit extents, then 16-bit voxels holding 12-bit
// intensities, x fastest), with what the file said beside it: the voxel
// spacing, the source pixel type, the intensity mapping that made the
// voxels, and in words where the numbers came from.
class ImportedVolume {
public:
    struct Source {
        QString reader;      // ITK's ImageIO that read it ("NiftiImageIO")
        QString description; // where the numbers came from, in words
        int timePoints = 1;  // of a 4D image
        // Those read, one block after another (see timePointBlock): all of
        // them, or the first alone when memory does not allow more, and then
        // why ("time point 0 of 40 shown: all 40 need 6.2 GB, 3.1 GB
        // available").
        int timePointsRead = 1;
        QString timeNote;
        // What the user should know of how the volume was made ("z spacing
        // 1: the 30 frames are time points …"), also in the description.
        QString warning;
        // Of the source values: "HU" for a CT, else empty.
        QString unit;
        // Where the volume lies in the patient, for a file that states it;
        // the block is then turned onto the patient's axes (PatientSpace).
        std::optional<PatientSpace> patient;
        // Of a multiscale store, the level read.
        std::optional<PyramidLevel> level;
    };

    // `blockOwner` keeps the block's bytes when Qt does not own them (memory
    // shared with the reader process); see Volume::fromBlock. The block
    // holds source.timePointsRead .dat blocks one after another, each with
    // its own header; the first alone is today's block of a 3D volume.
    ImportedVolume(QByteArray block, std::array<float, 3> spacing, IntensityMapping mapping,
                   Source source, std::shared_ptr<const void> blockOwner = nullptr);

    std::uint16_t x() const { return x_; }
    std::uint16_t y() const { return y_; }
    std::uint16_t z() const { return z_; }

    // The block the .dat loader reads, of time point 0; Volume::fromBlock
    // takes it as it is.
    const QByteArray& block() const { return block_; }
    const std::shared_ptr<const void>& blockOwner() const { return blockOwner_; }
    // Every time point read, one block after another, kept by blockOwner()
    // (see TimeSeries).
    const QByteArray& timePointBlocks() const { return blocks_; }

    // The block validated as the .dat loader does, with its statistics and
    // histogram. It shares the bytes until either side drops them.
    Volume volume() const;

    // Millimetres (or the file's unit) between voxel centres along x, y, z.
    const std::array<float, 3>& spacing() const { return spacing_; }

    const IntensityMapping& mapping() const { return mapping_; }
    QString sourceType() const { return mapping_.sourceType(); }
    const Source& source() const { return source_; }

    // The mapping's range and, for the status bar, its text with the time
    // point shown of a 4D image, the source's warning and how oblique the
    // file is: "int16 0…4095 → 0…4095 (as stored); time point 0 of 5;
    // oblique by 12°: shown in its nearest axes"; and the source's unit.
    SourceIntensities intensities() const;

private:
    QByteArray blocks_;
    QByteArray block_;
    std::shared_ptr<const void> blockOwner_;
    std::uint16_t x_ = 0;
    std::uint16_t y_ = 0;
    std::uint16_t z_ = 0;
    std::array<float, 3> spacing_;
    IntensityMapping mapping_;
    Source source_;
};
