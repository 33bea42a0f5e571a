#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Memory for a volume block that the importer fills: `data` takes the
// `length` bytes, `bytes` is the same memory as the block is handed on (a
// QByteArray that need not own it) and `owner` keeps it alive.
struct BlockMemory {
    unsigned char* data = nullptr;
    QByteArray bytes;
    std::shared_ptr<const void> owner;
};

// How VolumeImporter reads: the intensity window, the memory it may use and
// where the block goes.
struct ImportOptions {
    // The source range to map onto 0…4095 instead of the data's own
    // (low < high, both finite).
    std::optional<std::pair<double, double>> window;
    // The most memory a reading may hold, in bytes; 0: what the machine
    // can give now (AvailableMemory).
    std::uint64_t memoryLimit = 0;
    // Gives the block's memory (the reader process's shared memory); by
    // default a QByteArray of its own. May throw std::bad_alloc.
    std::function<BlockMemory(std::size_t length)> blockMemory;
    // Of a multiscale store: the longest side a level may have (the
    // graphics card's 3D texture limit; 0: ReaderProcess::textureLimit()),
    // and the level to read when it fits (a document's; none: the finest
    // that fits).
    int maxSide = 0;
    std::optional<int> level;
};
