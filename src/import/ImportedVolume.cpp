#include "ImportedVolume.h"

#include "PatientOrientation.h"
#include "Volume.h"
#include "VolumeHeader.h"

ImportedVolume::ImportedVolume(QByteArray block, std::array<float, 3> spacing,
                               IntensityMapping mapping, Source source,
                               std::shared_ptr<const void> blockOwner)
    : block_(std::move(block)), blockOwner_(std::move(blockOwner)), spacing_(spacing),
      mapping_(std::move(mapping)), source_(std::move(source))
{
    if (const std::optional<VolumeHeader> header = VolumeHeader::parse(block_)) {
        x_ = header->x;
        y_ = header->y;
        z_ = header->z;
    }
}

Volume ImportedVolume::volume() const
{
    return Volume::fromBlock(block_, blockOwner_);
}

SourceIntensities ImportedVolume::intensities() const
{
    SourceIntensities intensities;
    intensities.range = {mapping_.low(), mapping_.high()};
    intensities.text = mapping_.text();
    if (source_.timePoints > 1)
        intensities.text += QStringLiteral("; time point 0 of %1").arg(source_.timePoints);
    if (!source_.warning.isEmpty())
        intensities.text += QStringLiteral("; ") + source_.warning;
    if (source_.patient)
        if (const QString note = PatientOrientation::obliqueNote(source_.patient->obliqueDegrees);
            !note.isEmpty())
            intensities.text += QStringLiteral("; ") + note;
    intensities.unit = source_.unit;
    return intensities;
}
