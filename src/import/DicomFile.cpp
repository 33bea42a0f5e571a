#include "DicomFile.h"

#include "VolumeImportError.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <gdcmDict.h>
#include <gdcmDicts.h>
#include <gdcmGlobal.h>
#include <gdcmVR.h>

namespace {

constexpr std::uint32_t kItem = 0xFFFEE000;
constexpr std::uint32_t kItemEnd = 0xFFFEE00D;
constexpr std::uint32_t kSequenceEnd = 0xFFFEE0DD;
constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
constexpr std::uint32_t kTransferSyntax = 0x00020010;
// A kept value longer than this is no header value of a sane file.
constexpr std::uint32_t kMaxKeptValue = 4u << 20;

const char* const kImplicitLittle = "1.2.840.10008.1.2";
const char* const kExplicitBig = "1.2.840.10008.1.2.2";
const char* const kDeflated = "1.2.840.10008.1.2.1.99";
const char* const kRle = "1.2.840.10008.1.2.5";
constexpr std::size_t kRleHeader = 64;
// RLE fragments whose headers are kept, at most: more frames than a volume
// can hold.
constexpr std::size_t kMaxRleFragments = 65536;

// The sequences whose items hold a multi-frame file's geometry: shared and
// per-frame functional groups, plane position and orientation, pixel
// measures.
constexpr std::array<std::uint32_t, 5> kFollowed = {0x52009229, 0x52009230, 0x00209113, 0x00209116,
                                                    0x00289110};

constexpr std::array<std::uint32_t, 20> kKept = {
    0x00020002, // MediaStorageSOPClassUID
    0x00080016, // SOPClassUID
    0x00180050, // SliceThickness
    0x00180088, // SpacingBetweenSlices
    0x00181063, // FrameTime
    0x0020000E, // SeriesInstanceUID
    0x00200013, // InstanceNumber
    0x00200032, // ImagePositionPatient
    0x00200037, // ImageOrientationPatient
    0x00280002, // SamplesPerPixel
    0x00280004, // PhotometricInterpretation
    0x00280006, // PlanarConfiguration
    0x00280008, // NumberOfFrames
    0x00280009, // FrameIncrementPointer
    0x00280010, // Rows
    0x00280011, // Columns
    0x00280030, // PixelSpacing
    0x00280100, // BitsAllocated
    0x00280103, // PixelRepresentation
    0x3004000C, // GridFrameOffsetVector
};

bool followed(std::uint32_t tag)
{
    return std::find(kFollowed.begin(), kFollowed.end(), tag) != kFollowed.end();
}

QString tagText(std::uint32_t tag)
{
    if (tag == DicomFile::kPixelData)
        return QStringLiteral("PixelData");
    char text[16];
    std::snprintf(text, sizeof text, "(%04X,%04X)", tag >> 16, tag & 0xFFFF);
    return QString::fromLatin1(text);
}

// Value representations whose length takes four bytes after two reserved
// ones; the others' takes two.
bool longForm(const char vr[2])
{
    static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                        "SV", "UC", "UN", "UR", "UT", "UV"};
    return std::any_of(std::begin(kLong), std::end(kLong),
                       [&](const char* v) { return v[0] == vr[0] && v[1] == vr[1]; });
}

bool knownVr(const char vr[2])
{
    static const char* const kShort[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT",
                                         "FL", "FD", "IS", "LO", "LT", "PN", "SH",
                                         "SL", "SS", "ST", "TM", "UI", "UL", "US"};
    return longForm(vr) || std::any_of(std::begin(kShort), std::end(kShort), [&](const char* v) {
               return v[0] == vr[0] && v[1] == vr[1];
           });
}

// GDCM asserts when an element it reads for the image is stored with
// another value representation than its dictionary's: its representation
// in the file must be one the dictionary's takes (or UN), for every
// public element GDCM knows.
bool dictionaryTakes(std::uint32_t tag, const char vr[2])
{
    if ((tag >> 16) % 2 == 1)
        return true; // private
    static const gdcm::Dict& dictionary = gdcm::Global::GetInstance().GetDicts().GetPublicDict();
    const gdcm::VR expected =
        dictionary.GetDictEntry(gdcm::Tag(std::uint16_t(tag >> 16), std::uint16_t(tag))).GetVR();
    const char text[3] = {vr[0], vr[1], '\0'};
    const gdcm::VR found = gdcm::VR::GetVRTypeFromFile(text);
    return expected == gdcm::VR::INVALID || expected == gdcm::VR::UN || found == gdcm::VR::UN ||
           expected.Compatible(found);
}

// The file's bytes through a window, so that a walk of small elements
// does not read byte by byte.
class Bytes {
public:
    explicit Bytes(QFile& file) : file_(file), size_(std::uint64_t(file.size())) {}

    std::uint64_t size() const { return size_; }

    // False when the file ends before `count` bytes from `at`.
    bool read(std::uint64_t at, void* out, std::size_t count)
    {
        if (at > size_ || count > size_ - at)
            return false;
        if (count > kWindow)
            return file_.seek(qint64(at)) &&
                   file_.read(static_cast<char*>(out), qint64(count)) == qint64(count);
        if (at < start_ || at + count > start_ + std::uint64_t(window_.size())) {
            if (!file_.seek(qint64(at)))
                return false;
            window_ = file_.read(qint64(std::min<std::uint64_t>(kWindow, size_ - at)));
            start_ = at;
            if (std::uint64_t(window_.size()) < count)
                return false;
        }
        std::memcpy(out, window_.constData() + (at - start_), count);
        return true;
    }

private:
    static constexpr std::size_t kWindow = 8 * 1024;
    QFile& file_;
    std::uint64_t size_;
    QByteArray window_;
    std::uint64_t start_ = 0;
};

struct Syntax {
    bool explicitVr = true;
    bool bigEndian = false;
};

} // namespace

// The walk through a file's elements: a data set runs to a known end (the
// file's, a defined-length item's) or to its item delimiter; a sequence to
// its length or its delimiter. Every length is checked before it is used.
class DicomFile::Walk {
public:
    Walk(Bytes& bytes, DicomFile& out) : bytes_(bytes), out_(out) {}

    void file()
    {
        std::uint64_t at = 0;
        char mark[4] = {};
        if (bytes_.read(128, mark, 4) && std::memcmp(mark, "DICM", 4) == 0)
            at = 132;
        else if (!startsLikeDicom())
            throw VolumeImportError::unreadable(
                QStringLiteral("not a DICOM file (no “DICM” at byte 128)"));
        at = meta(at);
        Syntax syntax = syntaxOf(out_.transferSyntax_);
        if (syntax.explicitVr && !syntax.bigEndian && !explicitAt(at))
            syntax.explicitVr = false; // written implicit whatever it says, as GDCM reads it
        out_.bigEndian_ = syntax.bigEndian;
        Path path;
        dataSet(at, bytes_.size(), false, syntax, path, 0);
    }

private:
    // A file without preamble: its first element in group 2 or 8, little
    // endian, as GDCM takes one.
    bool startsLikeDicom()
    {
        unsigned char start[2];
        if (!bytes_.read(0, start, 2))
            return false;
        const std::uint16_t group = qFromLittleEndian<std::uint16_t>(start);
        return group == 0x0002 || group == 0x0008;
    }

    bool explicitAt(std::uint64_t at)
    {
        char vr[2];
        return !bytes_.read(at + 4, vr, 2) || knownVr(vr);
    }

    static Syntax syntaxOf(const QString& uid)
    {
        if (uid == QLatin1String(kImplicitLittle))
            return {false, false};
        if (uid == QLatin1String(kExplicitBig))
            return {true, true};
        if (uid == QLatin1String(kDeflated))
            throw VolumeImportError::unreadable(
                QStringLiteral("a deflated DICOM file (transfer syntax %1), which Quenfar does "
                               "not read")
                    .arg(uid));
        return {true, false};
    }

    // The file meta information: group 2, explicit little endian.
    std::uint64_t meta(std::uint64_t at)
    {
        const Syntax syntax{true, false};
        Path top;
        for (;;) {
            unsigned char group[2];
            if (!bytes_.read(at, group, 2) || qFromLittleEndian<std::uint16_t>(group) != 0x0002)
                return at;
            const Header h = header(at, syntax, bytes_.size());
            if (h.length == kUndefined)
                damaged(QStringLiteral("%1 at byte %2 has an undefined length")
                            .arg(tagText(h.tag))
                            .arg(at));
            const std::uint64_t end = valueEnd(h, bytes_.size());
            if (h.tag == kTransferSyntax || DicomFile::kept(h.tag)) {
                QByteArray uid(int(std::min<std::uint32_t>(h.length, 256)), '\0');
                bytes_.read(h.valueAt, uid.data(), std::size_t(uid.size()));
                if (h.tag == kTransferSyntax)
                    out_.transferSyntax_ = QString::fromLatin1(trimmed(uid));
                else
                    out_.values_[key(h.tag, top)] = uid;
            }
            at = end;
        }
    }

    struct Header {
        std::uint32_t tag = 0;
        char vr[2] = {0, 0}; // explicit only
        std::uint32_t length = 0;
        std::uint64_t at = 0;      // of the element
        std::uint64_t valueAt = 0; // of its value
    };

    std::uint16_t u16(const unsigned char* b, const Syntax& s) const
    {
        return s.bigEndian ? qFromBigEndian<std::uint16_t>(b) : qFromLittleEndian<std::uint16_t>(b);
    }
    std::uint32_t u32(const unsigned char* b, const Syntax& s) const
    {
        return s.bigEndian ? qFromBigEndian<std::uint32_t>(b) : qFromLittleEndian<std::uint32_t>(b);
    }

    // The element's tag, representation and length; `end` is where its
    // parent ends.
    Header header(std::uint64_t at, const Syntax& s, std::uint64_t end)
    {
        Header h;
        h.at = at;
        unsigned char b[12];
        if (!read(at, b, 8, end))
            return h; // not reached: read throws
        h.tag = std::uint32_t(u16(b, s)) << 16 | u16(b + 2, s);
        const bool delimiter = (h.tag >> 16) == 0xFFFE;
        if (!s.explicitVr || delimiter) {
            h.length = u32(b + 4, s);
            h.valueAt = at + 8;
            return h;
        }
        std::memcpy(h.vr, b + 4, 2);
        if (!knownVr(h.vr))
            damaged(QStringLiteral("%1 at byte %2 has no valid value representation")
                        .arg(tagText(h.tag))
                        .arg(at));
        if (!dictionaryTakes(h.tag, h.vr))
            damaged(QStringLiteral("%1 at byte %2 is stored as %3, which its kind of element "
                                   "cannot be")
                        .arg(tagText(h.tag))
                        .arg(at)
                        .arg(QLatin1String(h.vr, 2)));
        if (longForm(h.vr)) {
            read(at + 8, b + 8, 4, end);
            h.length = u32(b + 8, s);
            h.valueAt = at + 12;
        } else {
            h.length = u16(b + 6, s);
            h.valueAt = at + 8;
        }
        return h;
    }

    // Reads `count` bytes at `at`, within a parent that ends at `end`.
    bool read(std::uint64_t at, unsigned char* out, std::size_t count, std::uint64_t end)
    {
        if (at + count > end && end < bytes_.size())
            damaged(QStringLiteral("an element at byte %1 runs past the end of its item, at "
                                   "byte %2")
                        .arg(at)
                        .arg(end));
        if (!bytes_.read(at, out, count))
            cutShort(QStringLiteral("it ends at byte %1, inside the header of an element")
                         .arg(bytes_.size()));
        return true;
    }

    // Where the value of a defined-length element ends, checked against
    // its parent's end and the file's.
    std::uint64_t valueEnd(const Header& h, std::uint64_t end)
    {
        const std::uint64_t valueEnd = h.valueAt + h.length;
        if (valueEnd > bytes_.size()) {
            if (h.tag == kPixelData)
                cutShort(QStringLiteral("PixelData announces %1 bytes from byte %2, so %3 bytes "
                                        "are expected; the file has %4")
                             .arg(h.length)
                             .arg(h.valueAt)
                             .arg(valueEnd)
                             .arg(bytes_.size()));
            cutShort(QStringLiteral("%1 at byte %2 announces %3 bytes; the file ends at byte %4")
                         .arg(tagText(h.tag))
                         .arg(h.at)
                         .arg(h.length)
                         .arg(bytes_.size()));
        }
        if (valueEnd > end)
            damaged(QStringLiteral("%1 at byte %2 announces %3 bytes, past the end of its item "
                                   "at byte %4")
                        .arg(tagText(h.tag))
                        .arg(h.at)
                        .arg(h.length)
                        .arg(end));
        return valueEnd;
    }

    // A data set from `at` to `end`, or to its item delimiter when
    // `delimited`. Returns where it ends (after the delimiter).
    std::uint64_t dataSet(std::uint64_t at, std::uint64_t end, bool delimited, const Syntax& s,
                          Path& path, int depth)
    {
        while (at < end || delimited) {
            if (delimited && at >= end)
                ends(end, QStringLiteral("a sequence item"));
            const Header h = header(at, s, end);
            if (h.tag == kItemEnd && delimited)
                return h.valueAt;
            if ((h.tag >> 16) == 0xFFFE)
                damaged(QStringLiteral("a %1 at byte %2, where an element belongs")
                            .arg(tagText(h.tag))
                            .arg(at));
            // GDCM asserts on file meta information after the data set has
            // begun.
            if ((h.tag >> 16) == 0x0002)
                damaged(QStringLiteral("%1 at byte %2, an element of the file meta information, "
                                       "after it")
                            .arg(tagText(h.tag))
                            .arg(at));
            at = element(h, end, s, path, depth);
            if (path.empty())
                out_.lastTag_ = h.tag;
            if (at > end)
                damaged(QStringLiteral("%1 at byte %2 runs past the end of its item, at byte %3")
                            .arg(tagText(h.tag))
                            .arg(h.at)
                            .arg(end));
        }
        return at;
    }

    // One element whose header has been read; returns where it ends.
    std::uint64_t element(const Header& h, std::uint64_t end, const Syntax& s, Path& path,
                          int depth)
    {
        const bool sq = s.explicitVr && h.vr[0] == 'S' && h.vr[1] == 'Q';
        const bool un = s.explicitVr && h.vr[0] == 'U' && h.vr[1] == 'N';
        if (h.length == kUndefined) {
            if (h.tag == kPixelData)
                return fragments(h, s, path.empty());
            if (sq || un || !s.explicitVr)
                // An undefined-length UN holds a sequence in implicit little
                // endian.
                return sequence(h, 0, end, un ? Syntax{false, false} : s, path, depth);
            damaged(QStringLiteral("%1 at byte %2 has an undefined length")
                        .arg(tagText(h.tag))
                        .arg(h.at));
        }
        const std::uint64_t valueEnd = this->valueEnd(h, end);
        if (h.tag == kPixelData && path.empty()) {
            out_.pixelData_ = PixelData{h.valueAt, h.length, 0, 0, 0, {}};
            return valueEnd;
        }
        // Implicit data, and UN, say nothing of a sequence but its first
        // item.
        if (sq || ((!s.explicitVr || un) && startsWithItem(h, s)))
            return sequence(h, valueEnd, valueEnd, un ? Syntax{false, false} : s, path, depth);
        keep(h, path);
        return valueEnd;
    }

    bool startsWithItem(const Header& h, const Syntax& s)
    {
        unsigned char b[4];
        if (h.length < 8 || !bytes_.read(h.valueAt, b, 4))
            return false;
        return (std::uint32_t(u16(b, s)) << 16 | u16(b + 2, s)) == kItem;
    }

    // The items of a sequence, to `end` (defined length) or to its
    // delimiter (end 0), within a parent that ends at `limit`.
    std::uint64_t sequence(const Header& h, std::uint64_t end, std::uint64_t limit, const Syntax& s,
                           Path& path, int depth)
    {
        if (depth >= kMaxDepth)
            damaged(QStringLiteral("sequences nested deeper than %1 levels, at byte %2")
                        .arg(kMaxDepth)
                        .arg(h.at));
        const bool delimited = end == 0;
        const bool follow = followedPath(path) && followed(h.tag);
        std::uint64_t at = h.valueAt;
        int index = 0;
        while (delimited || at < end) {
            if (delimited && at >= limit)
                ends(limit, QStringLiteral("the sequence %1").arg(tagText(h.tag)));
            const Header item = header(at, s, limit);
            if (item.tag == kSequenceEnd && delimited) {
                at = item.valueAt;
                break;
            }
            if (item.tag != kItem)
                damaged(QStringLiteral("%1 at byte %2 where an item of the sequence %3 belongs")
                            .arg(tagText(item.tag))
                            .arg(at)
                            .arg(tagText(h.tag)));
            path.emplace_back(h.tag, index++);
            if (item.length == kUndefined)
                at = dataSet(item.valueAt, limit, true, s, path, depth + 1);
            else
                at = dataSet(item.valueAt, valueEnd(item, limit), false, s, path, depth + 1);
            path.pop_back();
        }
        if (follow)
            out_.items_[key(h.tag, path)] = index;
        return at;
    }

    // Encapsulated PixelData: an offset table item, then one item per
    // fragment, then the sequence delimiter. Only the items' headers are
    // read.
    std::uint64_t fragments(const Header& h, const Syntax& s, bool top)
    {
        PixelData data{h.valueAt, std::nullopt, 0, 0, 0, {}};
        const bool rle = top && out_.transferSyntax_ == QLatin1String(kRle);
        std::uint64_t at = h.valueAt;
        bool first = true;
        for (;;) {
            if (at >= bytes_.size())
                cutShort(QStringLiteral("it ends at byte %1, inside the fragments of PixelData")
                             .arg(bytes_.size()));
            const Header item = header(at, Syntax{false, s.bigEndian}, bytes_.size());
            if (item.tag == kSequenceEnd) {
                at = item.valueAt;
                break;
            }
            if (item.tag != kItem || item.length == kUndefined)
                damaged(QStringLiteral("%1 at byte %2 where a fragment of PixelData belongs")
                            .arg(tagText(item.tag))
                            .arg(at));
            if (item.valueAt + item.length > bytes_.size())
                cutShort(
                    QStringLiteral("a fragment of PixelData at byte %1 announces %2 bytes; the "
                                   "file ends at byte %3")
                        .arg(at)
                        .arg(item.length)
                        .arg(bytes_.size()));
            at = item.valueAt + item.length;
            if (first)
                data.offsetTableBytes = item.length;
            else {
                ++data.fragments;
                data.fragmentBytes += item.length;
                if (rle && data.rleFragments.size() < kMaxRleFragments) {
                    QByteArray start(qsizetype(std::min<std::uint32_t>(item.length, kRleHeader)),
                                     Qt::Uninitialized);
                    bytes_.read(item.valueAt, start.data(), std::size_t(start.size()));
                    data.rleFragments.emplace_back(item.length, start);
                }
            }
            first = false;
        }
        if (top)
            out_.pixelData_ = data;
        return at;
    }

    static bool followedPath(const Path& path)
    {
        return std::all_of(path.begin(), path.end(),
                           [](const auto& step) { return followed(step.first); });
    }

    void keep(const Header& h, const Path& path)
    {
        if (!DicomFile::kept(h.tag) || !followedPath(path))
            return;
        if (h.length > kMaxKeptValue)
            damaged(QStringLiteral("%1 at byte %2 holds %3 bytes")
                        .arg(tagText(h.tag))
                        .arg(h.at)
                        .arg(h.length));
        QByteArray value(qsizetype(h.length), Qt::Uninitialized);
        bytes_.read(h.valueAt, value.data(), h.length); // within the file: checked
        out_.values_[key(h.tag, path)] = value;
    }

    static QByteArray trimmed(QByteArray text)
    {
        while (!text.isEmpty() && (text.back() == '\0' || text.back() == ' '))
            text.chop(1);
        return text;
    }

    // A delimited item or sequence that reaches `end` before its
    // delimiter: the file's end, or its parent's.
    [[noreturn]] void ends(std::uint64_t end, const QString& inside)
    {
        if (end >= bytes_.size())
            cutShort(QStringLiteral("it ends at byte %1, inside %2").arg(end).arg(inside));
        damaged(
            QStringLiteral("%1 runs past the end of its parent, at byte %2").arg(inside).arg(end));
    }

    [[noreturn]] static void cutShort(const QString& what)
    {
        throw VolumeImportError::unreadable(QStringLiteral("the file is cut short: ") + what);
    }
    [[noreturn]] static void damaged(const QString& what)
    {
        throw VolumeImportError::unreadable(QStringLiteral("the file is damaged: ") + what);
    }

    Bytes& bytes_;
    DicomFile& out_;
};

DicomFile DicomFile::read(const QString& path)
{
    QFile file(path);
    // Unbuffered: the window is the only read-ahead, so that a header is
    // read and not the pixels after it.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw VolumeImportError::unreadable(file.errorString());
    Bytes bytes(file);
    DicomFile out;
    out.size_ = bytes.size();
    Walk(bytes, out).file();
    return out;
}

bool DicomFile::kept(std::uint32_t tag)
{
    return std::find(kKept.begin(), kKept.end(), tag) != kKept.end();
}

std::string DicomFile::key(std::uint32_t tag, const Path& path)
{
    std::string k;
    char step[24];
    for (const auto& [sequence, item] : path) {
        std::snprintf(step, sizeof step, "%08X.%d/", sequence, item);
        k += step;
    }
    std::snprintf(step, sizeof step, "%08X", tag);
    return k + step;
}

std::optional<QByteArray> DicomFile::value(std::uint32_t tag, const Path& path) const
{
    const auto found = values_.find(key(tag, path));
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

int DicomFile::items(std::uint32_t tag, const Path& path) const
{
    const auto found = items_.find(key(tag, path));
    return found == items_.end() ? 0 : found->second;
}
