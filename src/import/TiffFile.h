#pragma once

#include <QString>
#include <cstdarg>

typedef struct tiff TIFF;

// A TIFF file opened for reading through Debian's libtiff, not the 2012
// copy inside ITK (TiffErrors), with what libtiff reports kept here instead
// of printed: the first error, to refuse the file with, and no warnings
// (libtiff warns of every tag it does not know). Not memory-mapped, so that
// a file cut short while it is read gives a read error, not a signal.
class TiffFile {
public:
    // libtiff allocates by what the file's tags say; no single buffer of a
    // slice's strip or tile needs more.
    static constexpr long long kMostSingleAllocation = 1LL << 30;

    explicit TiffFile(const QString& path);
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    // Null when the file could not be opened as a TIFF file.
    TIFF* handle() const { return tiff_; }
    // libtiff's first error since the file was opened, on one line; empty
    // when there was none.
    QString firstError() const { return error_; }

private:
    static int onError(TIFF*, void* self, const char* module, const char* format, va_list args);
    static int onWarning(TIFF*, void*, const char*, const char*, va_list);

    TIFF* tiff_ = nullptr;
    QString error_;
};
