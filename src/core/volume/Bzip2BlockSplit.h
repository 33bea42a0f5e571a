#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <optional>
#include <vector>

// Where the blocks of a bzip2 stream lie, found from their 48-bit magic
// alone (blocks start at any bit), so that each can be inflated on its own.
// Compressed data may hold the magic by chance: a split is only a claim,
// which inflating the blocks and checking their CRCs confirms or refutes.
class Bzip2BlockSplit {
public:
    struct Block {
        std::int64_t beginBit; // at its magic
        std::int64_t endBit;   // at the next magic
        std::uint32_t crc;     // as stored after the magic
    };

    // The split of a buffer that is one stream and nothing else: a header,
    // one or more blocks, the end-of-stream magic and combined CRC, and the
    // padding to a byte. Anything else (no block, a magic after the end's,
    // bytes after the end, a bad header, a block too short to hold its own
    // header) gives none.
    static std::optional<Bzip2BlockSplit> find(QByteArrayView compressed);

    // Every bit position at or past `fromBit` where the block magic (or,
    // with `end`, the end-of-stream magic) begins, in order.
    static std::vector<std::int64_t> magicPositions(QByteArrayView bytes, bool end,
                                                    std::int64_t fromBit = 0);

    char level() const { return level_; }
    const std::vector<Block>& blocks() const { return blocks_; }
    std::uint32_t storedStreamCrc() const { return streamCrc_; }
    // The stream's CRC as libbz2 forms it from the blocks' CRCs.
    std::uint32_t combinedCrc() const;
    // The bit where the end-of-stream magic begins.
    std::int64_t endBit() const { return endBit_; }

    // Block `index` as a stream of its own: the same header, the block's
    // bits realigned to a byte, then the end-of-stream magic with the
    // block's CRC as the stream's, so that libbz2 checks both.
    QByteArray blockStream(std::size_t index, QByteArrayView compressed) const;

    static constexpr std::uint64_t kBlockMagic = 0x314159265359;
    static constexpr std::uint64_t kEndMagic = 0x177245385090;

private:
    Bzip2BlockSplit() = default;

    char level_ = 0;
    std::vector<Block> blocks_;
    std::uint32_t streamCrc_ = 0;
    std::int64_t endBit_ = 0;
};
