#pragma once

#include <cstdint>

// What the reader process gives up before it parses a file: memory beyond
// the limit, CPU time beyond the limit, the right to gain privileges, and
// through a system-call filter the network, new programs and processes,
// tracing others, and every change to the file system. The file is then
// read with what is left: opening files read-only, reading them, memory,
// threads, and writing to the descriptors it was given (standard error,
// its report, the volume memory).
class ReaderSandbox {
public:
    // Ends the process (status 125) when a step that matters cannot be
    // taken, rather than parse a file unprotected.
    static void enter(std::uint64_t addressSpaceBytes, int cpuSeconds);

private:
    static void limit(std::uint64_t addressSpaceBytes, int cpuSeconds);
    static void filterSystemCalls();
};
