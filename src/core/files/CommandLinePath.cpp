/*
 * Passes on a name that survives Qt's decoding and encoding unchanged, and swaps one that does not
 * for the path of a descriptor opened on its raw bytes.
 */
#include "CommandLinePath.h"

#include <QFile>
#include <fcntl.h>

QStringList CommandLinePath::arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << fromArgument(argv[i]);
    return arguments;
}

bool CommandLinePath::isDescriptorPath(const QString& path)
{
    return path.startsWith(QLatin1String("/proc/self/fd/"));
}

QString CommandLinePath::fromArgument(const char* argument)
{
    const QString decoded = QFile::decodeName(argument);
    if (QFile::encodeName(decoded) == QByteArrayView(argument))
        return decoded;
    // Kept open on purpose: the path below is good only while it is.
    const int descriptor = ::open(argument, O_PATH | O_CLOEXEC);
    // If the open fails, the decoded name still gives the caller a path to report.
    if (descriptor < 0)
        return decoded;
    return QStringLiteral("/proc/self/fd/%1").arg(descriptor);
}
