#pragma once

#include "DicomElementReader.h"
#include "DicomFile.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class DicomBytes;

// The walk through a file's elements: a data set runs to a known end (the
// file's, a defined-length item's) or to its item delimiter; a sequence to
// its length or its delimiter. Every length is checked before it is used
// (DicomElementReader). What it keeps goes into the DicomFile it fills.
class DicomWalk {
public:
    // Neither is owned; both outlive the walk.
    DicomWalk(DicomBytes& bytes, DicomFile& out);

    // Walks the whole file. Throws VolumeImportError (unreadable).
    void file();

private:
    using Syntax = DicomElementReader::Syntax;
    using Header = DicomElementReader::Header;

    bool startsLikeDicom();
    bool explicitAt(std::uint64_t at);
    static Syntax syntaxOf(const QString& uid);
    std::uint64_t meta(std::uint64_t at);
    std::uint64_t dataSet(std::uint64_t at, std::uint64_t end, bool delimited, const Syntax& s,
                          DicomFile::Path& path, int depth);
    std::uint64_t element(const Header& h, std::uint64_t end, const Syntax& s,
                          DicomFile::Path& path, int depth);
    bool startsWithItem(const Header& h, const Syntax& s);
    std::uint64_t sequence(const Header& h, std::uint64_t end, std::uint64_t limit, const Syntax& s,
                           DicomFile::Path& path, int depth);
    std::uint64_t fragments(const Header& h, const Syntax& s, bool top);
    static bool followedPath(const DicomFile::Path& path);
    void keep(const Header& h, const DicomFile::Path& path);
    static QByteArray trimmed(QByteArray text);

    DicomBytes& bytes_;
    DicomElementReader elements_;
    DicomFile& out_;
};
