/*
 * Tries the kernel's text first and falls back to the physical page count when the file cannot be
 * opened or parse finds no usable figure.
 */
#include "AvailableMemory.h"

#include <QByteArray>
#include <QFile>
#include <limits>
#include <unistd.h>

namespace {

std::uint64_t physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure; the largest value then stands for an unknown size, so it sets
    // no limit.
    if (pages <= 0 || pageSize <= 0)
        return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

} // namespace

std::uint64_t AvailableMemory::bytes()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly))
        if (const std::optional<std::uint64_t> available = parse(meminfo.read(1 << 16)))
            return *available;
    return physicalMemory();
}

std::optional<std::uint64_t> AvailableMemory::parse(QByteArrayView meminfo)
{
    static constexpr QByteArrayView key("MemAvailable:");
    for (QByteArrayView line : QByteArray(meminfo.data(), meminfo.size()).split('\n')) {
        if (!line.startsWith(key))
            continue;
        QByteArrayView rest = line.sliced(key.size()).trimmed();
        if (!rest.endsWith("kB"))
            return std::nullopt;
        bool ok = false;
        const qulonglong kib = rest.chopped(2).trimmed().toULongLong(&ok);
        // A larger count would wrap around when multiplied by 1024. An ordinary line of "2048 kB"
        // gives 2097152 bytes.
        if (!ok || kib > std::numeric_limits<std::uint64_t>::max() / 1024)
            return std::nullopt;
        return std::uint64_t(kib) * 1024;
    }
    return std::nullopt;
}
