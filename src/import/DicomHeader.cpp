/*
 * Turns the stored element values of a DicomFile into typed header fields, and then judges from
 * those fields alone whether GDCM can read the pixels. DicomHeader::read walks the file, reads the
 * top level through Fields and lets readFrames add what the functional groups say. A value of the
 * wrong form does not stop the reading: Fields notes the first one in the header, and problem()
 * returns that note before it checks anything else. problem() then goes from the image's basic
 * numbers to the structure of PixelData and ends with the cases GDCM cannot handle.
 */
#include "DicomHeader.h"

#include "IntensityMapping.h"
#include "VolumeImportError.h"

#include <QFileInfo>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <gdcmTransferSyntax.h>
#include <limits>

namespace {

namespace tag {
// Tags are written as group and element in one number. A tag whose value is read here must also be
// in DicomFile's list of kept tags, or its value looks absent.
constexpr std::uint32_t kMediaStorage = 0x00020002;
constexpr std::uint32_t kSopClass = 0x00080016;
constexpr std::uint32_t kModality = 0x00080060;
constexpr std::uint32_t kSliceThickness = 0x00180050;
constexpr std::uint32_t kSpacingBetweenSlices = 0x00180088;
constexpr std::uint32_t kFrameTime = 0x00181063;
// Only compared with what FrameIncrementPointer names; the vector's own value is not kept.
constexpr std::uint32_t kFrameTimeVector = 0x00181065;
constexpr std::uint32_t kSeriesUid = 0x0020000E;
constexpr std::uint32_t kInstance = 0x00200013;
constexpr std::uint32_t kPosition = 0x00200032;
constexpr std::uint32_t kOrientation = 0x00200037;
constexpr std::uint32_t kSamples = 0x00280002;
constexpr std::uint32_t kPhotometric = 0x00280004;
constexpr std::uint32_t kPlanarConfiguration = 0x00280006;
constexpr std::uint32_t kFrames = 0x00280008;
constexpr std::uint32_t kFrameIncrementPointer = 0x00280009;
constexpr std::uint32_t kRows = 0x00280010;
constexpr std::uint32_t kColumns = 0x00280011;
constexpr std::uint32_t kBitsAllocated = 0x00280100;
constexpr std::uint32_t kBitsStored = 0x00280101;
constexpr std::uint32_t kPixelRepresentation = 0x00280103;
constexpr std::uint32_t kRescaleIntercept = 0x00281052;
constexpr std::uint32_t kRescaleSlope = 0x00281053;
constexpr std::uint32_t kRescaleType = 0x00281054;
constexpr std::uint32_t kGridFrameOffsets = 0x3004000C;
// This tag and the four below name sequences: they serve as steps of a path or are counted, and
// hold no value of their own here.
constexpr std::uint32_t kSharedGroups = 0x52009229;
constexpr std::uint32_t kPerFrameGroups = 0x52009230;
constexpr std::uint32_t kPlanePosition = 0x00209113;
constexpr std::uint32_t kPlaneOrientation = 0x00209116;
constexpr std::uint32_t kPixelMeasures = 0x00289110;
} // namespace tag

const char* const kRtDose = "1.2.840.10008.5.1.4.1.1.481.2";
const char* const kRle = "1.2.840.10008.1.2.5";

// DICOM pads values to an even length, text with a space and UIDs with a NUL, which QByteArray's
// own trimming would leave in place. A value of nothing but padding becomes empty.
QByteArray trimmed(const QByteArray& value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    const auto pad = [](char c) { return c == ' ' || c == '\0'; };
    while (begin < end && pad(value[begin]))
        ++begin;
    while (end > begin && pad(value[end - 1]))
        --end;
    return value.mid(begin, end - begin);
}

// An absent element and an empty one both give an empty string, so callers test for emptiness
// only.
QString textOf(const std::optional<QByteArray>& value)
{
    return value ? QString::fromLatin1(trimmed(*value)) : QString();
}

// Decimal strings separated by backslashes; nothing when one is not a
// finite number.
std::optional<std::vector<double>> numbersOf(const QByteArray& value)
{
    std::vector<double> numbers;
    const QByteArray text = trimmed(value);
    // An element that is present but empty gives an empty list, not a failure, and so is not
    // reported as malformed.
    if (text.isEmpty())
        return numbers;
    // "0.5\0.5" gives two numbers. An empty part, as in "0.5\" with nothing after the backslash,
    // fails the conversion and with it the whole value.
    for (const QByteArray& part : text.split('\\')) {
        bool ok = false;
        const double v = trimmed(part).toDouble(&ok);
        // The conversion accepts "inf" and "nan", which would upset every later comparison, so
        // they are turned away here.
        if (!ok || !std::isfinite(v))
            return std::nullopt;
        numbers.push_back(v);
    }
    return numbers;
}

// An overflow gives the largest number instead of wrapping to a small one. An absurd image size
// then exceeds the bytes present and is refused, where a wrapped one could pass.
std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max()
                                                  : product;
}

// The reading of the elements into a header, noting the first one that
// holds what it should not.
class Fields {
public:
    // Holds references only: the file and the header must outlive this object.
    Fields(const DicomFile& file, DicomHeader& out) : file_(file), out_(out) {}

    QString text(std::uint32_t tag, const DicomFile::Path& path = {})
    {
        return textOf(file_.value(tag, path));
    }

    // A US value: two bytes in the file's byte order.
    int u16(std::uint32_t tag, const char* name, int absent)
    {
        const std::optional<QByteArray> value = file_.value(tag);
        if (!value)
            return absent;
        // The size is checked before two bytes are read from the value. A wrong size is noted and
        // then handled like an absent element, so the reading can go on.
        if (value->size() != 2) {
            malformed(QStringLiteral("%1 holds %2 bytes, not a 16-bit number")
                          .arg(QLatin1String(name))
                          .arg(value->size()));
            return absent;
        }
        const auto* b = reinterpret_cast<const unsigned char*>(value->constData());
        // The same bytes 00 02 are 512 in little endian and 2 in big endian.
        return file_.bigEndian() ? qFromBigEndian<std::uint16_t>(b)
                                 : qFromLittleEndian<std::uint16_t>(b);
    }

    // Nothing means absent or malformed, and only the second leaves a note; an empty list means
    // that the element is there without a value.
    std::optional<std::vector<double>> numbers(std::uint32_t tag, const char* name,
                                               const DicomFile::Path& path = {})
    {
        const std::optional<QByteArray> value = file_.value(tag, path);
        if (!value)
            return std::nullopt;
        std::optional<std::vector<double>> numbers = numbersOf(*value);
        // The quoted text is cut to 64 characters, as a damaged value may be very long.
        if (!numbers)
            malformed(QStringLiteral("%1 is “%2”, not numbers")
                          .arg(QLatin1String(name), QString::fromLatin1(trimmed(*value).left(64))));
        return numbers;
    }

    // Takes the first of several numbers and ignores the rest.
    std::optional<double> number(std::uint32_t tag, const char* name,
                                 const DicomFile::Path& path = {})
    {
        const std::optional<std::vector<double>> all = numbers(tag, name, path);
        if (!all || all->empty())
            return std::nullopt;
        return all->front();
    }

    // For values with a set count of numbers. An empty value counts as absent, but a wrong count
    // is noted: "0\0" read as a position is malformed, with 2 numbers and not 3.
    template <std::size_t N>
    std::optional<std::array<double, N>> fixed(std::uint32_t tag, const char* name,
                                               const DicomFile::Path& path = {})
    {
        const std::optional<std::vector<double>> all = numbers(tag, name, path);
        if (!all || all->empty())
            return std::nullopt;
        if (all->size() != N) {
            malformed(QStringLiteral("%1 holds %2 numbers, not %3")
                          .arg(QLatin1String(name))
                          .arg(all->size())
                          .arg(N));
            return std::nullopt;
        }
        std::array<double, N> out;
        std::copy(all->begin(), all->end(), out.begin());
        return out;
    }

    // A tag is stored as two 16-bit numbers, group first, each in the file's byte order. Reading
    // four bytes as one number would swap the halves in little endian: 18 00 63 10 has to give
    // 0018 and 1063, hence 00181063. Bytes left over after the last whole tag are ignored.
    std::vector<std::uint32_t> tags(std::uint32_t tag)
    {
        std::vector<std::uint32_t> out;
        const std::optional<QByteArray> value = file_.value(tag);
        if (!value)
            return out;
        const auto* b = reinterpret_cast<const unsigned char*>(value->constData());
        for (qsizetype i = 0; i + 4 <= value->size(); i += 4) {
            const auto half = [&](qsizetype at) {
                return file_.bigEndian() ? qFromBigEndian<std::uint16_t>(b + at)
                                         : qFromLittleEndian<std::uint16_t>(b + at);
            };
            out.push_back(std::uint32_t(half(i)) << 16 | half(i + 2));
        }
        return out;
    }

    // Keeps the first note only, so the order of the reads in DicomHeader::read decides which
    // fault is reported.
    void malformed(const QString& what)
    {
        if (out_.malformed.isEmpty())
            out_.malformed = what;
    }

private:
    const DicomFile& file_;
    DicomHeader& out_;
};

// Runs after the top level has been read, because it builds on those values. A shared orientation
// replaces the one of the top level, while the shared spacing and thickness only fill in where the
// top level gave none.
void readFrames(const DicomFile& file, Fields& fields, DicomHeader& h)
{
    const std::optional<DicomHeader::Orientation> sharedOrientation =
        fields.fixed<6>(tag::kOrientation, "the shared ImageOrientationPatient",
                        {{tag::kSharedGroups, 0}, {tag::kPlaneOrientation, 0}});
    if (sharedOrientation)
        h.orientation = sharedOrientation;
    // The path leads to the first item of each sequence; with SpacingBetweenSlices it becomes the
    // key "52009229.0/00289110.0/00180088".
    const DicomFile::Path measures = {{tag::kSharedGroups, 0}, {tag::kPixelMeasures, 0}};
    if (!h.spacingBetweenSlices)
        h.spacingBetweenSlices =
            fields.number(tag::kSpacingBetweenSlices, "SpacingBetweenSlices", measures);
    if (!h.sliceThickness)
        h.sliceThickness = fields.number(tag::kSliceThickness, "SliceThickness", measures);
    const int frames = file.items(tag::kPerFrameGroups);
    h.functionalGroups = frames > 0 || file.items(tag::kSharedGroups) > 0;
    // Both lists get one entry per item even when the frame gives nothing, so that an index is the
    // same frame in both. DicomGeometry relies on this to find the frames without a position.
    for (int i = 0; i < frames; ++i) {
        h.framePositions.push_back(
            fields.fixed<3>(tag::kPosition, "a frame's ImagePositionPatient",
                            {{tag::kPerFrameGroups, i}, {tag::kPlanePosition, 0}}));
        const std::optional<DicomHeader::Orientation> own =
            fields.fixed<6>(tag::kOrientation, "a frame's ImageOrientationPatient",
                            {{tag::kPerFrameGroups, i}, {tag::kPlaneOrientation, 0}});
        // By now h.orientation holds the shared orientation, or else that of the top level, so a
        // frame without its own takes over whichever there is.
        h.frameOrientations.push_back(own ? own : h.orientation);
    }
}

} // namespace

DicomHeader DicomHeader::read(const QString& path)
{
    // Throws for a file that cannot be walked to its end, so the code below only sees elements of
    // a whole structure.
    const DicomFile file = DicomFile::read(path);
    DicomHeader h;
    Fields fields(file, h);
    h.path = path;
    h.transferSyntax = file.transferSyntax();
    h.pixelData = file.pixelData();
    // The class named in the file's meta information goes first; the data set's own is used where
    // that is missing or empty.
    h.sopClass = fields.text(tag::kMediaStorage);
    if (h.sopClass.isEmpty())
        h.sopClass = fields.text(tag::kSopClass);
    h.seriesUid = fields.text(tag::kSeriesUid);
    h.photometric = fields.text(tag::kPhotometric);
    h.modality = fields.text(tag::kModality);
    h.rescaleType = fields.text(tag::kRescaleType);
    // A missing size becomes 0, which problem() refuses once there is PixelData to go with it.
    h.rows = fields.u16(tag::kRows, "Rows", 0);
    h.columns = fields.u16(tag::kColumns, "Columns", 0);
    h.samples = fields.u16(tag::kSamples, "SamplesPerPixel", 1);
    h.bitsAllocated = fields.u16(tag::kBitsAllocated, "BitsAllocated", 0);
    // BitsAllocated is the default here and must have been read before.
    h.bitsStored = fields.u16(tag::kBitsStored, "BitsStored", h.bitsAllocated);
    h.pixelRepresentation = fields.u16(tag::kPixelRepresentation, "PixelRepresentation", 0);
    h.rescaleSlope = fields.number(tag::kRescaleSlope, "RescaleSlope");
    h.rescaleIntercept = fields.number(tag::kRescaleIntercept, "RescaleIntercept");
    h.planarConfiguration = fields.u16(tag::kPlanarConfiguration, "PlanarConfiguration", 0);
    if (const QString frames = fields.text(tag::kFrames); !frames.isEmpty()) {
        bool ok = false;
        const qlonglong n = frames.toLongLong(&ok);
        if (!ok || n < 1)
            fields.malformed(QStringLiteral("NumberOfFrames is “%1”").arg(frames.left(32)));
        else
            h.frames = std::uint64_t(n);
        // Set for a malformed number too: it tells that the element has a value, not that the
        // value is usable. gdcmProblem needs this, as the count of frames alone does not show
        // whether the file gave one.
        h.framesGiven = true;
    }
    // A number that cannot be read is dropped without a note, since it serves only to order the
    // slices, and the order can do without it.
    if (const QString instance = fields.text(tag::kInstance); !instance.isEmpty()) {
        bool ok = false;
        const int n = instance.toInt(&ok);
        if (ok)
            h.instance = n;
    }
    h.position = fields.fixed<3>(tag::kPosition, "ImagePositionPatient");
    h.orientation = fields.fixed<6>(tag::kOrientation, "ImageOrientationPatient");
    h.spacingBetweenSlices = fields.number(tag::kSpacingBetweenSlices, "SpacingBetweenSlices");
    h.sliceThickness = fields.number(tag::kSliceThickness, "SliceThickness");
    h.frameTime = fields.number(tag::kFrameTime, "FrameTime");
    h.frameIncrementPointer = fields.tags(tag::kFrameIncrementPointer);
    if (auto offsets = fields.numbers(tag::kGridFrameOffsets, "GridFrameOffsetVector"))
        h.gridFrameOffsets = std::move(*offsets);
    readFrames(file, fields, h);
    // The elements of a data set ascend by tag. One that ends below group 7FE0 although it gives
    // an image size has therefore lost its PixelData, by a cut that fell exactly between two
    // elements. Files without an image size are let through, as they promise no pixels.
    if (!h.pixelData && h.rows > 0 && h.columns > 0 && file.lastTag() < 0x7FE00000)
        throw VolumeImportError::unreadable(
            QStringLiteral("the file is cut short: it ends at byte %1, before the PixelData of "
                           "its %2 × %3 image")
                .arg(file.size())
                .arg(h.columns)
                .arg(h.rows));
    return h;
}

bool DicomHeader::frameTimeIncrements() const
{
    // The pointer may name several tags; one of the two is enough to make the frames points in
    // time.
    return std::any_of(
        frameIncrementPointer.begin(), frameIncrementPointer.end(),
        [](std::uint32_t t) { return t == tag::kFrameTime || t == tag::kFrameTimeVector; });
}

QString DicomHeader::name() const
{
    return QFileInfo(path).fileName();
}

namespace {

// Samples a pixel holds in native data: YBR_FULL_422 keeps two of three.
int storedSamples(const DicomHeader& h)
{
    // Two neighbouring pixels share their colour samples: two of brightness and two of colour, so
    // four samples for two pixels.
    return h.samples == 3 && h.photometric == QLatin1String("YBR_FULL_422") ? 2 : h.samples;
}

std::uint64_t imageBytes(const DicomHeader& h)
{
    // Counted in bits to the end, because pixels of 1 or 12 bits are packed without gaps: 10 × 10
    // pixels of 12 bits are 1200 bits, 150 bytes. Only the image as a whole is rounded up to a
    // byte.
    std::uint64_t bits = saturatingProduct(std::uint64_t(h.rows), std::uint64_t(h.columns));
    bits = saturatingProduct(bits, h.frames);
    bits = saturatingProduct(bits, std::uint64_t(storedSamples(h)));
    bits = saturatingProduct(bits, std::uint64_t(h.bitsAllocated));
    // The largest number stands for an overflow and is passed on as it is; adding 7 would wrap it
    // round and give 0 bytes.
    return bits == std::numeric_limits<std::uint64_t>::max() ? bits : (bits + 7) / 8;
}

// "512 × 512 × 2 bytes", "10 × 10 × 15 frames × 4 bytes", "64 × 64 × 1 bit
// = 512 bytes".
QString imageText(const DicomHeader& h)
{
    QStringList parts = {QString::number(h.rows), QString::number(h.columns)};
    if (h.frames > 1)
        parts << QStringLiteral("%1 frames").arg(h.frames);
    if (storedSamples(h) > 1)
        parts << QStringLiteral("%1 samples").arg(storedSamples(h));
    QString text = parts.join(QStringLiteral(" × "));
    if (h.bitsAllocated % 8 == 0)
        return text + QStringLiteral(" × %1 bytes").arg(h.bitsAllocated / 8);
    return text + QStringLiteral(" × %1 bit%2 = %3 bytes")
                      .arg(h.bitsAllocated)
                      .arg(h.bitsAllocated == 1 ? QString() : QStringLiteral("s"))
                      .arg(imageBytes(h));
}

// The header of each frame's RLE fragment: its count of segments (one
// per byte of a sample, per sample) and where each starts, in order, within
// the fragment.
std::optional<QString> rleProblem(const DicomHeader& h, const DicomFile::PixelData& data)
{
    if (data.fragments != h.frames)
        return QStringLiteral("PixelData holds %1 fragments of RLE for %2 frames; RLE keeps a "
                              "frame in one")
            .arg(data.fragments)
            .arg(h.frames);
    // Three samples of 16 bits need 6 segments. The header is 16 numbers of four bytes, the count
    // and up to 15 offsets, so three samples of 64 bits, with 24 segments, do not fit.
    const std::uint32_t segments = std::uint32_t(h.samples) * std::uint32_t(h.bitsAllocated / 8);
    if (h.bitsAllocated % 8 != 0 || segments > 15)
        return QStringLiteral("RLE of %1 samples of %2 bits, which RLE cannot hold")
            .arg(h.samples)
            .arg(h.bitsAllocated);
    for (std::size_t f = 0; f < data.rleFragments.size(); ++f) {
        const auto& [length, start] = data.rleFragments[f];
        const auto* b = reinterpret_cast<const unsigned char*>(start.constData());
        const auto word = [&](int i) { return qFromLittleEndian<std::uint32_t>(b + 4 * i); };
        // Must come before the first use of word(), which reads from these 64 bytes without a
        // check of its own.
        if (start.size() < 64)
            return QStringLiteral("the RLE fragment of frame %1 holds %2 bytes, less than its "
                                  "header")
                .arg(f + 1)
                .arg(length);
        if (word(0) != segments)
            return QStringLiteral("the RLE header of frame %1 announces %2 segments; %3 are "
                                  "expected")
                .arg(f + 1)
                .arg(word(0))
                .arg(segments);
        std::uint64_t previous = 0;
        for (std::uint32_t i = 0; i < segments; ++i) {
            const std::uint64_t at = word(int(i) + 1);
            // The first segment starts right after the header, each later one beyond the one
            // before, and all inside the fragment. With two segments in 1200 bytes, offsets 64 and
            // 700 pass; 64 and 64 are refused, and so are 64 and 1200.
            if ((i == 0 && at != 64) || at <= previous || at >= length)
                return QStringLiteral("the RLE header of frame %1 places segment %2 at byte %3 "
                                      "of a fragment of %4 bytes")
                    .arg(f + 1)
                    .arg(i + 1)
                    .arg(at)
                    .arg(length);
            previous = at;
        }
    }
    return std::nullopt;
}

std::optional<QString> encapsulatedProblem(const DicomHeader& h, const DicomFile::PixelData& data)
{
    if (data.fragments == 0)
        return QStringLiteral("PixelData is encapsulated but holds no fragments");
    // A frame may be spread over several fragments, so more fragments than frames are accepted
    // here.
    if (data.fragments < h.frames)
        return QStringLiteral("PixelData holds %1 fragments for %2 frames; each frame needs one "
                              "at least")
            .arg(data.fragments)
            .arg(h.frames);
    // The table may be empty; otherwise it holds one offset of four bytes for each frame, 60 bytes
    // for 15 frames.
    if (data.offsetTableBytes != 0 && data.offsetTableBytes != saturatingProduct(h.frames, 4))
        return QStringLiteral("the offset table of PixelData holds %1 bytes, for %2 frames")
            .arg(data.offsetTableBytes)
            .arg(h.frames);
    if (h.transferSyntax == QLatin1String(kRle)) {
        if (std::optional<QString> p = rleProblem(h, data))
            return p;
        // A run of RLE decodes two bytes into 128 at most, after a header
        // of 64 bytes a frame.
        const std::uint64_t headers = saturatingProduct(h.frames, 64);
        // The comparison keeps the subtraction from wrapping below zero. One frame of 512 × 512 ×
        // 2 bytes is 524288 bytes and needs 8192 bytes of runs, 8256 with its header. This is an
        // upper bound: data that reaches it may still decode to less.
        const std::uint64_t most =
            data.fragmentBytes > headers ? saturatingProduct(data.fragmentBytes - headers, 64) : 0;
        if (most < imageBytes(h))
            return QStringLiteral("PixelData holds %1 bytes of RLE, which decode to %2 bytes at "
                                  "most; %3 are expected")
                .arg(data.fragmentBytes)
                .arg(most)
                .arg(imageText(h));
    }
    return std::nullopt;
}

// GDCM 3.0 asserts on an RT Dose file whose grid frame offsets come
// without a number of frames, or hold one offset (it reads two to make the
// slice spacing); and on functional groups without an orientation in the
// shared groups, the first frame's or the top level (it needs one to make
// the slice spacing from the frames' positions).
// GDCM rescales integer pixels by a whole slope and intercept into the
// smallest integer type that holds the stored values' rescaled range (by
// its maximum alone, when the minimum is negative), and asserts when that
// type is smaller than the stored one: 2 bits stored in 16 rescaled by 3
// and −10 fit a byte.
std::optional<QString> rescaleProblem(const DicomHeader& h)
{
    const double slope = h.rescaleSlope.value_or(1.0);
    const double intercept = h.rescaleIntercept.value_or(0.0);
    // Leaves out what the rule above does not cover: no rescaling at all, a slope or intercept
    // with a fraction, and stored sizes for which the range below would have no meaning.
    if ((slope == 1.0 && intercept == 0.0) || slope != std::trunc(slope) ||
        intercept != std::trunc(intercept) || h.bitsStored < 1 || h.bitsStored > 32 ||
        h.bitsStored > h.bitsAllocated || (h.bitsAllocated != 16 && h.bitsAllocated != 32))
        return std::nullopt;
    const bool isSigned = h.pixelRepresentation == 1;
    // The range the stored bits can hold, not that of the actual pixels: 12 bits give 0 to 4095,
    // or -2048 to 2047 when signed.
    const double top = std::ldexp(1.0, isSigned ? h.bitsStored - 1 : h.bitsStored) - 1.0;
    const double bottom = isSigned ? -top - 1.0 : 0.0;
    // A negative slope swaps the two ends, hence the smaller and the larger of both products.
    const double low = std::min(slope * bottom, slope * top) + intercept;
    const double high = std::max(slope * bottom, slope * top) + intercept;
    // In the example above the values 0 to 3 become -10 to -1; the minimum is negative and -1 is
    // within 127, so 8 bits are chosen for 16 allocated. 12 bits in 16 with slope 1 and intercept
    // -1024 reach 3071, which takes 16 bits and is accepted.
    const int fitBits = high <= (low >= 0 ? 255.0 : 127.0)       ? 8
                        : high <= (low >= 0 ? 65535.0 : 32767.0) ? 16
                                                                 : 32;
    if (fitBits >= h.bitsAllocated)
        return std::nullopt;
    return QStringLiteral("%1 bits stored in %2 with the rescale slope %3 and intercept %4, "
                          "which GDCM cannot read (their range %5…%6 fits %7 bits)")
        .arg(h.bitsStored)
        .arg(h.bitsAllocated)
        .arg(IntensityMapping::formatValue(slope), IntensityMapping::formatValue(intercept),
             IntensityMapping::formatValue(low), IntensityMapping::formatValue(high))
        .arg(fitBits);
}

std::optional<QString> gdcmProblem(const DicomHeader& h)
{
    if (std::optional<QString> p = rescaleProblem(h))
        return p;
    // h.orientation already includes the shared groups, and a frame's entry falls back to it, so
    // this is true only when none of the three places gives one.
    if (h.functionalGroups && !h.orientation &&
        (h.frameOrientations.empty() || !h.frameOrientations.front()))
        return QStringLiteral("functional groups without an ImageOrientationPatient, which GDCM "
                              "cannot read");
    if (h.sopClass != QLatin1String(kRtDose) || h.gridFrameOffsets.empty())
        return std::nullopt;
    if (!h.framesGiven)
        return QStringLiteral("an RT Dose file with a GridFrameOffsetVector but no "
                              "NumberOfFrames, which GDCM cannot read");
    if (h.gridFrameOffsets.size() < 2)
        return QStringLiteral("an RT Dose file whose GridFrameOffsetVector holds one offset, "
                              "which GDCM cannot read");
    return std::nullopt;
}

} // namespace

std::optional<QString> DicomHeader::problem() const
{
    if (!malformed.isEmpty())
        return malformed;
    // Without PixelData there is nothing to decode, so the header alone is no problem; read() has
    // already thrown where an image was cut off.
    if (!pixelData)
        return std::nullopt;
    if (rows == 0 || columns == 0)
        return QStringLiteral("PixelData comes with an image of %1 × %2 (Columns × Rows)")
            .arg(columns)
            .arg(rows);
    static const int kBits[] = {1, 8, 12, 16, 32, 64};
    // Comes before the size checks, which calculate with these numbers.
    if (std::find(std::begin(kBits), std::end(kBits), bitsAllocated) == std::end(kBits))
        return QStringLiteral("BitsAllocated is %1; GDCM reads 1, 8, 12, 16, 32 or 64")
            .arg(bitsAllocated);
    if (samples != 1 && samples != 3 && samples != 4)
        return QStringLiteral("SamplesPerPixel is %1").arg(samples);
    if (planarConfiguration != 0 && planarConfiguration != 1)
        return QStringLiteral("PlanarConfiguration is %1").arg(planarConfiguration);
    const QByteArray uid = transferSyntax.toLatin1();
    const gdcm::TransferSyntax syntax = gdcm::TransferSyntax::GetTSType(uid.constData());
    // A file that names no transfer syntax is let through here and is taken as uncompressed below.
    if (!uid.isEmpty() && !syntax.IsValid())
        return QStringLiteral("an unknown transfer syntax “%1”").arg(transferSyntax.left(64));
    const bool encapsulated = !uid.isEmpty() && syntax.IsEncapsulated();
    // A length is there only when PixelData is one plain block. That structure and the transfer
    // syntax are found independently, and each branch first makes sure that they agree.
    if (pixelData->length) {
        if (encapsulated)
            return QStringLiteral("PixelData is not encapsulated, as its transfer syntax %1 "
                                  "wants")
                .arg(transferSyntax);
        // Only too few bytes are refused. More are normal: 3 × 3 pixels of one byte are 9 bytes,
        // stored as 10 to keep the length even.
        if (*pixelData->length < imageBytes(*this))
            return QStringLiteral("PixelData holds %1 bytes; %2 are expected")
                .arg(*pixelData->length)
                .arg(imageText(*this));
    } else {
        if (!encapsulated)
            return QStringLiteral("PixelData is encapsulated, but its transfer syntax %1 stores "
                                  "it uncompressed")
                .arg(transferSyntax.isEmpty() ? QStringLiteral("(none)") : transferSyntax);
        if (std::optional<QString> p = encapsulatedProblem(*this, *pixelData))
            return p;
    }
    // Last, for both kinds of PixelData, because it assumes the basic numbers have passed the
    // checks above.
    return gdcmProblem(*this);
}
