/*
 * Decodes DICOM element headers and checks them against the file and the enclosing item. header()
 * reads the tag, value representation and length in the byte order of the syntax it is given, and
 * valueEnd() then tells where the value stops. Each takes `end`, the limit of the enclosing item
 * or of the file. Failures are thrown as VolumeImportError, worded as cut short when the file ends
 * too early and as damaged when the content contradicts itself.
 */
#include "DicomElementReader.h"

#include "DicomBytes.h"
#include "DicomFile.h"
#include "VolumeImportError.h"

#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gdcmDict.h>
#include <gdcmDicts.h>
#include <gdcmGlobal.h>
#include <gdcmVR.h>
#include <iterator>

namespace {

// Value representations whose length takes four bytes after two reserved
// ones; the others' takes two.
bool longForm(const char vr[2])
{
    static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                        "SV", "UC", "UN", "UR", "UT", "UV"};
    return std::any_of(std::begin(kLong), std::end(kLong),
                       [&](const char* v) { return v[0] == vr[0] && v[1] == vr[1]; });
}

// GDCM asserts when an element it reads for the image is stored with
// another value representation than its dictionary's: its representation
// in the file must be one the dictionary's takes (or UN), for every
// public element GDCM knows.
bool dictionaryTakes(std::uint32_t tag, const char vr[2])
{
    // Odd group numbers are private in DICOM, so the public dictionary has no say about them.
    if ((tag >> 16) % 2 == 1)
        return true; // private
    static const gdcm::Dict& dictionary = gdcm::Global::GetInstance().GetDicts().GetPublicDict();
    const gdcm::VR expected =
        dictionary.GetDictEntry(gdcm::Tag(std::uint16_t(tag >> 16), std::uint16_t(tag))).GetVR();
    // GDCM takes a terminated string, while the two characters in the file have no terminator.
    const char text[3] = {vr[0], vr[1], '\0'};
    const gdcm::VR found = gdcm::VR::GetVRTypeFromFile(text);
    // An element for which the dictionary gives no definite representation is accepted with
    // whatever the file has.
    return expected == gdcm::VR::INVALID || expected == gdcm::VR::UN || found == gdcm::VR::UN ||
           expected.Compatible(found);
}

} // namespace

QString DicomElementReader::tagText(std::uint32_t tag)
{
    if (tag == DicomFile::kPixelData)
        return QStringLiteral("PixelData");
    // The text is 11 characters and a terminator, such as "(0028,0010)" for 0x00280010.
    char text[16];
    std::snprintf(text, sizeof text, "(%04X,%04X)", tag >> 16, tag & 0xFFFF);
    return QString::fromLatin1(text);
}

bool DicomElementReader::knownVr(const char vr[2])
{
    static const char* const kShort[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT",
                                         "FL", "FD", "IS", "LO", "LT", "PN", "SH",
                                         "SL", "SS", "ST", "TM", "UI", "UL", "US"};
    return longForm(vr) || std::any_of(std::begin(kShort), std::end(kShort), [&](const char* v) {
               return v[0] == vr[0] && v[1] == vr[1];
           });
}

std::uint16_t DicomElementReader::u16(const unsigned char* b, const Syntax& s)
{
    return s.bigEndian ? qFromBigEndian<std::uint16_t>(b) : qFromLittleEndian<std::uint16_t>(b);
}

std::uint32_t DicomElementReader::u32(const unsigned char* b, const Syntax& s)
{
    return s.bigEndian ? qFromBigEndian<std::uint32_t>(b) : qFromLittleEndian<std::uint32_t>(b);
}

DicomElementReader::Header DicomElementReader::header(std::uint64_t at, const Syntax& s,
                                                      std::uint64_t end)
{
    Header h;
    h.at = at;
    unsigned char b[12];
    if (!read(at, b, 8, end))
        return h; // not reached: read throws
    // Group and element are each decoded in the file's byte order and then joined with the group
    // on top, so the little-endian bytes E0 7F 10 00 give 0x7FE00010, and tags compare alike for
    // both orders.
    h.tag = std::uint32_t(u16(b, s)) << 16 | u16(b + 2, s);
    // Items and their delimiters carry no value representation even in an explicit syntax: a
    // four-byte length follows the tag directly, and h.vr is not filled in from the file.
    const bool delimiter = (h.tag >> 16) == 0xFFFE;
    if (!s.explicitVr || delimiter) {
        h.length = u32(b + 4, s);
        h.valueAt = at + 8;
        return h;
    }
    std::memcpy(h.vr, b + 4, 2);
    // Bytes that are no known representation would leave the size of the length field undecided,
    // and with it the start of the value.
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
    // The first 8 bytes are enough for a short header; a long one needs 4 more. For an element at
    // byte 100 the value starts at 112 in the long form and at 108 in the short.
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

bool DicomElementReader::read(std::uint64_t at, unsigned char* out, std::size_t count,
                              std::uint64_t end)
{
    // Only an end inside the file counts as an item's end. When `end` is the file's size, the read
    // below fails instead and the file is reported as cut short.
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

std::uint64_t DicomElementReader::valueEnd(const Header& h, std::uint64_t end)
{
    // The length is taken as a plain byte count; no value of it is treated as special here.
    const std::uint64_t valueEnd = h.valueAt + h.length;
    // The file's end is tested before the item's, so a value that passes both is reported as cut
    // short. With a value of 500 bytes from byte 1000, a file of 1200 bytes is cut short, while
    // one of 2000 bytes whose item ends at 1400 is damaged.
    if (valueEnd > bytes_.size()) {
        if (h.tag == DicomFile::kPixelData)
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

void DicomElementReader::ends(std::uint64_t end, const QString& inside)
{
    // Chooses the wording by where the limit lies: at the end of the file data is missing, before
    // it the parent is too small for what it holds.
    if (end >= bytes_.size())
        cutShort(QStringLiteral("it ends at byte %1, inside %2").arg(end).arg(inside));
    damaged(QStringLiteral("%1 runs past the end of its parent, at byte %2").arg(inside).arg(end));
}

void DicomElementReader::cutShort(const QString& what)
{
    // Throws on every call, as damaged() does; header(), read() and valueEnd() rely on this and go
    // on without testing for failure.
    throw VolumeImportError::unreadable(QStringLiteral("the file is cut short: ") + what);
}

void DicomElementReader::damaged(const QString& what)
{
    throw VolumeImportError::unreadable(QStringLiteral("the file is damaged: ") + what);
}
