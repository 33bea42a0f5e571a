#include "VolumeSource.h"

#include "Bzip2.h"
#include "DatasetSelection.h"
#include "FileChooser.h"
#include "RegularFile.h"
#include "ResourceLocator.h"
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

VolumeSource::OtherFormat& VolumeSource::otherFormat()
{
    static OtherFormat format;
    return format;
}

void VolumeSource::setOtherFormatReader(OtherFormatReader reader,
                                        std::function<bool(const QString&)> claims)
{
    otherFormat() = {std::move(reader), std::move(claims)};
}

bool VolumeSource::isOtherFormatPath(const QString& path)
{
    const OtherFormat& other = otherFormat();
    return other.read && other.claims && other.claims(path);
}

QByteArray VolumeSource::readFile(const QString& path, const InflationProgress& progress,
                                  FileDetails* details)
{
    FileDetails ignored;
    FileDetails& found = details ? *details : ignored;
    found.spacing = {1.0f, 1.0f, 1.0f};
    found.intensities.reset();
    found.blockOwner.reset();
    if (isOtherFormatPath(path))
        if (std::optional<OtherFormatVolume> volume =
                otherFormat().read(path, found.window, found.stop)) {
            found.spacing = volume->spacing;
            found.intensities = std::move(volume->intensities);
            // Bytes in memory that outlives no owner are copied for a
            // caller that takes no owner.
            if (volume->blockOwner && !details)
                return QByteArray(volume->block.constData(), volume->block.size());
            found.blockOwner = std::move(volume->blockOwner);
            return std::move(volume->block);
        }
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
    if (const QString problem = RegularFile::problem(path); !problem.isEmpty())
        throw VolumeFormatError(problem);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VolumeFormatError(RegularFile::readError());
    // The header says how long the file must be: one that is not is refused
    // from its size, unread, however large it claims or is.
    const std::optional<VolumeHeader> header = VolumeHeader::parse(file.peek(VolumeHeader::kSize));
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
    const InflationBound bound = [&header](QByteArrayView inflated) -> std::optional<qsizetype> {
        header = VolumeHeader::parse(inflated);
        if (!header)
            return std::nullopt;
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
    if (header && std::uint64_t(bytes.size()) > header->fileLength())
        throw VolumeFormatError(header->inflatesBeyond());
    return bytes;
}

std::optional<VolumeSource::Choice> VolumeSource::chooseFile(DatasetSelection& selection,
                                                             FileChooser& chooser)
{
    if (selection.datasetIndex() < kFirstFileIndex)
        return std::nullopt;
    const std::optional<QString> path = chooser.chooseVolumeFile();
    if (!path) {
        selection.selectDatasetSilently(kCancelFallbackIndex);
        return std::nullopt;
    }
    return Choice{*path, chooser.windowOfAnswer()};
}

VolumeSource::Block VolumeSource::readChosen(const Choice& choice,
                                             const InflationProgress& progress,
                                             std::stop_token stop)
{
    Block block;
    FileDetails details;
    details.window = choice.window;
    details.stop = std::move(stop);
    block.bytes = readFile(choice.path, progress, &details);
    block.spacing = details.spacing;
    block.intensities = std::move(details.intensities);
    block.blockOwner = std::move(details.blockOwner);
    block.origin = Origin::ChosenFile;
    block.path = choice.path;
    return block;
}

VolumeSource::Block VolumeSource::read(DatasetSelection& selection, FileChooser& chooser,
                                       const ResourceLocator& resources,
                                       const InflationProgress& progress, QString* chosenPath)
{
    if (const std::optional<Choice> choice = chooseFile(selection, chooser)) {
        if (chosenPath)
            *chosenPath = choice->path;
        return readChosen(*choice, progress);
    }
    Block block;
    const int index = selection.datasetIndex();
    if (index == 0 || index == 1) {
        block.path = resources.find(builtInName(index), builtInType());
        if (const std::optional<QByteArray> compressed = readWholeFile(block.path))
            block.bytes = bunzip2(*compressed);
    }
    return block;
}
