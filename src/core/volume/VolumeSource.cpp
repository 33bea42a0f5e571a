#include "VolumeSource.h"

#include "Bzip2.h"
#include "LoadedVolume.h"
#include "RegularFile.h"
#include "ResourceLocator.h"
#include "VolumeChoice.h"
#include "VolumeFormatError.h"
#include "VolumeHeader.h"
#include "VolumeMemoryError.h"

#include <QFile>
#include <QFileInfo>
#include <limits>

QString VolumeSource::builtInName(int index)
{
    return index == 0 ? QStringLiteral("stagbeetle277x277x164") : QStringLiteral("XMasTree");
}

bool VolumeSource::isDatPath(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".dat.bz2"), Qt::CaseInsensitive);
}

std::optional<QByteArray> VolumeSource::readWholeFile(const QString& path)
{
    return RegularFile::read(path);
}

QByteArray VolumeSource::readFile(const QString& path, const InflationProgress& progress)
{
    // A file that cannot be read is not a volume: the format error, with
    // the reason for its detail. Nothing is inflated then.
    if (!path.endsWith(QStringLiteral("bz2")))
        return readPlainFile(path);
    QString reason;
    const std::optional<QByteArray> compressed = RegularFile::read(path, &reason);
    if (!compressed)
        throw VolumeFormatError(reason);
    return inflateVolume(*compressed, progress);
}

QByteArray VolumeSource::readPlainFile(const QString& path)
{
    // Tested before the open, because opening a named pipe can block until something writes to it.
    if (const QString problem = RegularFile::problem(path); !problem.isEmpty())
        throw VolumeFormatError(problem);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VolumeFormatError(RegularFile::readError());
    // The header says how long the file must be: one that is not is refused
    // from its size, unread, however large it claims or is.
    const std::optional<VolumeHeader> header = VolumeHeader::parse(file.peek(VolumeHeader::kSize));
    // A file shorter than a header passes this test and is returned as it is; Volume::fromBlock
    // refuses it.
    if (header && std::uint64_t(file.size()) != header->fileLength())
        throw VolumeFormatError(header->lengthMismatch(std::uint64_t(file.size())));
    file.close();
    try {
        QString reason;
        std::optional<QByteArray> bytes = RegularFile::read(path, &reason);
        if (!bytes)
            throw VolumeFormatError(reason);
        return *std::move(bytes);
    } catch (const std::bad_alloc&) {
        // Without a header there are no extents to name, so the original exception goes on.
        if (!header)
            throw;
        throw VolumeMemoryError(*header);
    }
}

QByteArray VolumeSource::inflateVolume(const QByteArray& compressed,
                                       const InflationProgress& progress)
{
    // The length is known from the first six inflated bytes; a stream that
    // goes on past it (a decompression bomb) is stopped there, and only the
    // announced length is ever held.
    std::optional<VolumeHeader> header;
    // Answers nothing until six bytes are inflated. The header is captured by reference because
    // the catch block and the final length test need it too.
    const InflationBound bound = [&header](QByteArrayView inflated) -> std::optional<qsizetype> {
        header = VolumeHeader::parse(inflated);
        if (!header)
            return std::nullopt;
        // Where qsizetype has 32 bits, a length above 2147483647 would not survive the cast, so it
        // is held to 2147483646.
        return qsizetype(qMin<std::uint64_t>(
            header->fileLength(), std::uint64_t(std::numeric_limits<qsizetype>::max() - 1)));
    };
    QByteArray bytes;
    try {
        bytes = bunzip2(compressed, progress, bound);
    } catch (const std::bad_alloc&) {
        if (!header)
            throw;
        throw VolumeMemoryError(*header);
    }
    // Only a surplus is refused here; a stream that ends early is returned short and fails the
    // length test in Volume::fromBlock.
    if (header && std::uint64_t(bytes.size()) > header->fileLength())
        throw VolumeFormatError(header->inflatesBeyond());
    return bytes;
}

Volume VolumeSource::volumeOf(QByteArray block, const std::array<float, 3>& spacing,
                              std::shared_ptr<const void> owner)
{
    const std::optional<VolumeHeader> header = VolumeHeader::parse(block);
    try {
        Volume volume = Volume::fromBlock(std::move(block), std::move(owner));
        volume.setSpacing(spacing);
        return volume;
    } catch (const std::bad_alloc&) {
        if (!header)
            throw;
        throw VolumeMemoryError(*header);
    }
}

LoadedVolume VolumeSource::load(const VolumeChoice& choice, const ResourceLocator& resources,
                                const InflationProgress& progress)
{
    if (choice.isFile())
        // A .dat file's voxels are its intensities: no window.
        return {volumeOf(readFile(choice.path(), progress)), VolumeChoice::file(choice.path()),
                std::nullopt, std::nullopt};
    // The built-in datasets are the application's own: inflated whole, and
    // one that is missing is an empty block, which is no volume.
    QByteArray bytes;
    const int index = choice.builtInIndex();
    if (index == 0 || index == 1) {
        const QString path = resources.find(builtInName(index), builtInType());
        if (const std::optional<QByteArray> compressed = readWholeFile(path))
            bytes = bunzip2(*compressed);
    }
    return {volumeOf(std::move(bytes)), choice, std::nullopt, std::nullopt};
}
