/*
 * Finds the blocks of a bzip2 stream without inflating anything, and rebuilds any one of them as a
 * small stream of its own. The search tries every bit offset for the two magics, in pieces that
 * run through ParallelChunks. From the sorted positions `find` accepts only a layout that fills
 * the whole buffer, and records each block's bit range and stored CRC. `blockStream` later cuts
 * such a range out of the compressed bytes, so it must be handed the same buffer that `find` saw.
 */
#include "Bzip2BlockSplit.h"

#include "ParallelChunks.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

// The three letters "BZh" and the level digit; the first block magic must begin at exactly this
// bit.
constexpr std::int64_t kHeaderBits = 32;
constexpr int kMagicBits = 48;
constexpr int kCrcBits = 32;
constexpr std::uint64_t kMagicMask = (std::uint64_t(1) << kMagicBits) - 1;
// Start bytes per piece of the parallel search: below that, threads cost
// more than the search.
constexpr std::size_t kSearchChunk = std::size_t(1) << 20;

// The 64 bits from byte `at` on, the first byte highest; zeros past the end.
std::uint64_t wordAt(QByteArrayView bytes, qsizetype at)
{
    std::uint64_t word = 0;
    for (qsizetype i = 0; i < 8; ++i) {
        const qsizetype k = at + i;
        word = (word << 8) | (k < bytes.size() ? std::uint8_t(bytes[k]) : 0u);
    }
    return word;
}

// `count` (at most 56) bits from bit `bit` on, most significant first.
std::uint64_t bitsAt(QByteArrayView bytes, std::int64_t bit, int count)
{
    // The offset within the first byte is at most 7, so 56 more bits still fit the 64-bit word.
    // For bit 13 and count 4 the word starts at byte 1 and shifts right by 64 - 5 - 4 = 55.
    const std::uint64_t word = wordAt(bytes, qsizetype(bit / 8));
    return (word >> (64 - int(bit % 8) - count)) & ((std::uint64_t(1) << count) - 1);
}

// Appends bits most significant first to a byte array.
class BitWriter {
public:
    explicit BitWriter(QByteArray& out) : out_(out) {}
    void put(std::uint64_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            pending_ = std::uint8_t((pending_ << 1) | ((value >> i) & 1u));
            if (++used_ == 8) {
                out_.append(char(pending_));
                pending_ = 0;
                used_ = 0;
            }
        }
    }
    // Bits [begin, end) of `bytes`, whole bytes at a time while the writer
    // is at a byte boundary.
    void copy(QByteArrayView bytes, std::int64_t begin, std::int64_t end)
    {
        // With begin at bit 37, shift is 5: each output byte joins the low 3 bits of one input
        // byte to the high 5 of the next. That next byte holds bits before `end`, so it exists;
        // with shift 0 it is not read, as it may lie past the buffer.
        if (used_ == 0) {
            const int shift = int(begin % 8);
            const qsizetype first = qsizetype(begin / 8);
            const qsizetype whole = qsizetype((end - begin) / 8);
            const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
            const qsizetype start = out_.size();
            out_.resize(start + whole);
            char* to = out_.data() + start;
            for (qsizetype i = 0; i < whole; ++i) {
                const unsigned high = unsigned(in[first + i]) << shift;
                const unsigned low = shift == 0 ? 0u : unsigned(in[first + i + 1]) >> (8 - shift);
                to[i] = char((high | low) & 0xffu);
            }
            begin += std::int64_t(whole) * 8;
        }
        // After the byte-wise copy at most 7 bits remain; a writer in mid-byte sends the whole
        // range through here.
        while (begin < end) {
            const int count = int(qMin<std::int64_t>(end - begin, 32));
            put(bitsAt(bytes, begin, count), count);
            begin += count;
        }
    }
    // Pads the last byte with zeros.
    void flush()
    {
        if (used_ > 0)
            put(0, 8 - used_);
    }

private:
    QByteArray& out_;
    std::uint8_t pending_ = 0;
    int used_ = 0;
};

} // namespace

std::vector<std::int64_t> Bzip2BlockSplit::magicPositions(QByteArrayView bytes, bool end,
                                                          std::int64_t fromBit)
{
    const std::uint64_t magic = end ? kEndMagic : kBlockMagic;
    const std::int64_t bits = std::int64_t(bytes.size()) * 8;
    std::mutex mutex;
    std::vector<std::pair<std::size_t, std::vector<std::int64_t>>> pieces;
    ParallelChunks::run(
        std::size_t(bytes.size()), kSearchChunk, [&](std::size_t begin, std::size_t stop) {
            std::vector<std::int64_t> found;
            // A piece limits only where a magic starts. The word reads on past `stop`, so a magic
            // across two pieces is found once, by the piece holding its first byte.
            for (std::size_t at = begin; at < stop; ++at) {
                const std::uint64_t word = wordAt(bytes, qsizetype(at));
                for (int shift = 0; shift < 8; ++shift) {
                    const std::int64_t bit = std::int64_t(at) * 8 + shift;
                    if (((word >> (64 - kMagicBits - shift)) & kMagicMask) == magic &&
                        bit >= fromBit && bit + kMagicBits <= bits)
                        found.push_back(bit);
                }
            }
            const std::lock_guard lock(mutex);
            pieces.emplace_back(begin, std::move(found));
        });
    // Pieces may finish in any order, while `find` relies on rising positions.
    std::sort(pieces.begin(), pieces.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::int64_t> positions;
    for (const auto& piece : pieces)
        positions.insert(positions.end(), piece.second.begin(), piece.second.end());
    return positions;
}

std::optional<Bzip2BlockSplit> Bzip2BlockSplit::find(QByteArrayView compressed)
{
    if (compressed.size() < 4 || !compressed.startsWith("BZh") || compressed[3] < '1' ||
        compressed[3] > '9')
        return std::nullopt;
    const std::vector<std::int64_t> starts = magicPositions(compressed, false, kHeaderBits);
    const std::vector<std::int64_t> ends = magicPositions(compressed, true, kHeaderBits);
    // One end, after every block, and the stream's last byte just after it.
    if (starts.empty() || ends.size() != 1 || starts.front() != kHeaderBits ||
        starts.back() >= ends.front())
        return std::nullopt;
    const std::int64_t endBit = ends.front();
    // Rounds up to whole bytes: an end magic at bit 100 gives (100 + 80 + 7) / 8 = 23 bytes. The
    // padding bits' values are not checked.
    if ((endBit + kMagicBits + kCrcBits + 7) / 8 != std::int64_t(compressed.size()))
        return std::nullopt;
    Bzip2BlockSplit split;
    split.level_ = compressed[3];
    split.endBit_ = endBit;
    split.streamCrc_ = std::uint32_t(bitsAt(compressed, endBit + kMagicBits, kCrcBits));
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::int64_t begin = starts[i];
        const std::int64_t next = i + 1 < starts.size() ? starts[i + 1] : endBit;
        if (next - begin < kMagicBits + kCrcBits)
            return std::nullopt;
        split.blocks_.push_back(
            {begin, next, std::uint32_t(bitsAt(compressed, begin + kMagicBits, kCrcBits))});
    }
    return split;
}

std::uint32_t Bzip2BlockSplit::combinedCrc() const
{
    std::uint32_t combined = 0;
    // Rotates left by one bit before each XOR, so the order of the blocks matters.
    for (const Block& block : blocks_)
        combined = ((combined << 1) | (combined >> 31)) ^ block.crc;
    return combined;
}

QByteArray Bzip2BlockSplit::blockStream(std::size_t index, QByteArrayView compressed) const
{
    const Block& block = blocks_.at(index);
    QByteArray stream;
    // The 16 covers the 4 header bytes, 10 for end magic and CRC, and a last partial byte.
    stream.reserve(qsizetype((block.endBit - block.beginBit) / 8) + 16);
    stream.append(compressed.first(4));
    BitWriter writer(stream);
    writer.copy(compressed, block.beginBit, block.endBit);
    writer.put(kEndMagic, kMagicBits);
    writer.put(block.crc, kCrcBits);
    writer.flush();
    return stream;
}
