#include "ImportFormats.h"

#include "DicomMark.h"
#include "VolumeSource.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

const QStringList& ImportFormats::suffixes()
{
    // A compressed ending comes before the plain one it ends in, so that
    // suffixOf names the whole of it.
    static const QStringList all{
        QStringLiteral(".nrrd"), QStringLiteral(".nhdr"), QStringLiteral(".nii.gz"),
        QStringLiteral(".nii"),  QStringLiteral(".hdr"),  QStringLiteral(".img.gz"),
        QStringLiteral(".img"),  QStringLiteral(".mha"),  QStringLiteral(".mhd"),
        QStringLiteral(".dcm"),  QStringLiteral(".tif"),  QStringLiteral(".tiff"),
        QStringLiteral(".mrc"),  QStringLiteral(".map"),  QStringLiteral(".vtk"),
        QStringLiteral(".mnc"),
    };
    return all;
}

QString ImportFormats::suffixOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName().toLower();
    for (const QString& suffix : suffixes())
        if (name.endsWith(suffix))
            return suffix;
    return QString();
}

bool ImportFormats::claims(const QString& path)
{
    // The viewer's own files are never these readers', whatever their bytes
    // hold.
    if (VolumeSource::isDatPath(path))
        return false;
    return QFileInfo(path).isDir() || !suffixOf(path).isEmpty() || isZarr(path) ||
           DicomMark::inFile(path);
}

bool ImportFormats::isZarr(const QString& path)
{
    if (path.isEmpty() || VolumeSource::isDatPath(path) || !suffixOf(path).isEmpty())
        return false;
    if (QFileInfo(path).fileName().toLower().endsWith(QStringLiteral(".zarr")))
        return true;
    const QFileInfo info(path);
    // Inside a store only its own files count: a chunk ("0.1.2", or "2"
    // with "/" between a key's indices) or its metadata; a document kept
    // in a store's folder stays a document.
    static const QRegularExpression storeFile(
        QStringLiteral("^([0-9]+(\\.[0-9]+)*|\\.zarray|\\.zattrs|\\.zgroup|zarr\\.json)$"));
    if (!info.isDir() && !storeFile.match(info.fileName()).hasMatch())
        return false;
    QDir folder(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    const auto has = [&folder](const char* name) {
        return QFileInfo::exists(folder.filePath(QLatin1String(name)));
    };
    for (int depth = 0; depth <= kZarrDepth; ++depth) {
        if ((has(".zgroup") && has(".zattrs")) || has(".zarray") || has("zarr.json"))
            return true;
        if (!folder.cdUp())
            return false;
    }
    return false;
}

QString ImportFormats::dialogPatterns()
{
    QStringList patterns;
    for (const QString& suffix : suffixes())
        patterns << QLatin1Char('*') + suffix;
    return patterns.join(QLatin1Char(' '));
}
