#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

// The three little-endian 16-bit extents that open a volume file, and what
// follows from them: the file's length, and the words that say how a file
// differs from it.
struct VolumeHeader {
    static constexpr qsizetype kSize = 6;

    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t z = 0;

    // The header at the start of `bytes`; nothing when they are too short.
    static std::optional<VolumeHeader> parse(QByteArrayView bytes);

    // 6 + 2·X·Y·Z; 2·65535³ fits easily in 64 bits.
    std::uint64_t fileLength() const { return kSize + 2 * std::uint64_t(x) * y * z; }

    // "header says 64 × 80 × 48"
    QString described() const;
    // "header says 64 × 80 × 48, so 491526 bytes are expected; the file has 491520"
    QString lengthMismatch(std::uint64_t actual) const;
    // "…; the file inflates to more"
    QString inflatesBeyond() const;
};
