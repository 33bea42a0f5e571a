/*
 * Gets the bytes of the selected dataset, either from a file the user chooses or from one of two
 * bzip2-compressed built-in resources. read returns a Block whose bytes stay empty when the file
 * could not be read, while a failed inflation throws out of it instead.
 */
#include "VolumeSource.h"

#include "Bzip2.h"
#include "DatasetSelection.h"
#include "FileChooser.h"
#include "ResourceLocator.h"

#include <QFile>

QString VolumeSource::builtInName(int index)
{
    return index == 0 ? QStringLiteral("stagbeetle277x277x164") : QStringLiteral("XMasTree");
}

std::optional<QByteArray> VolumeSource::readWholeFile(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so this check is what keeps a partial file
    // from passing as whole.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QByteArray VolumeSource::readFile(const QString& path, const InflationProgress& progress)
{
    // A file that could not be read gives no block, which is not inflated
    // and later fails validation as an empty one.
    std::optional<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return {};
    // The test is case-sensitive and looks at the name alone.
    if (path.endsWith(QStringLiteral("bz2")))
        return bunzip2(*bytes, progress);
    return *bytes;
}

VolumeSource::Block VolumeSource::read(DatasetSelection& selection, FileChooser& chooser,
                                       const ResourceLocator& resources,
                                       const InflationProgress& progress, QString* chosenPath)
{
    Block block;
    if (selection.datasetIndex() >= kFirstFileIndex) {
        if (const auto path = chooser.chooseVolumeFile()) {
            // Set before reading, so the caller knows the path even if readFile throws.
            if (chosenPath)
                *chosenPath = *path;
            block.bytes = readFile(*path, progress);
            block.origin = Origin::ChosenFile;
            block.path = *path;
        } else {
            selection.selectDatasetSilently(kCancelFallbackIndex);
        }
    }
    // Read again, since a cancelled choice has just changed the index.
    const int index = selection.datasetIndex();
    if (index == 0 || index == 1) {
        block = Block{};
        block.path = resources.find(builtInName(index), builtInType());
        if (const std::optional<QByteArray> compressed = readWholeFile(block.path))
            block.bytes = bunzip2(*compressed);
    }
    return block;
}
