#pragma once

#include <cstdint>

// What the reader process gives up before it parses a file: memory beyond
// the limit, CPU time beyond the limit, the right to gain privileges, and
// through a system-call filter the network, new programs and processes,
// tracing others, and every change to the file system. The file is then
// read with what is left: opening files read-only, reading them, memory,
// threads, and writing to the descriptors it was given (standard error,
// its report, the volume memory).
//
// Both steps end the process (status 125) when one that matters cannot be
// taken, rather than parse a file unprotected.
class ReaderSandbox {
public:
    // At the start, before the request: the process ends with the
    // application, gives up gaining privileges and filters its calls.
    static void confine();
    // Once the request is in: memory and time. `seconds` bounds the CPU
    // time of all threads and, through an alarm, the time on the clock.
    static void limit(std::uint64_t addressSpaceBytes, int seconds);

private:
    static void filterSystemCalls();
};
