/*
 * Writes the entries that tie a document to its volume file into a property list, and reads them
 * back. The encode functions leave out a key that has nothing to record, and the readers treat a
 * missing or wrongly typed entry as absent instead of reporting an error. When a document is
 * opened, candidates gives the paths to try and missingPath the one to name if they all fail.
 */
#include "VolumeReference.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace {

// A missing key, another type and a stored empty string all come back empty, so callers test only
// isEmpty().
QString storedString(const PropertyListValue& root, const QString& key)
{
    const PropertyListValue* value = root.find(key);
    if (!value || value->type() != PropertyListValue::Type::String)
        return QString();
    return value->asString();
}

} // namespace

void VolumeReference::encode(PropertyListValue& root, const QString& absolutePath,
                             const QString& documentFolder,
                             const std::optional<IntensityWindow>& mapping)
{
    if (absolutePath.isEmpty())
        return;
    const QString absolute = QFileInfo(absolutePath).absoluteFilePath();
    // For a document in /data/docs and the volume /data/scans/a.nii this stores "../scans/a.nii".
    root.insert(relativeKey(),
                PropertyListValue::string(QDir(documentFolder).relativeFilePath(absolute)));
    root.insert(absoluteKey(), PropertyListValue::string(absolute));
    if (mapping) {
        root.insert(mappingLowKey(), PropertyListValue::real(mapping->first));
        root.insert(mappingHighKey(), PropertyListValue::real(mapping->second));
    }
}

std::optional<IntensityWindow> VolumeReference::mapping(const PropertyListValue& root)
{
    const PropertyListValue* low = root.find(mappingLowKey());
    const PropertyListValue* high = root.find(mappingHighKey());
    // Half a pair counts as no mapping.
    if (!low || !high || !low->isNumber() || !high->isNumber())
        return std::nullopt;
    const IntensityWindow range{low->toDouble(), high->toDouble()};
    if (!isValidWindow(range))
        return std::nullopt;
    return range;
}

void VolumeReference::encodeTimePoint(PropertyListValue& root, int timePoint, int count)
{
    if (count > 1)
        root.insert(timePointKey(), PropertyListValue::integer(timePoint));
}

int VolumeReference::timePoint(const PropertyListValue& root)
{
    const PropertyListValue* value = root.find(timePointKey());
    if (!value || value->type() != PropertyListValue::Type::Integer)
        return 0;
    const std::int64_t t = value->asInteger();
    // Clamped while still 64 bits wide: 5000000000 becomes 2147483647, where a plain cast would
    // give an unrelated number.
    return t < 0 ? 0 : int(std::min<std::int64_t>(t, std::numeric_limits<int>::max()));
}

void VolumeReference::encodeLevel(PropertyListValue& root, const std::optional<int>& level)
{
    if (level)
        root.insert(levelKey(), PropertyListValue::integer(*level));
}

std::optional<int> VolumeReference::level(const PropertyListValue& root)
{
    const PropertyListValue* value = root.find(levelKey());
    if (!value || value->type() != PropertyListValue::Type::Integer)
        return std::nullopt;
    const std::int64_t level = value->asInteger();
    // No pyramid has more levels than an int counts; the loader says when
    // the store has fewer.
    if (level < 0 || level > std::numeric_limits<int>::max())
        return std::nullopt;
    // The check above makes this cast lossless. Unlike timePoint, a value out of range gives none
    // and is not clamped.
    return int(level);
}

QStringList VolumeReference::candidates(const PropertyListValue& root,
                                        const QString& documentFolder)
{
    QStringList paths;
    const QString relative = storedString(root, relativeKey());
    if (!relative.isEmpty())
        paths << QDir::cleanPath(QDir(documentFolder).absoluteFilePath(relative));
    const QString absolute = storedString(root, absoluteKey());
    // Both sides are cleaned, so /a/../b/v and /b/v count as one path. The comparison is of text
    // only: a symbolic link to the same file stays a second candidate.
    if (!absolute.isEmpty() && !paths.contains(QDir::cleanPath(absolute)))
        paths << QDir::cleanPath(absolute);
    return paths;
}

QString VolumeReference::missingPath(const PropertyListValue& root, const QString& documentFolder)
{
    const QString absolute = storedString(root, absoluteKey());
    if (!absolute.isEmpty())
        return absolute;
    // Reached only without an absolute path, so the list holds the relative one or nothing.
    const QStringList paths = candidates(root, documentFolder);
    return paths.isEmpty() ? QString() : paths.front();
}
