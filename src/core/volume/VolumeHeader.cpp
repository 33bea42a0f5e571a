/*
 * Decodes the extents from a file's first bytes and words the messages about its length, with the
 * expected size taken from fileLength().
 */
#include "VolumeHeader.h"

#include <QtEndian>

std::optional<VolumeHeader> VolumeHeader::parse(QByteArrayView bytes)
{
    // Keeps the reads up to p + 5 in bounds; longer input is fine, so a whole block or just its
    // start will do.
    if (bytes.size() < kSize)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Bytes 40 00 50 00 30 00 (hex) give 64 × 80 × 48.
    return VolumeHeader{qFromLittleEndian<std::uint16_t>(p),
                        qFromLittleEndian<std::uint16_t>(p + 2),
                        qFromLittleEndian<std::uint16_t>(p + 4)};
}

QString VolumeHeader::described() const
{
    return QStringLiteral("header says %1 × %2 × %3").arg(x).arg(y).arg(z);
}

QString VolumeHeader::lengthMismatch(std::uint64_t actual) const
{
    return described() + QStringLiteral(", so %1 bytes are expected; the file has %2")
                             .arg(fileLength())
                             .arg(actual);
}

QString VolumeHeader::inflatesBeyond() const
{
    return described() + QStringLiteral(", so %1 bytes are expected; the file inflates to more")
                             .arg(fileLength());
}
