#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

// What the application asks of the reader process, on the reader's
// standard input: the file, the window to read it with and the limits.
// Written as fields each ended by a NUL byte, so that no path (which may
// hold any byte but NUL) needs quoting.
struct ReaderRequest {
    static constexpr qsizetype kMaxBytes = 1 << 16;

    std::uint64_t memoryBytes = 0; // above 0
    int seconds = 0;               // above 0
    std::optional<std::pair<double, double>> window;
    // Of a multiscale store: the graphics card's longest side, and the
    // level asked for (see ImportOptions).
    int maxSide = 2048; // above 0
    std::optional<int> level;
    QString path; // not empty

    QByteArray encode() const;
    // Nothing when the bytes are not a request as encode writes it.
    static std::optional<ReaderRequest> decode(const QByteArray& bytes);
    // The request on `fd`, read to its end; nothing when the end comes
    // first or the bytes are no request.
    static std::optional<ReaderRequest> readFrom(int fd);
};
