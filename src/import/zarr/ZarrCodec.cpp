/*
 * Decodes and encodes single chunks with the compressor an array's metadata names. An object comes
 * either from parse(), for reading, or from forWriting(), which also sets the level and shuffle
 * that encode() and json() use; parse() leaves both at 0, since decoding does not look at them.
 * decode() hands over to one method per library. Whatever the codec, the result must fill exactly
 * the expected number of bytes, and anything else ends in a ZarrError.
 */
#include "ZarrCodec.h"

#include "ZarrError.h"
#include "ZarrJson.h"

#include <QJsonObject>
#include <QtEndian>
#include <blosc.h>
#include <climits>
#include <cstring>
#include <lz4.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

namespace {

constexpr std::size_t kLz4HeaderSize = 4; // numcodecs' little-endian decoded size
constexpr int kWriteLevel = 5;

// Does not return, so the checks below need no return or else after calling it.
[[noreturn]] void damaged(const QString& codec, const QString& what)
{
    throw ZarrError(QStringLiteral("a chunk compressed by %1 %2").arg(codec, what));
}

QString sizes(std::size_t announced, std::size_t expected)
{
    return QStringLiteral("announces %1 bytes; the chunk has %2").arg(announced).arg(expected);
}

// The comparison is exact, upper and lower case included.
ZarrCodec::Id idOf(const QString& name)
{
    if (name == QLatin1String("blosc"))
        return ZarrCodec::Id::Blosc;
    if (name == QLatin1String("zlib"))
        return ZarrCodec::Id::Zlib;
    if (name == QLatin1String("gzip"))
        return ZarrCodec::Id::Gzip;
    if (name == QLatin1String("zstd"))
        return ZarrCodec::Id::Zstd;
    if (name == QLatin1String("lz4"))
        return ZarrCodec::Id::Lz4;
    throw ZarrError(QStringLiteral("“.zarray”: compressor \"%1\" is not one Quenfar reads (it "
                                   "reads blosc, zlib, gzip, zstd and lz4)")
                        .arg(name));
}

} // namespace

ZarrCodec ZarrCodec::parse(const QJsonValue& compressor)
{
    // Null means uncompressed chunks. A missing key is undefined rather than null, so it falls
    // through to the error below.
    if (compressor.isNull())
        return ZarrCodec(Id::None, {}, 0, 0);
    const QString file = QStringLiteral(".zarray");
    if (!compressor.isObject())
        throw ZarrError(QStringLiteral("“.zarray”: compressor %1 is neither null nor an object")
                            .arg(ZarrJson::shown(compressor)));
    const QJsonObject object = compressor.toObject();
    const Id id = idOf(
        ZarrJson::string(object.value(QLatin1String("id")), file, QStringLiteral("compressor.id")));
    // The other codecs need nothing more from the metadata: settings such as a level matter to the
    // compressor alone.
    if (id != Id::Blosc)
        return ZarrCodec(id, {}, 0, 0);
    // Blosc's own header names the inner codec and the shuffle of each
    // chunk; the metadata's "cname" is checked so that an unknown one is
    // refused by name rather than as damage.
    const QString name = ZarrJson::string(object.value(QLatin1String("cname")), file,
                                          QStringLiteral("compressor.cname"));
    // Blosc answers -1 both for a name it does not know and for a codec its build lacks; the
    // message lists what this build has.
    if (blosc_compname_to_compcode(name.toLatin1().constData()) < 0)
        throw ZarrError(QStringLiteral("“.zarray”: compressor.cname \"%1\" is not a Blosc codec "
                                       "Quenfar reads (it reads %2)")
                            .arg(name, QString::fromLatin1(blosc_list_compressors())));
    return ZarrCodec(id, name, 0, 0);
}

// Bit shuffling groups the bits of equal rank across elements, which is why encode() is told the
// element size. Level and shuffle are kept in the object, so that json() states the same settings
// the chunks were compressed with.
ZarrCodec ZarrCodec::forWriting(Writing choice)
{
    switch (choice) {
    case Writing::BloscZstd:
        return ZarrCodec(Id::Blosc, QStringLiteral("zstd"), kWriteLevel, BLOSC_BITSHUFFLE);
    case Writing::BloscLz4:
        return ZarrCodec(Id::Blosc, QStringLiteral("lz4"), kWriteLevel, BLOSC_BITSHUFFLE);
    case Writing::Zlib:
        return ZarrCodec(Id::Zlib, {}, kWriteLevel, 0);
    case Writing::None:
        break;
    }
    return ZarrCodec(Id::None, {}, 0, 0);
}

const QStringList& ZarrCodec::writingNames()
{
    // The order has to match kInOrder in writingNamed(), which pairs the two lists by position
    // alone. A new choice needs an entry at the same place in both.
    static const QStringList names{QStringLiteral("blosc-zstd"), QStringLiteral("blosc-lz4"),
                                   QStringLiteral("zlib"), QStringLiteral("none")};
    return names;
}

std::optional<ZarrCodec::Writing> ZarrCodec::writingNamed(const QString& name)
{
    constexpr Writing kInOrder[] = {Writing::BloscZstd, Writing::BloscLz4, Writing::Zlib,
                                    Writing::None};
    // "blosc-lz4" is found at index 1 and gives Writing::BloscLz4; an unknown name gives -1 and so
    // no value.
    const qsizetype index = writingNames().indexOf(name);
    if (index < 0)
        return std::nullopt;
    return kInOrder[index];
}

// A chunk of 1 MiB gives 1048576 + 16384 + 65536 = 1130496 bytes. For small chunks the constant
// part dominates.
std::size_t ZarrCodec::maxEncodedSize(std::size_t chunkBytes)
{
    // zstd's and LZ4's bounds are about 1/255 over, zlib's 1/1000 plus a
    // header, Blosc's 16 bytes per block; 1/64 and 64 KiB cover them all.
    return chunkBytes + chunkBytes / 64 + 65536;
}

// `out` must have room for `expected` bytes. After an exception it may already hold part of the
// chunk, so its content is not to be used then.
void ZarrCodec::decode(const char* data, std::size_t size, char* out, std::size_t expected) const
{
    switch (id_) {
    case Id::None:
        // Tested before the copy, since a longer chunk would run past `out` and a shorter one
        // would leave its end unwritten.
        if (size != expected)
            throw ZarrError(QStringLiteral("an uncompressed chunk holds %1 bytes; the chunk has %2")
                                .arg(size)
                                .arg(expected));
        std::memcpy(out, data, size);
        return;
    case Id::Blosc:
        return decodeBlosc(data, size, out, expected);
    case Id::Zlib:
    case Id::Gzip:
        return decodeZlib(data, size, out, expected);
    case Id::Zstd:
        return decodeZstd(data, size, out, expected);
    case Id::Lz4:
        return decodeLz4(data, size, out, expected);
    }
}

void ZarrCodec::decodeBlosc(const char* data, std::size_t size, char* out,
                            std::size_t expected) const
{
    const QString codec = QStringLiteral("Blosc");
    std::size_t announced = 0;
    // blosc_decompress_ctx() is not told how long the input is and goes by the header. The
    // validation compares the compressed length stated there with `size`, so it has to come first.
    if (size < BLOSC_MIN_HEADER_LENGTH || blosc_cbuffer_validate(data, size, &announced) < 0)
        damaged(codec, QStringLiteral("has a damaged header"));
    // A chunk of another size is refused before anything is written to `out`.
    if (announced != expected)
        damaged(codec, sizes(announced, expected));
    // The context variant works without Blosc's global state, so no blosc_init() is needed; the
    // last argument is the number of threads.
    const int n = blosc_decompress_ctx(data, out, expected, 1);
    if (n < 0 || std::size_t(n) != expected)
        damaged(codec, QStringLiteral("is damaged"));
}

void ZarrCodec::decodeZlib(const char* data, std::size_t size, char* out,
                           std::size_t expected) const
{
    const bool gzip = id_ == Id::Gzip;
    const QString codec = gzip ? QStringLiteral("gzip") : QStringLiteral("zlib");
    // zlib counts the available bytes in 32-bit unsigned fields, and the casts below would
    // silently cut off a larger length.
    if (size > UINT_MAX || expected > UINT_MAX)
        damaged(codec, QStringLiteral("is larger than 4 GiB"));
    z_stream stream{};
    // 15 window bits are zlib's largest window, 32 KiB, which handles streams made with any
    // smaller one. Adding 16 makes inflate expect a gzip header and trailer instead of zlib's.
    if (inflateInit2(&stream, gzip ? 15 + 16 : 15) != Z_OK)
        damaged(codec, QStringLiteral("could not be inflated (zlib has no memory)"));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = uInt(size);
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = uInt(expected);
    // All input and the whole output buffer are given at once, so a single call with Z_FINISH is
    // enough. Z_STREAM_END comes back only when the stream is complete and its checksum agrees.
    const int result = inflate(&stream, Z_FINISH);
    const std::size_t produced = stream.total_out;
    // Released before the results are judged, because damaged() throws and zlib's state would
    // otherwise leak.
    inflateEnd(&stream);
    if (result == Z_STREAM_END && produced == expected)
        return;
    // From here on the chunk is refused in any case; the tests only choose the message.
    if (result == Z_BUF_ERROR && produced == expected)
        damaged(codec, QStringLiteral("inflates past its size of %1 bytes").arg(expected));
    if (result == Z_STREAM_END)
        damaged(
            codec,
            QStringLiteral("inflates to %1 bytes; the chunk has %2").arg(produced).arg(expected));
    damaged(codec, QStringLiteral("is damaged or cut short"));
}

void ZarrCodec::decodeZstd(const char* data, std::size_t size, char* out,
                           std::size_t expected) const
{
    const QString codec = QStringLiteral("zstd");
    const unsigned long long announced = ZSTD_getFrameContentSize(data, size);
    if (announced == ZSTD_CONTENTSIZE_ERROR)
        damaged(codec, QStringLiteral("has a damaged header"));
    // A frame may leave out its content size, as streaming compressors often do; then the
    // comparison after decompression decides. Both special values are tested while the number is
    // still 64 bits wide, ahead of the cast to size_t.
    if (announced != ZSTD_CONTENTSIZE_UNKNOWN && announced != expected)
        damaged(codec, sizes(std::size_t(announced), expected));
    const std::size_t n = ZSTD_decompress(out, expected, data, size);
    // zstd returns sizes and error codes in the same size_t, so the result counts as a length only
    // after this test.
    if (ZSTD_isError(n)) {
        if (ZSTD_getErrorCode(n) == ZSTD_error_dstSize_tooSmall)
            damaged(codec, QStringLiteral("inflates past its size of %1 bytes").arg(expected));
        damaged(codec,
                QStringLiteral("is damaged: %1").arg(QString::fromLatin1(ZSTD_getErrorName(n))));
    }
    // Reached when the frame did not state its size and holds less than the chunk.
    if (n != expected)
        damaged(codec,
                QStringLiteral("inflates to %1 bytes; the chunk has %2").arg(n).arg(expected));
}

void ZarrCodec::decodeLz4(const char* data, std::size_t size, char* out, std::size_t expected) const
{
    const QString codec = QStringLiteral("LZ4");
    // The header must be there in full before its four bytes are read; an empty chunk ends here
    // too.
    if (size < kLz4HeaderSize)
        damaged(codec, QStringLiteral("is cut short"));
    const std::size_t announced = qFromLittleEndian<quint32>(data);
    if (announced != expected)
        damaged(codec, sizes(announced, expected));
    // LZ4 takes its lengths as int, so larger ones would turn negative or wrong in the casts
    // below.
    if (size - kLz4HeaderSize > std::size_t(INT_MAX) || expected > std::size_t(INT_MAX))
        damaged(codec, QStringLiteral("is larger than 2 GiB"));
    // The "safe" variant keeps to both lengths it is given and returns a negative number for
    // malformed input. A block that decodes to less than the buffer is no error to LZ4, hence the
    // comparison with `expected`.
    const int n =
        LZ4_decompress_safe(data + kLz4HeaderSize, out, int(size - kLz4HeaderSize), int(expected));
    if (n < 0 || std::size_t(n) != expected)
        damaged(codec,
                QStringLiteral("is damaged, or inflates past or short of its size of %1 bytes")
                    .arg(expected));
}

QByteArray ZarrCodec::encode(const char* data, std::size_t size, std::size_t elementSize) const
{
    switch (id_) {
    case Id::Blosc: {
        // Blosc stores data that does not shrink as it is, plus its header, so the input size plus
        // this overhead is always enough room.
        QByteArray out(qsizetype(size + BLOSC_MAX_OVERHEAD), Qt::Uninitialized);
        // The 0 lets Blosc choose the block size, as json() records it, and the 1 is the number of
        // threads.
        const int n =
            blosc_compress_ctx(level_, shuffle_, elementSize, size, data, out.data(),
                               std::size_t(out.size()), bloscName_.toLatin1().constData(), 0, 1);
        // Blosc returns 0 when the result does not fit the buffer and a negative number for an
        // internal error.
        if (n <= 0)
            throw ZarrError(QStringLiteral("Blosc could not compress a chunk"));
        out.resize(n);
        return out;
    }
    case Id::Zlib: {
        // `length` goes in as the buffer's capacity and comes back as the number of bytes written,
        // to which the array is then cut.
        uLongf length = compressBound(uLong(size));
        QByteArray out(qsizetype(length), Qt::Uninitialized);
        if (compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                      reinterpret_cast<const Bytef*>(data), uLong(size), level_) != Z_OK)
            throw ZarrError(QStringLiteral("zlib could not compress a chunk"));
        out.resize(qsizetype(length));
        return out;
    }
    default:
        // Of the codecs forWriting() makes, None alone comes here: the bytes are copied unchanged,
        // matching the null that json() gives for it.
        return QByteArray(data, qsizetype(size));
    }
}

// The value for the "compressor" key, in a form parse() accepts again: an object with its "id",
// and for Blosc the "cname" parse() insists on, or null for uncompressed chunks.
QJsonValue ZarrCodec::json() const
{
    switch (id_) {
    case Id::Blosc:
        return QJsonObject{{QStringLiteral("id"), QStringLiteral("blosc")},
                           {QStringLiteral("cname"), bloscName_},
                           {QStringLiteral("clevel"), level_},
                           {QStringLiteral("shuffle"), shuffle_},
                           {QStringLiteral("blocksize"), 0}};
    case Id::Zlib:
        return QJsonObject{{QStringLiteral("id"), QStringLiteral("zlib")},
                           {QStringLiteral("level"), level_}};
    default:
        return QJsonValue(QJsonValue::Null);
    }
}
