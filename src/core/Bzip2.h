#pragma once

#include <QByteArray>

// Inflates the first bzip2 stream at the start of `compressed` and returns its
// content. Bytes after that stream's end marker (garbage, further streams)
// are ignored. Every failure (corrupt data, bad header, checksum mismatch,
// truncation, empty input, libbz2 out of memory) throws NamedException with
// name "bzip2" and reason "BZ2_bzDecompress failed"; no decompressor state
// survives a call.
QByteArray bunzip2(const QByteArray& compressed);
