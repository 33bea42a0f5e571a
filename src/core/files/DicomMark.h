#pragma once

#include <QString>

// DICOM's mark: the four bytes "DICM" after a 128-byte preamble. Files of a
// series often have no extension at all, so the mark is how they are told
// from other files.
class DicomMark {
public:
    // A regular file of at least 132 bytes with the mark.
    static bool inFile(const QString& path);
    // A folder holding such a file among its first `limit` regular files
    // (in name order), so that a large folder of other files is not read
    // through.
    static bool inFolder(const QString& path, int limit = 64);
};
