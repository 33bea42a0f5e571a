/*
 * Joins name and type with a dot and tries the search directories in order, so an earlier
 * directory hides a later one's file.
 */
#include "ResourceLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

ResourceLocator::ResourceLocator(QStringList searchDirs) : searchDirs_(std::move(searchDirs)) {}

ResourceLocator ResourceLocator::forApplication()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    // cleanPath folds the "..": a program in /usr/bin looks in /usr/share/quenfar.
    return ResourceLocator({QDir::cleanPath(bin.filePath(QStringLiteral("../share/quenfar")))});
}

QString ResourceLocator::find(const QString& name, const QString& type) const
{
    const QString fileName = name + QLatin1Char('.') + type;
    for (const QString& dir : searchDirs_) {
        const QFileInfo info(QDir(dir).filePath(fileName));
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return {};
}
