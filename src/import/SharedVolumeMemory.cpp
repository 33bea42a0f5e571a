#include "SharedVolumeMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// A mapping and, on the application's side, the memory file under it.
struct Mapping {
    void* address = MAP_FAILED;
    std::size_t length = 0;
    int fd = -1;

    ~Mapping()
    {
        if (address != MAP_FAILED)
            munmap(address, length);
        if (fd >= 0)
            close(fd);
    }
};

} // namespace

SharedVolumeMemory::SharedVolumeMemory()
    : fd_(memfd_create("quenfar-volume", MFD_CLOEXEC | MFD_ALLOW_SEALING))
{
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "memfd_create");
}

SharedVolumeMemory::~SharedVolumeMemory()
{
    if (fd_ >= 0)
        close(fd_);
}

BlockMemory SharedVolumeMemory::forWriting(int fd, std::size_t length)
{
    if (length == 0 || ftruncate(fd, off_t(length)) != 0)
        throw std::bad_alloc();
    auto mapping = std::make_shared<Mapping>();
    // Populated at once: the conversion's threads would otherwise fault in
    // the pages one by one, against each other, at several times the cost.
    mapping->address =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (mapping->address == MAP_FAILED)
        throw std::bad_alloc();
    mapping->length = length;
    BlockMemory memory;
    memory.data = static_cast<unsigned char*>(mapping->address);
    memory.bytes =
        QByteArray::fromRawData(static_cast<const char*>(mapping->address), qsizetype(length));
    memory.owner = std::move(mapping);
    return memory;
}

std::shared_ptr<const void> SharedVolumeMemory::mapSealed(std::size_t length, const char** data)
{
    struct stat status {};
    if (length == 0 || fstat(fd_, &status) != 0 || std::size_t(status.st_size) != length)
        return nullptr;
    // The reader has ended, so no writable mapping of it is left; sealed,
    // the memory can neither change nor shrink under the volume (which a
    // reader that a file took over could otherwise arrange through a
    // descendant).
    if (fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return nullptr;
    auto mapping = std::make_shared<Mapping>();
    mapping->address = mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, 0);
    if (mapping->address == MAP_FAILED)
        return nullptr;
    mapping->length = length;
    mapping->fd = fd_;
    fd_ = -1;
    *data = static_cast<const char*>(mapping->address);
    return mapping;
}
