#pragma once

#include "DicomHeader.h"
#include "FilePlacement.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

// The files of one DICOM volume and how they stack, found from their
// headers alone (DicomHeader: no pixel data is read, and GDCM parses none
// of them): a series of single-frame files sorted along their normal, or
// one multi-frame file. Every file of the folder is read as far as its
// header: one that cannot be (not DICOM, cut short, damaged, not a regular
// file) is skipped and the notes say how many and why; one of the volume
// whose image cannot be read, or whose geometry does not stack
// (DicomGeometry), refuses the volume.
struct DicomSeries {
    std::vector<std::string> files; // native names, in the volume's order
    DicomHeader first;              // the header of files.front()
    bool multiFrame = false;
    double zSpacing = 1;
    std::optional<FilePlacement> placement; // DicomGeometry's
    // The unit of the rescaled values: "HU" for a CT (Modality CT, or a
    // RescaleType of HU); empty otherwise.
    QString unit;
    QStringList notes;    // for the description
    QStringList warnings; // for the description and the status bar

    // The largest series of a folder (of its image files), ties to the one
    // of the first file by name. Throws VolumeImportError when the folder
    // holds none, or when it does not make a volume.
    static DicomSeries inFolder(const QString& folder);

    // The volume of `file`: the file alone when it has several frames;
    // else the single-frame files of its series in its folder, itself among
    // them. A file named through /proc/self/fd stands alone. Throws
    // VolumeImportError for a file that is damaged or holds no image, or
    // a series that does not make a volume.
    static DicomSeries ofFile(const QString& file);
};
