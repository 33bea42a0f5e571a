/*
 * Splits the range from 0 to count into contiguous chunks, runs one on the calling thread and the
 * others on threads of their own, and returns after all have ended. A small count runs as a single
 * call without threads.
 */
#include "ParallelChunks.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

void ParallelChunks::run(std::size_t count, std::size_t minimumChunk,
                         const std::function<void(std::size_t, std::size_t)>& work)
{
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t chunks =
        std::clamp<std::size_t>(count / std::max<std::size_t>(minimumChunk, 1), 1, cores);
    if (chunks == 1) {
        work(0, count);
        return;
    }
    std::vector<std::exception_ptr> failures(chunks);
    std::vector<std::thread> threads;
    threads.reserve(chunks - 1);
    const auto chunk = [&](std::size_t c) {
        try {
            // With count 10 and 3 chunks the ranges are 0–3, 3–6 and 6–10, without gap or overlap.
            work(count * c / chunks, count * (c + 1) / chunks);
        } catch (...) {
            failures[c] = std::current_exception();
        }
    };
    try {
        for (std::size_t c = 1; c < chunks; ++c)
            threads.emplace_back(chunk, c);
    } catch (...) {
        // No thread to be had: the rest runs here.
        for (std::size_t c = threads.size() + 1; c < chunks; ++c)
            chunk(c);
    }
    chunk(0);
    for (std::thread& t : threads)
        t.join();
    // Only the first failure in chunk order is rethrown.
    for (const std::exception_ptr& f : failures)
        if (f)
            std::rethrow_exception(f);
}
