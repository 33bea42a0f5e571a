#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>

// One chunk's compressor: a `.zarray`'s "compressor" (null, blosc, zlib,
// gzip, zstd, lz4, as numcodecs writes them). Decoding is safe for
// untrusted bytes and for concurrent calls from several threads (no codec
// state is shared: Blosc through its _ctx functions).
class ZarrCodec {
public:
    enum class Id { None, Blosc, Zlib, Gzip, Zstd, Lz4 };

    // What `quenfar-cli convert --compressor` offers for writing.
    enum class Writing { BloscZstd, BloscLz4, Zlib, None };

    // Throws ZarrError naming an unknown id ("bz2") or a malformed entry.
    static ZarrCodec parse(const QJsonValue& compressor);
    static ZarrCodec forWriting(Writing choice);
    // The names the user chooses among ("blosc-zstd", "blosc-lz4", "zlib",
    // "none"), in Writing's order; nothing for another name.
    static const QStringList& writingNames();
    static std::optional<Writing> writingNamed(const QString& name);

    Id id() const { return id_; }

    // The bytes a chunk's file may hold at most when the chunk is
    // `chunkBytes` long: the worst expansion of any codec here, so a
    // larger file is refused before it is read.
    static std::size_t maxEncodedSize(std::size_t chunkBytes);

    // Decodes `size` bytes into exactly `expectedSize` bytes at `out`.
    // Throws ZarrError when they are damaged, announce another size, or
    // inflate past or short of `expectedSize`; the announced size is
    // checked before anything is decompressed. Nothing is written beyond
    // `out + expectedSize`.
    void decode(const char* data, std::size_t size, char* out, std::size_t expectedSize) const;

    // The chunk of `size` bytes (elements of `elementSize` bytes) encoded.
    QByteArray encode(const char* data, std::size_t size, std::size_t elementSize) const;

    // The "compressor" entry of a `.zarray`, as numcodecs writes it.
    QJsonValue json() const;

private:
    ZarrCodec(Id id, QString bloscName, int level, int shuffle)
        : id_(id), bloscName_(std::move(bloscName)), level_(level), shuffle_(shuffle)
    {
    }

    void decodeBlosc(const char* data, std::size_t size, char* out, std::size_t expected) const;
    void decodeZlib(const char* data, std::size_t size, char* out, std::size_t expected) const;
    void decodeZstd(const char* data, std::size_t size, char* out, std::size_t expected) const;
    void decodeLz4(const char* data, std::size_t size, char* out, std::size_t expected) const;

    Id id_;
    QString bloscName_; // Blosc's inner codec: blosclz, lz4, lz4hc, snappy, zlib, zstd
    int level_;
    int shuffle_; // Blosc's: 0 none, 1 byte, 2 bit
};
