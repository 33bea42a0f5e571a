/*
 * Separates the Zarr options of a command line from its other arguments, and turns a loaded volume
 * into a pyramid on disk plus a short text report. takeOptions fills the Options that write later
 * hands to ZarrPyramidWriter. No state is kept between calls, and an exception from the writer
 * passes straight through to the caller.
 */
#include "ZarrConversion.h"

#include "Volume.h"
#include "ZarrCodec.h"

namespace {

constexpr int kMaxChunk = 1024;

QString sizeText(const std::array<std::int64_t, 3>& size)
{
    return QStringLiteral("%1 × %2 × %3").arg(size[0]).arg(size[1]).arg(size[2]);
}

} // namespace

bool ZarrConversion::isTarget(const QString& path)
{
    return path.endsWith(QStringLiteral(".zarr"), Qt::CaseInsensitive);
}

// Each option is removed together with its value, so `args` keeps the unrecognised arguments in
// their old order. On false, `args` and `options` may already be partly changed, while `*given` is
// left untouched.
bool ZarrConversion::takeOptions(QStringList& args, ZarrPyramidWriter::Options* options,
                                 bool* given)
{
    bool chunkSeen = false;
    bool compressorSeen = false;
    for (qsizetype i = 0; i < args.size();) {
        const bool chunk = args[i] == QLatin1String("--chunk");
        const bool compressor = args[i] == QLatin1String("--compressor");
        if (!chunk && !compressor) {
            ++i;
            continue;
        }
        if (i + 1 >= args.size() || (chunk && chunkSeen) || (compressor && compressorSeen))
            return false;
        const QString value = args[i + 1];
        // The index stays put because the next argument moves into this place: in IN OUT --chunk
        // 32 --compressor zlib, both options are met at index 2.
        args.remove(i, 2);
        if (chunk) {
            bool ok = false;
            options->chunk = value.toInt(&ok);
            if (!ok || options->chunk < 1 || options->chunk > kMaxChunk)
                return false;
            chunkSeen = true;
        } else {
            const std::optional<ZarrCodec::Writing> named = ZarrCodec::writingNamed(value);
            if (!named)
                return false;
            options->compressor = *named;
            compressorSeen = true;
        }
    }
    *given = chunkSeen || compressorSeen;
    return true;
}

QString ZarrConversion::write(const Volume& volume, const QString& out,
                              const ZarrPyramidWriter::Options& options)
{
    const ZarrPyramidWriter::Source source = ZarrPyramidWriter::Source::of(volume);
    ZarrPyramidWriter::write(source, out, options, {});
    const std::vector<std::array<std::int64_t, 3>> sizes =
        ZarrPyramidWriter::levelSizes(source.size);
    // The enum's value is the index into the names, so both must keep the same order; an index
    // outside the list gives "?".
    const QString codec =
        ZarrCodec::writingNames().value(qsizetype(options.compressor), QStringLiteral("?"));
    // "³" is a digit to QString::arg: it goes on after the number.
    QString text = (sizes.size() == 1 ? QStringLiteral("1 level, chunks of %2")
                                      : QStringLiteral("%1 levels, chunks of %2").arg(sizes.size()))
                       .arg(options.chunk) +
                   QStringLiteral("³, ") + codec;
    for (std::size_t level = 0; level < sizes.size(); ++level)
        text += QStringLiteral("\n  level %1: %2").arg(level).arg(sizeText(sizes[level]));
    return text;
}
