#pragma once

#include <cstddef>
#include <functional>

// Splits [0, count) into contiguous chunks and runs `work(begin, end)` on
// each, on up to one thread per core, returning when all are done. For the
// load's sweeps over every voxel, which write disjoint parts of their
// output. Runs on the calling thread alone when the work is small
// (`minimumChunk` items or fewer per thread) or there is one core. A chunk's
// exception is rethrown here once every chunk has ended.
class ParallelChunks {
public:
    static void run(std::size_t count, std::size_t minimumChunk,
                    const std::function<void(std::size_t begin, std::size_t end)>& work);
};
