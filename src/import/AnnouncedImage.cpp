/*
 * Judges from header values alone whether an image can become a volume, and estimates the memory
 * its reading needs. refusal() runs its checks in order and returns the reason of the first that
 * fails. The byte counts build on volumeVoxels() and timePoints(), with arithmetic that sticks at
 * the largest 64-bit value, so that an absurd header cannot wrap round to a small estimate.
 */
#include "AnnouncedImage.h"

#include <QStringList>
#include <limits>

namespace {

std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return std::numeric_limits<std::uint64_t>::max();
    return product;
}

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::numeric_limits<std::uint64_t>::max();
    return sum;
}

QString article(const QString& pixelType)
{
    static const QStringList vowels = {QStringLiteral("a"), QStringLiteral("e"),
                                       QStringLiteral("i"), QStringLiteral("o"),
                                       QStringLiteral("u")};
    // "vector" gives "a" and "offset" gives "an"; only a lower-case first letter is matched.
    return vowels.contains(pixelType.left(1)) ? QStringLiteral("an") : QStringLiteral("a");
}

} // namespace

QString AnnouncedImage::extentsText() const
{
    QStringList sides;
    for (const std::uint64_t e : extents)
        sides << QString::number(e);
    return sides.join(QStringLiteral(" × "));
}

std::optional<QString> AnnouncedImage::refusal() const
{
    if (pixelType == QLatin1String("rgb") || pixelType == QLatin1String("rgba"))
        return QStringLiteral("an %1 image").arg(pixelType.toUpper());
    if (pixelType != QLatin1String("scalar") || components != 1)
        return QStringLiteral("%1 %2 image of %3 components per pixel")
            .arg(article(pixelType), pixelType)
            .arg(components);
    if (componentType.isEmpty())
        return QStringLiteral("an image of a pixel type Quenfar does not read");
    const std::size_t dimensions = extents.size();
    if (dimensions == 0)
        return QStringLiteral("an image without dimensions");
    // Checked before the upper limit, so 0 × 70000 × 4 is reported as without voxels, not as too
    // long.
    for (const std::uint64_t e : extents)
        if (e == 0)
            return QStringLiteral("an image of %1, without voxels").arg(extentsText());
    for (const std::uint64_t e : extents)
        if (e > kMaxExtent)
            return QStringLiteral("an image of %1, longer than %2 voxels on a side")
                .arg(extentsText())
                .arg(kMaxExtent);
    // A single slice is a 2D image, whatever the header's count of
    // dimensions (a DICOM slice is announced as 3D, one deep).
    if (dimensions < 3 || extents[2] == 1)
        return QStringLiteral("a %1D image of %2")
            .arg(dimensions < 3 ? dimensions : 2)
            .arg(dimensions < 3 ? extentsText()
                                : QStringLiteral("%1 × %2").arg(extents[0]).arg(extents[1]));
    // Starts past extents[3], the time points, which may be any count: 64 × 64 × 32 × 10 × 1
    // passes, while 64 × 64 × 32 × 10 × 2 is refused as a 5D image.
    for (std::size_t d = 4; d < dimensions; ++d)
        if (extents[d] != 1)
            return QStringLiteral("a %1D image of %2").arg(dimensions).arg(extentsText());
    return std::nullopt;
}

std::uint64_t AnnouncedImage::volumeVoxels() const
{
    std::uint64_t voxels = 1;
    for (std::size_t d = 0; d < 3 && d < extents.size(); ++d)
        voxels = saturatingProduct(voxels, extents[d]);
    return voxels;
}

std::uint64_t AnnouncedImage::timePoints() const
{
    return extents.size() > 3 ? extents[3] : 1;
}

std::uint64_t AnnouncedImage::bytesToRead(unsigned readComponentSize) const
{
    // Example: 100 × 100 × 10 voxels, 5 time points, one 2-byte component read as 4 bytes. The
    // volume takes 400,000 bytes. Without readsFirstVolumeAlone, all 500,000 values in the file's
    // type add 1,000,000, and readerCopies adds as much again. The 16-bit voxels of the first
    // volume add 200,000, which makes 2,600,000.
    const std::uint64_t volume = saturatingProduct(volumeVoxels(), components);
    std::uint64_t bytes = saturatingProduct(volume, readComponentSize);
    // A reader that cannot stream reads every time point into a buffer of
    // the file's own type first.
    const bool whole = timePoints() > 1 && !readsFirstVolumeAlone;
    const std::uint64_t read = whole ? saturatingProduct(volume, timePoints()) : volume;
    if (whole)
        bytes = saturatingSum(bytes, saturatingProduct(read, componentSize));
    if (readerCopies)
        bytes = saturatingSum(bytes, saturatingProduct(read, componentSize));
    return saturatingSum(bytes, saturatingProduct(volumeVoxels(), 2));
}

std::uint64_t AnnouncedImage::bytesToReadAll(unsigned readComponentSize) const
{
    if (timePoints() <= 1)
        return bytesToRead(readComponentSize);
    const std::uint64_t read =
        saturatingProduct(saturatingProduct(volumeVoxels(), components), timePoints());
    std::uint64_t bytes = saturatingProduct(read, readComponentSize);
    // The file's own type is counted once even when the reader both copies and converts. With the
    // numbers of bytesToRead's example this gives 2,000,000 + 1,000,000, and 1,000,000 more for
    // the 16-bit voxels of all 5 time points.
    if (readerCopies || readComponentSize != componentSize)
        bytes = saturatingSum(bytes, saturatingProduct(read, componentSize));
    return saturatingSum(bytes,
                         saturatingProduct(saturatingProduct(volumeVoxels(), 2), timePoints()));
}
