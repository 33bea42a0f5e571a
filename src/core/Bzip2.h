#pragma once

#include <QByteArray>

#include <functional>

// Inflates the first bzip2 stream at the start of `compressed` and returns its
// content. Bytes after that stream's end marker (garbage, further streams)
// are ignored. Every failure (corrupt data, bad header, checksum mismatch,
// truncation, empty input, libbz2 out of memory) throws NamedException with
// name "bzip2" and reason "BZ2_bzDecompress failed"; no decompressor state
// survives a call.
//
// `progress`, when given, is called after each step with the number of
// compressed bytes consumed so far and the total, so that a long inflation
// can be shown.
using InflationProgress = std::function<void(qsizetype consumed, qsizetype total)>;
QByteArray bunzip2(const QByteArray& compressed, const InflationProgress& progress = {});
