#pragma once

#include <QByteArrayView>
#include <cstdint>
#include <optional>

// The memory the machine can give a new reading now without swapping or
// ending other programs: the kernel's own estimate ("MemAvailable" in
// /proc/meminfo), not the total, most of which other programs and the page
// cache hold.
class AvailableMemory {
public:
    // In bytes; the physical memory when the estimate cannot be read.
    static std::uint64_t bytes();

    // The "MemAvailable:" line of /proc/meminfo's text, in bytes.
    static std::optional<std::uint64_t> parse(QByteArrayView meminfo);
};
