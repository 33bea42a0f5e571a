#include "InflationCheck.h"

#include <QFile>
#include <limits>
#include <vector>
#include <zlib.h>

namespace {

constexpr std::size_t kChunk = std::size_t(1) << 18;

// The compressed bytes of a file, from an offset, at most a length of them.
class Input {
public:
    Input(const QString& path, std::uint64_t offset, std::uint64_t length)
        : file_(path), left_(length ? length : std::numeric_limits<std::uint64_t>::max()),
          buffer_(kChunk)
    {
        open_ = file_.open(QIODevice::ReadOnly) && file_.seek(qint64(offset));
    }

    bool isOpen() const { return open_; }

    // Fills the stream's input when it is used up; false at the end.
    bool refill(z_stream& stream)
    {
        if (stream.avail_in > 0)
            return true;
        const qint64 n =
            left_ == 0 ? 0
                       : file_.read(buffer_.data(), qint64(std::min<std::uint64_t>(left_, kChunk)));
        if (n <= 0)
            return false;
        left_ -= std::uint64_t(n);
        stream.next_in = reinterpret_cast<Bytef*>(buffer_.data());
        stream.avail_in = uInt(n);
        return true;
    }

private:
    QFile file_;
    std::uint64_t left_;
    std::vector<char> buffer_;
    bool open_ = false;
};

struct Inflater {
    z_stream stream{};
    bool ready = false;
    // Either a zlib or a gzip header, as zlib finds.
    Inflater() { ready = inflateInit2(&stream, 15 + 32) == Z_OK; }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

// After a gzip member ends another may follow, as gzip writes when files
// are concatenated; anything else after the stream is left alone.
bool anotherMemberFollows(Input& input, z_stream& stream)
{
    if (!input.refill(stream))
        return false;
    return stream.avail_in >= 2 && stream.next_in[0] == 0x1f && stream.next_in[1] == 0x8b;
}

} // namespace

std::optional<QString> InflationCheck::bound(std::uint64_t compressed, std::uint64_t announced)
{
    std::uint64_t most = 0;
    if (__builtin_mul_overflow(compressed, kMostRatio, &most) || most >= announced)
        return std::nullopt;
    return QStringLiteral("the header announces %1 bytes of voxels; %2 bytes of compressed data "
                          "cannot hold them")
        .arg(announced)
        .arg(compressed);
}

std::optional<QString> InflationCheck::problem(const QString& file, std::uint64_t offset,
                                               std::uint64_t length, std::uint64_t announced)
{
    Input input(file, offset, length);
    Inflater inflater;
    if (!input.isOpen() || !inflater.ready)
        return std::nullopt; // the reader has opened it; it says what is wrong
    z_stream& s = inflater.stream;
    std::vector<Bytef> out(kChunk);
    std::uint64_t inflated = 0;
    for (;;) {
        if (!input.refill(s))
            return QStringLiteral("the compressed data ends before its stream does: the file "
                                  "is cut short");
        s.next_out = out.data();
        s.avail_out = uInt(out.size());
        const int status = inflate(&s, Z_NO_FLUSH);
        inflated += out.size() - s.avail_out;
        if (status == Z_STREAM_END) {
            if (!anotherMemberFollows(input, s))
                break;
            inflateReset(&s);
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            return QStringLiteral("the compressed data is damaged: zlib says “%1”")
                .arg(QString::fromLatin1(s.msg ? s.msg : zError(status)));
        }
    }
    if (inflated >= announced)
        return std::nullopt;
    return QStringLiteral("the compressed data inflates to %1 bytes; the header announces %2")
        .arg(inflated)
        .arg(announced);
}
