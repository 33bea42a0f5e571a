#pragma once

#include "DicomHeader.h"
#include "FilePlacement.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Where a DICOM volume's slices lie, from the headers alone: the order of a
// series' files and the slice spacing, taken from ImagePositionPatient along
// the normal of ImageOrientationPatient, or from a multi-frame file's own
// frame positions. ITK would stack the slices at one uniform spacing
// whatever their positions say (a series from the distance of its first
// two files; a multi-frame file at whatever GDCM finds, its frame time in
// milliseconds for a cine), so the steps are checked first. Refused, with
// what was found and where: a step larger than the typical one by more
// than kStepTolerance of it (a missing slice, or an irregular spacing),
// two slices at the same position, slices of different orientations,
// positions given for some slices only. Where no position is given, the
// spacing comes from SpacingBetweenSlices or SliceThickness, or is 1, and
// a note says so.
struct DicomGeometry {
    static constexpr double kStepTolerance = 0.2;
    static constexpr double kOrientationTolerance = 1e-3;

    double zSpacing = 1;
    bool placed = true; // by positions; else by instance number
    QStringList notes;  // warnings for the description
    // The first slice's ImagePositionPatient and the axes of the volume in
    // its order: the rows, the columns, and the normal the way the slices
    // step along it. Nothing without an orientation and positions.
    std::optional<FilePlacement> placement;

    // Sorts a series' single-frame slices into their order along the
    // normal (by instance number, then by name, when none gives a
    // position) and checks it. Throws VolumeImportError (unsupported).
    static DicomGeometry ofSeries(std::vector<DicomHeader>& slices);

    // The frames of one multi-frame file, in the file's order. Throws
    // VolumeImportError (unsupported).
    static DicomGeometry ofFrames(const DicomHeader& file);
};
