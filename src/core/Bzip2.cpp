#include "Bzip2.h"

#include "NamedException.h"

#include <bzlib.h>

#include <climits>
#include <vector>

namespace {

constexpr unsigned int kChunkSize = 10000;
constexpr qsizetype kExpectedRatio = 32;
constexpr qsizetype kLargestReservation = qsizetype(1) << 30;

[[noreturn]] void fail()
{
    throw NamedException(QStringLiteral("bzip2"), QStringLiteral("BZ2_bzDecompress failed"));
}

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

QByteArray bunzip2(const QByteArray& compressed, const InflationProgress& progress)
{
    // libbz2 counts its input in unsigned int; a block that does not fit is
    // not something we can inflate in one go.
    if (static_cast<unsigned long long>(compressed.size()) > UINT_MAX)
        fail();

    bz_stream stream{}; // all zero: libbz2 uses its default allocator
    // libbz2 never writes through next_in; its API just lacks the const.
    stream.next_in = const_cast<char*>(compressed.constData());
    stream.avail_in = static_cast<unsigned int>(compressed.size());

    std::vector<char> chunk(kChunkSize);
    stream.next_out = chunk.data();
    stream.avail_out = kChunkSize;
    QByteArray output;
    // Volumes inflate to tens of times their compressed size; starting near
    // that saves most of the reallocations (and their page faults) of growing
    // a block of many megabytes chunk by chunk. Growth still covers the rest.
    output.reserve(qMin<qsizetype>(compressed.size() * kExpectedRatio, kLargestReservation));

    // A failed initialisation leaves the stream unusable, so the first
    // BZ2_bzDecompress reports it; BZ2_bzDecompressEnd is harmless then.
    BZ2_bzDecompressInit(&stream, 0, 0);
    DecompressorGuard guard(stream);

    for (;;) {
        const int result = BZ2_bzDecompress(&stream);
        if (result != BZ_OK && result != BZ_STREAM_END)
            fail();
        const unsigned int produced = kChunkSize - stream.avail_out;
        output.append(chunk.data(), produced);
        stream.next_out = chunk.data();
        stream.avail_out = kChunkSize;
        if (progress)
            progress(compressed.size() - qsizetype(stream.avail_in), compressed.size());
        if (result == BZ_STREAM_END) {
            output.squeeze();
            return output;
        }
        // libbz2 keeps answering BZ_OK once a truncated stream has used up its
        // input; without this test the loop would never end.
        if (produced == 0 && stream.avail_in == 0)
            fail();
    }
}
