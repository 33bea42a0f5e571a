#pragma once

#include <QString>

// What libtiff reports while ITK reads a TIFF file. libtiff prints its errors
// on standard error and goes on: a stack cut short in a page directory reads
// as a shorter stack, without a word to ITK. Its error handler is replaced
// here (in ITK's own copy of libtiff) so that the importer can refuse such a
// file; warnings still go to standard error as libtiff writes them.
class TiffErrors {
public:
    // Installs the handler, once for the process.
    static void install();

    // Forgets what was reported so far.
    static void clear();
    // The first error reported since clear(), or empty.
    static QString first();
};
