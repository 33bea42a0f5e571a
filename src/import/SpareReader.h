#pragma once

#include "ReaderChild.h"
#include "SharedVolumeMemory.h"

#include <QString>
#include <cstdint>
#include <memory>

// A reader process started before it is needed, so that its start (loading
// ITK and the libraries under it, some tens of milliseconds) costs a read
// nothing: one waits, confined, for its request; the read that takes it
// has the next one started on a thread kept for that. Still one process a
// read. Off unless kept (the application keeps one; the command line reads
// once and would gain nothing).
class SpareReader {
public:
    // A started reader: the process and the memory it will fill.
    struct Started {
        std::unique_ptr<SharedVolumeMemory> memory;
        std::unique_ptr<ReaderChild> child;
    };

    // The waiting reader of `program` if there is one (and `spareFirst`),
    // else one started now; `memoryBytes` bounds a sanitized build's
    // allocator in a reader started now. Throws std::system_error when it
    // cannot start.
    static Started take(const QString& program, std::uint64_t memoryBytes, bool spareFirst = true);

    // Whether a reader of `program` waits from now on; false ends the
    // waiting one.
    static void keep(bool on, const QString& program);

    // The environment a reader starts with beside this process's own.
    static QStringList environmentFor(std::uint64_t memoryBytes);
};
