#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// What a NRRD header says of where its data is and how it is stored, read
// the way teem reads it, before teem does: the importer refuses from it the
// headers teem is known to crash or block on, and checks that the data is
// all there before anything is allocated for it. The pixel type and sizes
// are not read here: ITK's reading of the header gives those.
struct NrrdHeader {
    // teem builds its error messages in buffers of about a thousand bytes
    // and writes a field's text into them: a longer field overruns them.
    // Comments, key/value pairs and the content are text it only keeps.
    static constexpr int kFieldLimit = 512;
    static constexpr int kHeaderLimit = 64 * 1024;
    // A pattern or list may name no more files than a side has slices.
    static constexpr int kMostDataFiles = 65535;

    enum class Encoding { Raw, Text, Hex, Gzip, Bzip2, Unknown };

    // Reads the header of `path`. A file that does not start with NRRD's
    // magic gives an empty header (`isNrrd` false): ITK's reader says why.
    static NrrdHeader read(const QString& path);

    bool isNrrd = false;
    // Why teem must not be given the header, in words; empty when it may.
    QString problem;
    Encoding encoding = Encoding::Raw;
    // The data files, as paths (relative ones against the header's
    // folder), in order; empty when the data follows the header.
    QStringList dataFiles;
    std::int64_t lineSkip = 0;
    std::int64_t byteSkip = 0; // −1: the data ends its file (raw only)
    // Where attached data starts: just after the header's blank line.
    std::uint64_t dataOffset = 0;
};
