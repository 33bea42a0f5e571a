#include "Bzip2.h"

#include "Bzip2OutputBlock.h"
#include "NamedException.h"
#include "ParallelBunzip2.h"

#include <bzlib.h>
#include <climits>

namespace {

constexpr unsigned int kChunkSize = 10000;
constexpr qsizetype kExpectedRatio = 32;
constexpr qsizetype kLargestReservation = qsizetype(1) << 30;

// What one block can inflate to: it holds at most 900 000 bytes (100 000
// a level, 9 at most; libbz2 refuses a longer one), and its last stage, the
// undoing of the first run-length coding, turns every five of them into at
// most 259: four equal bytes, then a count of up to 255 more.
constexpr qsizetype kMostPerBlock = 900'000 / 5 * 259;
// The fewest bits a block that libbz2 accepts can take: 48 of magic, 32 of
// CRC, the randomised bit, 24 of origin, 16 + 16 of byte map (at least one
// byte in use), 3 for the two or more tables, 15 for the one or more
// selectors, a bit per selector, two tables of at least 5 + 3 bits (three
// symbols, one bit each) and one symbol of at least a bit.
constexpr qsizetype kFewestBitsPerBlock = 48 + 32 + 1 + 24 + 16 + 16 + 3 + 15 + 1 + 2 * 8 + 1;
// "BZh" and the level digit, before the first block.
constexpr qsizetype kStreamHeaderBits = 32;

[[noreturn]] void fail()
{
    throw NamedException(QStringLiteral("bzip2"), QStringLiteral("BZ2_bzDecompress failed"));
}

[[noreturn]] void failCompressing()
{
    throw NamedException(QStringLiteral("bzip2"), QStringLiteral("BZ2_bzCompress failed"));
}

// Ends the compressor on every way out of bzip2.
class CompressorGuard {
public:
    explicit CompressorGuard(bz_stream& stream) : stream_(stream) {}
    ~CompressorGuard() { BZ2_bzCompressEnd(&stream_); }
    CompressorGuard(const CompressorGuard&) = delete;
    CompressorGuard& operator=(const CompressorGuard&) = delete;

private:
    bz_stream& stream_;
};

// Ends the decompressor on every way out of bunzip2, the exceptional ones
// included.
class DecompressorGuard {
public:
    explicit DecompressorGuard(bz_stream& stream) : stream_(stream) {}
    ~DecompressorGuard() { BZ2_bzDecompressEnd(&stream_); }
    DecompressorGuard(const DecompressorGuard&) = delete;
    DecompressorGuard& operator=(const DecompressorGuard&) = delete;

private:
    bz_stream& stream_;
};

} // namespace

qsizetype bzip2LargestInflation(qsizetype compressedSize)
{
    // Output comes only from whole blocks, each behind the stream header.
    const qsizetype size = qBound<qsizetype>(0, compressedSize, UINT_MAX);
    const qsizetype blocks = qMax<qsizetype>(size * 8 - kStreamHeaderBits, 0) / kFewestBitsPerBlock;
    return blocks * kMostPerBlock;
}

QByteArray bunzip2(const QByteArray& compressed, const InflationProgress& progress,
                   const InflationBound& bound)
{
    if (static_cast<unsigned long long>(compressed.size()) <= UINT_MAX)
        if (std::optional<QByteArray> inflated =
                ParallelBunzip2::inflate(compressed, progress, bound))
            return *std::move(inflated);
    return bunzip2Sequential(compressed, progress, bound);
}

QByteArray bunzip2Sequential(const QByteArray& compressed, const InflationProgress& progress,
                             const InflationBound& bound)
{
    // libbz2 counts its input in unsigned int; a block that does not fit is
    // not something we can inflate in one go.
    if (static_cast<unsigned long long>(compressed.size()) > UINT_MAX)
        fail();

    bz_stream stream{}; // all zero: libbz2 uses its default allocator
    // libbz2 never writes through next_in; its API just lacks the const.
    stream.next_in = const_cast<char*>(compressed.constData());
    stream.avail_in = static_cast<unsigned int>(compressed.size());

    // Each step inflates at most one chunk, straight into the output block:
    // no copy per chunk. Volumes inflate to tens of times their compressed
    // size; starting near that saves most of the growing of a block of many
    // megabytes, and growth covers the rest.
    Bzip2OutputBlock output(
        qMin<qsizetype>(compressed.size() * kExpectedRatio, kLargestReservation));

    // A failed initialisation leaves the stream unusable, so the first
    // BZ2_bzDecompress reports it; BZ2_bzDecompressEnd is harmless then.
    BZ2_bzDecompressInit(&stream, 0, 0);
    DecompressorGuard guard(stream);

    // One byte past the bound, once the bound is known: the most the output
    // ever holds.
    std::optional<qsizetype> limit;
    for (;;) {
        const unsigned int step =
            limit ? unsigned(qMin<qsizetype>(kChunkSize, *limit - output.size())) : kChunkSize;
        stream.next_out = output.room(step);
        stream.avail_out = step;
        const int result = BZ2_bzDecompress(&stream);
        if (result != BZ_OK && result != BZ_STREAM_END)
            fail();
        const unsigned int produced = step - stream.avail_out;
        output.grew(produced);
        if (progress)
            progress(compressed.size() - qsizetype(stream.avail_in), compressed.size());
        if (result == BZ_STREAM_END)
            return output.take();
        if (!limit && bound && produced > 0) {
            if (const std::optional<qsizetype> most = bound(output.inflated())) {
                limit = qMax<qsizetype>(*most, 0) + 1;
                // A bound the input could reach is held at once, so that one
                // beyond the memory to be had fails here, before the rest is
                // inflated. One beyond what the input can make is a claim
                // the stream will not keep: it ends short or fails, and is
                // only held as far as it goes. What the first steps made
                // beyond the limit is dropped.
                if (*most <= bzip2LargestInflation(compressed.size()))
                    output.fit(*limit);
                else
                    output.cap(*limit);
            }
        }
        if (limit && output.size() >= *limit)
            return output.take();
        // libbz2 keeps answering BZ_OK once a truncated stream has used up its
        // input; without this test the loop would never end.
        if (produced == 0 && stream.avail_in == 0)
            fail();
    }
}

QByteArray bzip2(const QByteArray& content, int blockSize100k)
{
    // Pieces of at most 1 GiB go in; libbz2 counts them in unsigned int.
    constexpr qsizetype kLargestPiece = qsizetype(1) << 30;
    bz_stream stream{};
    if (BZ2_bzCompressInit(&stream, blockSize100k, 0, 0) != BZ_OK)
        failCompressing();
    CompressorGuard guard(stream);
    // Volumes shrink several times over; a tenth is a first guess that
    // growth corrects.
    QByteArray out(qMax<qsizetype>(content.size() / 10, kChunkSize), Qt::Uninitialized);
    qsizetype written = 0;
    qsizetype fed = 0;
    for (;;) {
        if (stream.avail_in == 0 && fed < content.size()) {
            const qsizetype piece = qMin(kLargestPiece, content.size() - fed);
            // libbz2 never writes through next_in; its API just lacks the const.
            stream.next_in = const_cast<char*>(content.constData() + fed);
            stream.avail_in = static_cast<unsigned int>(piece);
            fed += piece;
        }
        if (out.size() - written < qsizetype(kChunkSize))
            out.resize(out.size() + qMax<qsizetype>(out.size() / 2, kChunkSize));
        const unsigned int room = unsigned(qMin<qsizetype>(out.size() - written, kLargestPiece));
        stream.next_out = out.data() + written;
        stream.avail_out = room;
        const bool last = fed == content.size();
        const int result = BZ2_bzCompress(&stream, last ? BZ_FINISH : BZ_RUN);
        written += qsizetype(room - stream.avail_out);
        if (result == BZ_STREAM_END)
            break;
        if (result != (last ? BZ_FINISH_OK : BZ_RUN_OK))
            failCompressing();
    }
    out.resize(written);
    out.squeeze();
    return out;
}
