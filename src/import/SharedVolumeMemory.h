#pragma once

#include "ImportOptions.h"

#include <cstddef>
#include <memory>

// The memory a volume block travels in from the reader process to the
// application, without a copy: an anonymous memory file (memfd) that the
// application makes and hands to the reader as a descriptor, the reader
// sizes and fills through a mapping, and the application maps once the
// reader has ended, after sealing it so that nothing can change it again.
class SharedVolumeMemory {
public:
    // A new, empty memory file; throws std::system_error when the system
    // gives none.
    SharedVolumeMemory();
    ~SharedVolumeMemory();
    SharedVolumeMemory(const SharedVolumeMemory&) = delete;
    SharedVolumeMemory& operator=(const SharedVolumeMemory&) = delete;

    int fd() const { return fd_; }

    // The reader's side: `fd` sized to `length` bytes and mapped for
    // writing. Throws std::bad_alloc when it cannot be had (the memory
    // limit, a full machine).
    static BlockMemory forWriting(int fd, std::size_t length);

    // The application's side, once the reader has ended: the file, which
    // must be exactly `length` bytes long, sealed against every change and
    // mapped read-only. Null when it is not that long or cannot be sealed
    // or mapped. The memory file goes with the returned owner.
    std::shared_ptr<const void> mapSealed(std::size_t length, const char** data);

private:
    int fd_ = -1;
};
