#pragma once

#include "DicomFile.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// What one DICOM file's header says about its image and where it lies, read
// from its elements (DicomFile) without GDCM, and what keeps it from being
// handed to GDCM: pixel data shorter than the image, or a header GDCM is
// known to fail on.
struct DicomHeader {
    using Point = std::array<double, 3>;
    using Orientation = std::array<double, 6>; // row direction, then column direction

    QString path;
    QString transferSyntax;
    QString sopClass;
    QString seriesUid;
    QString photometric;
    QString modality;    // "CT", "MR", …
    QString rescaleType; // the unit of the rescaled values: "HU", "US", …
    int rows = 0;
    int columns = 0;
    int samples = 1;
    int bitsAllocated = 0;
    int bitsStored = 0;
    int pixelRepresentation = 0; // 1: signed
    std::optional<double> rescaleSlope;
    std::optional<double> rescaleIntercept;
    int planarConfiguration = 0;
    std::uint64_t frames = 1;
    bool framesGiven = false; // NumberOfFrames is there
    std::optional<int> instance;
    std::optional<Point> position;
    std::optional<Orientation> orientation;
    // From the functional groups of a multi-frame file: one entry per
    // item of its per-frame groups (none when it has none).
    std::vector<std::optional<Point>> framePositions;
    std::vector<std::optional<Orientation>> frameOrientations;
    bool functionalGroups = false;        // shared or per-frame, of an enhanced multi-frame file
    std::vector<double> gridFrameOffsets; // RT Dose: frame positions along the normal
    std::optional<double> spacingBetweenSlices;
    std::optional<double> sliceThickness;
    std::optional<double> frameTime; // ms
    std::vector<std::uint32_t> frameIncrementPointer;
    std::optional<DicomFile::PixelData> pixelData;
    // An element that holds what it should not ("NumberOfFrames is “0”"),
    // found while reading; the file is refused with it.
    QString malformed;

    // Reads the file's header. Throws VolumeImportError (unreadable) when
    // its structure is damaged or it is no DICOM file (DicomFile::read), or
    // when it announces an image (Rows, Columns) but ends before PixelData.
    static DicomHeader read(const QString& path);

    bool hasImage() const { return pixelData.has_value(); }
    bool multiFrame() const { return frames > 1; }
    bool frameTimeIncrements() const;

    // Why the file's image cannot be read, in words; nothing when it can be
    // tried: a malformed header, PixelData shorter than rows × columns ×
    // frames × samples × bytes ("PixelData holds 1000 bytes; 512 × 512 × 2
    // bytes are expected"), encapsulated data whose fragments cannot hold
    // the frames, or a header GDCM is known to abort on.
    std::optional<QString> problem() const;

    // The file's name, for messages.
    QString name() const;
};
