#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <optional>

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
//
// `bound`, when given, caps the content: asked with the bytes inflated so far
// after each step that produced some, until it answers, it gives the most
// bytes the content may have. Inflation then stops as soon as the output
// passes that length, and the result holds exactly one byte more than the
// bound: the caller learns that the content is too long without it ever
// being held whole. A stream that ends within the bound, or fails before
// passing it, is inflated or refused as without a bound. Once the bound is
// known, the output block takes its whole length at once when the input is
// long enough to inflate that far (bzip2LargestInflation), so that a bound
// beyond the memory to be had throws std::bad_alloc then; a larger bound
// cannot be met, and the block grows with the output instead, never past
// the bound plus one.
//
// A buffer that is exactly one stream has its blocks inflated at once, on
// every core (ParallelBunzip2); anything else, and any stream whose blocks
// do not all check out that way, is inflated by bunzip2Sequential, whose
// verdict it then is. Either way the result, the error and the bound's
// effect are the same; progress restarts from the beginning when the
// sequential inflation takes over.
using InflationProgress = std::function<void(qsizetype consumed, qsizetype total)>;
using InflationBound = std::function<std::optional<qsizetype>(QByteArrayView inflated)>;
QByteArray bunzip2(const QByteArray& compressed, const InflationProgress& progress = {},
                   const InflationBound& bound = {});

// The same, one chunk of at most 10000 bytes after another on the calling
// thread, with progress after each.
QByteArray bunzip2Sequential(const QByteArray& compressed, const InflationProgress& progress = {},
                             const InflationBound& bound = {});

// The most that `compressedSize` bytes of bzip2 input can inflate to, for
// any content: whole blocks of the fewest bits libbz2 accepts, each at the
// largest output a block has. Loose (about two million times the input),
// but never below what a stream makes.
qsizetype bzip2LargestInflation(qsizetype compressedSize);

// Compresses `content` into one bzip2 stream with 900 kB blocks, as the
// built-in datasets are, of any length (libbz2 is fed in pieces that its
// unsigned int counters hold). Throws NamedException with name "bzip2" and
// reason "BZ2_bzCompress failed" when libbz2 fails, std::bad_alloc when the
// output cannot be held.
QByteArray bzip2(const QByteArray& content, int blockSize100k = 9);
