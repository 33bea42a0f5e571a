#pragma once

#include "Bzip2.h"

#include <QByteArray>
#include <optional>

// Inflates the blocks of one bzip2 stream at once, one thread per core, each
// block as a stream of its own (Bzip2BlockSplit), and puts their output in
// order into one block. What it gives is what bunzip2 gives, by the same
// bound and with progress told on the calling thread; where it cannot tell
// the same (the buffer is not exactly one stream, a block does not inflate
// or its CRC or the stream's does not match) it gives nothing, before any
// verdict, and the chunked inflation decides. Exceptions of `progress` and
// `bound` pass through; the workers have stopped when it returns or throws.
class ParallelBunzip2 {
public:
    static std::optional<QByteArray> inflate(const QByteArray& compressed,
                                             const InflationProgress& progress = {},
                                             const InflationBound& bound = {});
};
