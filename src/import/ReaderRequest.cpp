/*
 * Turns a request into NUL-ended fields and back. Names and values follow in a fixed order
 * (memory, seconds, window, side, level, path), of which window, with two values, and level may be
 * absent. Reading gathers bytes to the end of input before decoding accepts or refuses them whole.
 */
#include "ReaderRequest.h"

#include <QFile>
#include <QList>
#include <cerrno>
#include <cmath>
#include <unistd.h>

QByteArray ReaderRequest::encode() const
{
    // A literal in front needs the one-byte array: "memory" + '\0' would be pointer arithmetic and
    // add no byte.
    QByteArray bytes = "memory" + QByteArray(1, '\0') + QByteArray::number(memoryBytes) + '\0' +
                       "seconds" + '\0' + QByteArray::number(seconds) + '\0';
    // 17 significant digits bring a double back exactly.
    if (window)
        bytes += "window" + QByteArray(1, '\0') + QByteArray::number(window->first, 'g', 17) +
                 '\0' + QByteArray::number(window->second, 'g', 17) + '\0';
    bytes += "side" + QByteArray(1, '\0') + QByteArray::number(maxSide) + '\0';
    if (level)
        bytes += "level" + QByteArray(1, '\0') + QByteArray::number(*level) + '\0';
    return bytes + "path" + '\0' + QFile::encodeName(path) + '\0';
}

std::optional<ReaderRequest> ReaderRequest::decode(const QByteArray& bytes)
{
    if (!bytes.endsWith('\0'))
        return std::nullopt;
    // Unchopped, the last NUL would yield an extra empty field.
    QList<QByteArray> fields = bytes.chopped(1).split('\0');
    ReaderRequest r;
    bool ok = fields.size() >= 6 && fields[0] == "memory" && fields[2] == "seconds";
    if (ok) {
        r.memoryBytes = fields[1].toULongLong(&ok);
        ok = ok && r.memoryBytes > 0;
    }
    if (ok) {
        r.seconds = fields[3].toInt(&ok);
        ok = ok && r.seconds > 0;
    }
    // Index of the next name: 4, or 7 after a window.
    qsizetype next = 4;
    if (ok && fields[next] == "window") {
        bool low = false, high = false;
        ok = fields.size() >= 9;
        if (ok)
            r.window = std::pair(fields[5].toDouble(&low), fields[6].toDouble(&high));
        ok = ok && low && high;
        next = 7;
    }
    ok = ok && fields.size() > next + 1 && fields[next] == "side";
    if (ok) {
        r.maxSide = fields[next + 1].toInt(&ok);
        ok = ok && r.maxSide > 0;
        next += 2;
    }
    if (ok && fields.size() > next + 1 && fields[next] == "level") {
        r.level = fields[next + 1].toInt(&ok);
        ok = ok && *r.level >= 0;
        next += 2;
    }
    // The path must come last: 8 fields at the least, 13 with window and level.
    ok = ok && fields.size() == next + 2 && fields[next] == "path" && !fields[next + 1].isEmpty();
    if (!ok)
        return std::nullopt;
    r.path = QFile::decodeName(fields[next + 1]);
    return r;
}

std::optional<ReaderRequest> ReaderRequest::readFrom(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // An error ends the loop as the end does; decode judges what came.
        if (n <= 0)
            break;
        bytes.append(buffer, qsizetype(n));
        if (bytes.size() > kMaxBytes)
            return std::nullopt;
    }
    return decode(bytes);
}
