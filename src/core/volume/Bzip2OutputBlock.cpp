#include "Bzip2OutputBlock.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

Bzip2OutputBlock::Bzip2OutputBlock(qsizetype capacity)
{
    reserve(qMax<qsizetype>(capacity, kLeastCapacity));
}

char* Bzip2OutputBlock::room(unsigned int bytes)
{
    if (bytes_.size() - size_ < qsizetype(bytes))
        reserve(qMin(cap_, bytes_.size() + qMax<qsizetype>(bytes_.size() / 2, bytes)));
    return bytes_.data() + size_;
}

void Bzip2OutputBlock::fit(qsizetype capacity)
{
    cap_ = capacity;
    size_ = qMin(size_, capacity);
    if (capacity != bytes_.size())
        reserve(capacity);
}

void Bzip2OutputBlock::cap(qsizetype capacity)
{
    cap_ = capacity;
    size_ = qMin(size_, capacity);
}

QByteArray Bzip2OutputBlock::take()
{
    bytes_.resize(size_);
    bytes_.squeeze();
    return std::move(bytes_);
}

// A block of exactly `capacity` bytes. QByteArray::resize alone rounds a
// growing block up to a power of two: up to twice the length asked for,
// which the kernel may refuse where the length itself would be granted
// (18 GB on a machine of 23, announced by a volume that fits). The new
// bytes stay uninitialised until libbz2 writes them.
void Bzip2OutputBlock::reserve(qsizetype capacity)
{
    if (capacity > bytes_.capacity())
        bytes_.reserve(capacity);
    bytes_.resize(capacity);
    if (bytes_.capacity() > capacity)
        bytes_.squeeze();
    adviseHugePages(bytes_.data(), capacity);
}

// A block of tens of megabytes is touched page by page as it fills; in
// 2 MB pages instead of 4 KB ones that is a few hundred page faults
// instead of thousands. Only a hint: the kernel may ignore it.
void Bzip2OutputBlock::adviseHugePages(char* data, qsizetype length)
{
#ifdef MADV_HUGEPAGE
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(length);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(length);
#endif
}
