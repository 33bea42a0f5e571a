#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Whether deflate data (a zlib or a gzip stream, as NIfTI's .gz, NRRD's gzip
// encoding and MetaImage's compressed data hold) is whole: zlib's own
// checks (the stream's structure, its CRC or Adler sum, gzip's length)
// pass, and it inflates to at least what the header announces. The format
// libraries do not ask: niftilib takes a read error for a full read,
// teem stops once it has its bytes, before the check at the stream's end,
// and MetaIO ignores zlib's complaints.
class InflationCheck {
public:
    // Deflate makes at most 1032 bytes of one: more than that many times
    // the compressed bytes cannot be in them.
    static constexpr std::uint64_t kMostRatio = 1032;

    // Why `compressed` bytes of deflate data cannot hold `announced` bytes;
    // nothing when they can. Decided without reading a byte.
    static std::optional<QString> bound(std::uint64_t compressed, std::uint64_t announced);

    // Inflates `file` from byte `offset` (`length` bytes of it, or to its
    // end when 0) to its end and says why it is damaged or holds fewer than
    // `announced` bytes; nothing when it is whole. A gzip file of several
    // members is read as gzip reads it.
    static std::optional<QString> problem(const QString& file, std::uint64_t offset,
                                          std::uint64_t length, std::uint64_t announced);
};
