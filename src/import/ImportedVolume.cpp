/*
 * Holds the imported block or blocks and hands out time point 0 as a volume, with a status text
 * built from the mapping and the source. The constructor parses the first header for the extents
 * and, when several time points were read, narrows block_ to a view of the first. volume() passes
 * that view on together with the owner that keeps its bytes alive.
 */
#include "ImportedVolume.h"

#include "PatientOrientation.h"
#include "Volume.h"
#include "VolumeHeader.h"

#include <algorithm>

ImportedVolume::ImportedVolume(QByteArray block, std::array<float, 3> spacing,
                               IntensityMapping mapping, Source source,
                               std::shared_ptr<const void> blockOwner)
    : blocks_(std::move(block)), blockOwner_(std::move(blockOwner)), spacing_(spacing),
      mapping_(std::move(mapping)), source_(std::move(source))
{
    block_ = blocks_;
    const std::optional<VolumeHeader> header = VolumeHeader::parse(blocks_);
    // Without a valid header the extents stay 0 and block_ remains the whole input.
    if (!header)
        return;
    x_ = header->x;
    y_ = header->y;
    z_ = header->z;
    if (source_.timePointsRead <= 1)
        return;
    // Time point 0 is a view of the first block, which must then outlive
    // every holder of the view: a block of Qt's own gets an owner too.
    if (!blockOwner_)
        blockOwner_ = std::make_shared<const QByteArray>(blocks_);
    // Clamped to the bytes present, so that a header announcing more than the block holds cannot
    // stretch the view past its end.
    const qsizetype length =
        qsizetype(std::min<std::uint64_t>(header->fileLength(), blocks_.size()));
    // fromRawData copies nothing; the pointer stays good because blockOwner_ holds the same
    // buffer.
    block_ = QByteArray::fromRawData(blocks_.constData(), length);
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
    if (source_.level) {
        intensities.text += QStringLiteral("; ") + source_.level->text;
        if (!source_.level->note.isEmpty())
            intensities.text += QStringLiteral(" (") + source_.level->note + QLatin1Char(')');
    }
    // A note replaces both counts. Without one, 5 of 5 read gives "5 time points", 1 of 5 "time
    // point 0 of 5".
    if (!source_.timeNote.isEmpty())
        intensities.text += QStringLiteral("; ") + source_.timeNote;
    else if (source_.timePointsRead > 1)
        intensities.text += QStringLiteral("; %1 time points").arg(source_.timePointsRead);
    else if (source_.timePoints > 1)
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
