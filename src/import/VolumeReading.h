#pragma once

#include "AnnouncedImage.h"
#include "FilePlacement.h"

#include <QString>
#include <QStringList>
#include <itkImageIOBase.h>
#include <optional>
#include <string>
#include <vector>

// What is to be read: one file through its reader, or the files of a DICOM
// series through GDCM's, with the header that decides before reading.
struct VolumeReading {
    itk::ImageIOBase::Pointer io;
    std::vector<std::string> files; // one, or a series sorted by position
    AnnouncedImage announced;
    QStringList notes;                   // for the description, before the general ones
    QStringList warnings;                // after the notes, and for the status bar
    std::optional<double> dicomZSpacing; // DICOM's own (DicomGeometry), not ITK's
    // Whether the file states where it lies in the patient
    // (OrientationStatement); for DICOM, where (DicomGeometry), else ITK's
    // origin and direction of the image read.
    bool statesOrientation = false;
    std::optional<FilePlacement> dicomPlacement;
    QString unit;                  // of the source values: "HU", or empty
    bool timeInComponents = false; // MINC's 4D files: see ImageIOAnnouncement::timeAxisInComponents
    // Whether every time point of a 4D image is read, as the memory check
    // allows (VolumeImporter); otherwise the first alone, and `timeNote`
    // says why ("time point 0 of 40 shown: all 40 need 6.2 GB, 3.1 GB
    // available").
    bool allTimePoints = false;
    QString timeNote;

    // The reading of `path` (a file, or a folder of DICOM files; a DICOM
    // file brings the files of its series in its folder), its header read.
    // Throws VolumeImportError when the file is not one to read, or ITK's
    // exception with its reader's reason.
    static VolumeReading of(const QString& path);
};
