#pragma once

#include <QString>
#include <string>
#include <vector>

// The files of one DICOM series, found by GDCM and sorted by the slices'
// positions along their normal (by instance number, then by name, where
// positions are missing).
struct DicomSeries {
    std::vector<std::string> files;
    std::string uid; // Series Instance UID
    std::size_t seriesInFolder = 1;

    // The first series of a folder (GDCM's order). Throws VolumeImportError
    // when the folder holds none.
    static DicomSeries inFolder(const QString& folder);

    // The series of `file` (a series UID it has already read): its siblings
    // in the same folder with that UID, itself among them. A file whose
    // folder GDCM cannot list with it (a /proc/self/fd name) stands alone.
    static DicomSeries ofFile(const QString& file, const std::string& uid);
};
