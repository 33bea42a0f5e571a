#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

class QFile;

// A file's bytes through a window, so that a walk of small elements does
// not read byte by byte. The file is not owned and stays open while this
// reads it.
class DicomBytes {
public:
    explicit DicomBytes(QFile& file);

    std::uint64_t size() const { return size_; }

    // False when the file ends before `count` bytes from `at`.
    bool read(std::uint64_t at, void* out, std::size_t count);

private:
    static constexpr std::size_t kWindow = 8 * 1024;
    QFile& file_;
    std::uint64_t size_;
    QByteArray window_;
    std::uint64_t start_ = 0;
};
