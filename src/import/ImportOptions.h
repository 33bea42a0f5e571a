#pragma once

#include <cstdint>
#include <optional>
#include <utility>

// How VolumeImporter reads: the intensity window and the memory it may use.
struct ImportOptions {
    // The source range to map onto 0…4095 instead of the data's own
    // (low < high, both finite).
    std::optional<std::pair<double, double>> window;
    // The most memory a reading may hold, in bytes; 0: the machine's
    // physical memory.
    std::uint64_t memoryLimit = 0;
};
