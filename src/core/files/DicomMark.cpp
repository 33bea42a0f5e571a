/*
 * Recognises a DICOM file by reading only its four mark bytes, and a folder by trying its files in
 * turn until one matches.
 */
#include "DicomMark.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>

bool DicomMark::inFile(const QString& path)
{
    // Checked before opening, because open() on a FIFO would wait for a writer.
    if (!RegularFile::problem(path).isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.size() >= 132 && file.seek(128) && file.read(4) == "DICM";
}

bool DicomMark::inFolder(const QString& path, int limit)
{
    const QDir folder(path);
    if (!folder.exists())
        return false;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (qsizetype i = 0; i < names.size() && i < limit; ++i)
        if (inFile(folder.filePath(names[i])))
            return true;
    return false;
}
