/*
 * Serves small reads from a buffered window that is refilled from the requested position, which
 * suits a walk going forward.
 */
#include "DicomBytes.h"

#include <QFile>
#include <algorithm>
#include <cstring>

DicomBytes::DicomBytes(QFile& file) : file_(file), size_(std::uint64_t(file.size())) {}

bool DicomBytes::read(std::uint64_t at, void* out, std::size_t count)
{
    // Compared by subtraction, since at + count could overflow for a huge `at`; past this check
    // the sums below stay within the file.
    if (at > size_ || count > size_ - at)
        return false;
    if (count > kWindow)
        return file_.seek(qint64(at)) &&
               file_.read(static_cast<char*>(out), qint64(count)) == qint64(count);
    if (at < start_ || at + count > start_ + std::uint64_t(window_.size())) {
        if (!file_.seek(qint64(at)))
            return false;
        window_ = file_.read(qint64(std::min<std::uint64_t>(kWindow, size_ - at)));
        start_ = at;
        if (std::uint64_t(window_.size()) < count)
            return false;
    }
    std::memcpy(out, window_.constData() + (at - start_), count);
    return true;
}
