/*
 * Words the failure to hold a volume from its header alone, with no voxels needed.
 */
#include "VolumeMemoryError.h"

#include <QLocale>

VolumeMemoryError::VolumeMemoryError(const VolumeHeader& header)
    : std::runtime_error(message(header).toStdString()), header_(header)
{
}

QString VolumeMemoryError::message(const VolumeHeader& header)
{
    // 512 × 512 × 512 gives 268435462 bytes, shown as "256 MiB" in whatever locale.
    const QString size =
        QLocale::c().formattedDataSize(qint64(header.fileLength()), 0, QLocale::DataSizeIecFormat);
    return QStringLiteral("not enough memory to load a volume of %1 × %2 × %3 (%4)")
        .arg(header.x)
        .arg(header.y)
        .arg(header.z)
        .arg(size);
}
