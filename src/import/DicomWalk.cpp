/*
 * Walks a DICOM file's elements from front to back and fills a DicomFile with the kept header
 * values, the item counts of followed sequences and the place of the pixel data. file() finds the
 * first element, meta() consumes group 2 and learns the transfer syntax, and that decides how
 * dataSet() decodes the rest. dataSet(), element() and sequence() call each other down the
 * nesting; the three take the offset where something starts and return the offset just past it.
 * They share one Path, which gains a (sequence tag, item index) step on entering an item and loses
 * it on leaving, so an empty path means the top level.
 */
#include "DicomWalk.h"

#include "DicomBytes.h"
#include "VolumeImportError.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Tags are held as group in the high 16 bits and element in the low 16: (FFFE,E000) is 0xFFFEE000.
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

bool followed(std::uint32_t tag)
{
    return std::find(kFollowed.begin(), kFollowed.end(), tag) != kFollowed.end();
}

} // namespace

DicomWalk::DicomWalk(DicomBytes& bytes, DicomFile& out) : bytes_(bytes), elements_(bytes), out_(out)
{
}

void DicomWalk::file()
{
    std::uint64_t at = 0;
    char mark[4] = {};
    // The 128 bytes before the mark are not looked at; the first element follows the mark, at 128
    // + 4 = 132. Without the mark the walk starts at byte 0.
    if (bytes_.read(128, mark, 4) && std::memcmp(mark, "DICM", 4) == 0)
        at = 132;
    else if (!startsLikeDicom())
        throw VolumeImportError::unreadable(
            QStringLiteral("not a DICOM file (no “DICM” at byte 128)"));
    // This must come before syntaxOf(): it is what fills transferSyntax_.
    at = meta(at);
    Syntax syntax = syntaxOf(out_.transferSyntax_);
    if (syntax.explicitVr && !syntax.bigEndian && !explicitAt(at))
        syntax.explicitVr = false; // written implicit whatever it says, as GDCM reads it
    out_.bigEndian_ = syntax.bigEndian;
    DicomFile::Path path;
    // The top level has no delimiter: it ends with the file.
    dataSet(at, bytes_.size(), false, syntax, path, 0);
}

// A file without preamble: its first element in group 2 or 8, little
// endian, as GDCM takes one.
bool DicomWalk::startsLikeDicom()
{
    unsigned char start[2];
    if (!bytes_.read(0, start, 2))
        return false;
    const std::uint16_t group = qFromLittleEndian<std::uint16_t>(start);
    return group == 0x0002 || group == 0x0008;
}

// Looks where an explicit element has its VR, just after the 4-byte tag. An implicit element has
// its length there: a length of 10 begins 0A 00, which are not two letters. When the bytes cannot
// be read the answer is true, which leaves the declared syntax in force.
bool DicomWalk::explicitAt(std::uint64_t at)
{
    char vr[2];
    return !bytes_.read(at + 4, vr, 2) || DicomElementReader::knownVr(vr);
}

// The pair is {explicitVr, bigEndian}. A deflated file is refused because its data set is a
// compressed stream, in which there are no elements to find by offset.
DicomWalk::Syntax DicomWalk::syntaxOf(const QString& uid)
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
    // Every other UID, and an empty one, ends here: compressed pixel data comes in a data set that
    // is itself explicit little endian.
    return {true, false};
}

// The file meta information: group 2, explicit little endian.
std::uint64_t DicomWalk::meta(std::uint64_t at)
{
    const Syntax syntax{true, false};
    DicomFile::Path top;
    for (;;) {
        unsigned char group[2];
        // The group is peeked at before the header is decoded, since what follows may have another
        // encoding. A big-endian data set that begins 00 08 reads here as 0x0800, still not
        // 0x0002, so the loop stops.
        if (!bytes_.read(at, group, 2) || qFromLittleEndian<std::uint16_t>(group) != 0x0002)
            return at;
        const Header h = elements_.header(at, syntax, bytes_.size());
        if (h.length == kUndefined)
            DicomElementReader::damaged(QStringLiteral("%1 at byte %2 has an undefined length")
                                            .arg(DicomElementReader::tagText(h.tag))
                                            .arg(at));
        const std::uint64_t end = elements_.valueEnd(h, bytes_.size());
        if (h.tag == kTransferSyntax || DicomFile::kept(h.tag)) {
            // Only the copy is cut to 256 bytes; the walk goes on from `end`, which comes from the
            // full length.
            QByteArray uid(int(std::min<std::uint32_t>(h.length, 256)), '\0');
            bytes_.read(h.valueAt, uid.data(), std::size_t(uid.size()));
            if (h.tag == kTransferSyntax)
                out_.transferSyntax_ = QString::fromLatin1(trimmed(uid));
            else
                out_.values_[DicomFile::key(h.tag, top)] = uid;
        }
        at = end;
    }
}

// A data set from `at` to `end`, or to its item delimiter when
// `delimited`. Returns where it ends (after the delimiter).
std::uint64_t DicomWalk::dataSet(std::uint64_t at, std::uint64_t end, bool delimited,
                                 const Syntax& s, DicomFile::Path& path, int depth)
{
    while (at < end || delimited) {
        // `delimited` keeps the loop running at `end`, so that a missing item delimiter is
        // reported here and not taken for a normal end.
        if (delimited && at >= end)
            elements_.ends(end, QStringLiteral("a sequence item"));
        const Header h = elements_.header(at, s, end);
        // This has to precede the test for group FFFE, to which the delimiter belongs. In an item
        // of defined length a delimiter is refused by that test.
        if (h.tag == kItemEnd && delimited)
            return h.valueAt;
        if ((h.tag >> 16) == 0xFFFE)
            DicomElementReader::damaged(QStringLiteral("a %1 at byte %2, where an element belongs")
                                            .arg(DicomElementReader::tagText(h.tag))
                                            .arg(at));
        // GDCM asserts on file meta information after the data set has
        // begun.
        if ((h.tag >> 16) == 0x0002)
            DicomElementReader::damaged(
                QStringLiteral("%1 at byte %2, an element of the file meta information, "
                               "after it")
                    .arg(DicomElementReader::tagText(h.tag))
                    .arg(at));
        at = element(h, end, s, path, depth);
        // Set only after the element has been walked to its end, so when one throws, lastTag_
        // still names the top-level element before it.
        if (path.empty())
            out_.lastTag_ = h.tag;
        // fragments() is bounded by the file and not by this item, so pixel data nested in an item
        // can come back beyond `end`.
        if (at > end)
            DicomElementReader::damaged(
                QStringLiteral("%1 at byte %2 runs past the end of its item, at byte %3")
                    .arg(DicomElementReader::tagText(h.tag))
                    .arg(h.at)
                    .arg(end));
    }
    return at;
}

// One element whose header has been read; returns where it ends.
std::uint64_t DicomWalk::element(const Header& h, std::uint64_t end, const Syntax& s,
                                 DicomFile::Path& path, int depth)
{
    // The VR counts only in explicit syntax; in implicit data both flags stay false and the length
    // or the first item decides.
    const bool sq = s.explicitVr && h.vr[0] == 'S' && h.vr[1] == 'Q';
    const bool un = s.explicitVr && h.vr[0] == 'U' && h.vr[1] == 'N';
    if (h.length == kUndefined) {
        if (h.tag == DicomFile::kPixelData)
            return fragments(h, s, path.empty());
        if (sq || un || !s.explicitVr)
            // An undefined-length UN holds a sequence in implicit little
            // endian.
            return sequence(h, 0, end, un ? Syntax{false, false} : s, path, depth);
        DicomElementReader::damaged(QStringLiteral("%1 at byte %2 has an undefined length")
                                        .arg(DicomElementReader::tagText(h.tag))
                                        .arg(h.at));
    }
    const std::uint64_t valueEnd = elements_.valueEnd(h, end);
    // Unencapsulated pixel data is recorded with its length; fragments() stores no length, which
    // tells the two kinds apart. PixelData inside a sequence does not set pixelData_.
    if (h.tag == DicomFile::kPixelData && path.empty()) {
        out_.pixelData_ = DicomFile::PixelData{h.valueAt, h.length, 0, 0, 0, {}};
        return valueEnd;
    }
    // Implicit data, and UN, say nothing of a sequence but its first
    // item.
    if (sq || ((!s.explicitVr || un) && startsWithItem(h, s)))
        return sequence(h, valueEnd, valueEnd, un ? Syntax{false, false} : s, path, depth);
    keep(h, path);
    return valueEnd;
}

// An item header takes 8 bytes, tag and length, so a shorter value cannot hold one. In little
// endian the bytes FE FF 00 E0 give 0xFFFE and 0xE000, together kItem.
bool DicomWalk::startsWithItem(const Header& h, const Syntax& s)
{
    unsigned char b[4];
    if (h.length < 8 || !bytes_.read(h.valueAt, b, 4))
        return false;
    return (std::uint32_t(DicomElementReader::u16(b, s)) << 16 |
            DicomElementReader::u16(b + 2, s)) == kItem;
}

// The items of a sequence, to `end` (defined length) or to its
// delimiter (end 0), within a parent that ends at `limit`.
std::uint64_t DicomWalk::sequence(const Header& h, std::uint64_t end, std::uint64_t limit,
                                  const Syntax& s, DicomFile::Path& path, int depth)
{
    // Each level adds three calls to the stack, so the depth a file may ask for has to be bounded.
    // The outermost sequence has depth 0.
    if (depth >= DicomFile::kMaxDepth)
        DicomElementReader::damaged(
            QStringLiteral("sequences nested deeper than %1 levels, at byte %2")
                .arg(DicomFile::kMaxDepth)
                .arg(h.at));
    // 0 can stand for “no known end” because a value lies behind its header and so cannot end at
    // byte 0.
    const bool delimited = end == 0;
    const bool follow = followedPath(path) && followed(h.tag);
    std::uint64_t at = h.valueAt;
    int index = 0;
    while (delimited || at < end) {
        if (delimited && at >= limit)
            elements_.ends(
                limit, QStringLiteral("the sequence %1").arg(DicomElementReader::tagText(h.tag)));
        const Header item = elements_.header(at, s, limit);
        if (item.tag == kSequenceEnd && delimited) {
            at = item.valueAt;
            break;
        }
        if (item.tag != kItem)
            DicomElementReader::damaged(
                QStringLiteral("%1 at byte %2 where an item of the sequence %3 belongs")
                    .arg(DicomElementReader::tagText(item.tag))
                    .arg(at)
                    .arg(DicomElementReader::tagText(h.tag)));
        // The step is pushed for sequences that are not followed too, since keep() and the tests
        // for the top level rely on it. After the last item `index` is the number of items.
        path.emplace_back(h.tag, index++);
        if (item.length == kUndefined)
            at = dataSet(item.valueAt, limit, true, s, path, depth + 1);
        else
            at = dataSet(item.valueAt, elements_.valueEnd(item, limit), false, s, path, depth + 1);
        path.pop_back();
    }
    // The path is back to that of the sequence's parent here, so the count is filed under the
    // place of the sequence itself. An empty sequence records 0.
    if (follow)
        out_.items_[DicomFile::key(h.tag, path)] = index;
    return at;
}

// Encapsulated PixelData: an offset table item, then one item per
// fragment, then the sequence delimiter. Only the items' headers are
// read.
std::uint64_t DicomWalk::fragments(const Header& h, const Syntax& s, bool top)
{
    DicomFile::PixelData data{h.valueAt, std::nullopt, 0, 0, 0, {}};
    const bool rle = top && out_.transferSyntax_ == QLatin1String(kRle);
    std::uint64_t at = h.valueAt;
    bool first = true;
    for (;;) {
        if (at >= bytes_.size())
            DicomElementReader::cutShort(
                QStringLiteral("it ends at byte %1, inside the fragments of PixelData")
                    .arg(bytes_.size()));
        // Fragment items carry no VR even in explicit data, so their headers are read as implicit,
        // in the byte order of the data set.
        const Header item = elements_.header(at, Syntax{false, s.bigEndian}, bytes_.size());
        if (item.tag == kSequenceEnd) {
            at = item.valueAt;
            break;
        }
        if (item.tag != kItem || item.length == kUndefined)
            DicomElementReader::damaged(
                QStringLiteral("%1 at byte %2 where a fragment of DicomFile::PixelData belongs")
                    .arg(DicomElementReader::tagText(item.tag))
                    .arg(at));
        // A fragment that ends exactly with the file passes here; the next round then reports the
        // missing delimiter.
        if (item.valueAt + item.length > bytes_.size())
            DicomElementReader::cutShort(
                QStringLiteral(
                    "a fragment of DicomFile::PixelData at byte %1 announces %2 bytes; the "
                    "file ends at byte %3")
                    .arg(at)
                    .arg(item.length)
                    .arg(bytes_.size()));
        at = item.valueAt + item.length;
        // The offset table is there even when empty and is not a fragment. Items of 0, 100 and 60
        // bytes give offsetTableBytes 0, fragments 2 and fragmentBytes 160.
        if (first)
            data.offsetTableBytes = item.length;
        else {
            ++data.fragments;
            data.fragmentBytes += item.length;
            if (rle && data.rleFragments.size() < kMaxRleFragments) {
                // A fragment shorter than kRleHeader is kept whole. Past kMaxRleFragments the
                // counts above still grow, but no more headers are kept.
                QByteArray start(qsizetype(std::min<std::uint32_t>(item.length, kRleHeader)),
                                 Qt::Uninitialized);
                bytes_.read(item.valueAt, start.data(), std::size_t(start.size()));
                data.rleFragments.emplace_back(item.length, start);
            }
        }
        first = false;
    }
    // Nested pixel data is stepped through only to find where it ends.
    if (top)
        out_.pixelData_ = data;
    return at;
}

// True for an empty path, so top-level elements pass.
bool DicomWalk::followedPath(const DicomFile::Path& path)
{
    return std::all_of(path.begin(), path.end(),
                       [](const auto& step) { return followed(step.first); });
}

void DicomWalk::keep(const Header& h, const DicomFile::Path& path)
{
    // The same tag inside another sequence describes something else and is dropped.
    if (!DicomFile::kept(h.tag) || !followedPath(path))
        return;
    // The length comes from the file, so it is limited before the buffer is allocated; exactly
    // 4,194,304 bytes still pass.
    if (h.length > kMaxKeptValue)
        DicomElementReader::damaged(QStringLiteral("%1 at byte %2 holds %3 bytes")
                                        .arg(DicomElementReader::tagText(h.tag))
                                        .arg(h.at)
                                        .arg(h.length));
    QByteArray value(qsizetype(h.length), Qt::Uninitialized);
    bytes_.read(h.valueAt, value.data(), h.length); // within the file: checked
    // The bytes are stored as they are, padding included. The path in the key keeps the same tag
    // in different items apart; a repeat in the same place replaces the earlier value.
    out_.values_[DicomFile::key(h.tag, path)] = value;
}

// UIDs are padded to an even length: the 17 characters of kImplicitLittle take 18 bytes. Padding
// left on would spoil the comparisons in syntaxOf().
QByteArray DicomWalk::trimmed(QByteArray text)
{
    while (!text.isEmpty() && (text.back() == '\0' || text.back() == ' '))
        text.chop(1);
    return text;
}
