#pragma once

// Where the time to the first frame goes, for the benchmarks: with
// QUENFAR_TIMELINE set in the environment, the first mark of each label
// prints "timeline: <ms since process start> <label>" to standard error
// (later marks of a label are the frames after the first, and say
// nothing). Without it a mark costs one test of a flag. Any thread may mark.
class StartupTimeline {
public:
    // Marks are string literals: the label's address tells them apart.
    static void mark(const char* label);

    // Milliseconds since the kernel started this process (Linux; the start
    // time has the clock-tick resolution, 10 ms), or -1 when it cannot be
    // read.
    static double millisecondsSinceProcessStart();
};
