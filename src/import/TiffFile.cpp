/*
 * Opens a TIFF file for reading and gathers libtiff's complaints per object, from opening through
 * every later call on the handle.
 */
#include "TiffFile.h"

#include <QFile>
#include <cstdarg>
#include <cstdio>
#include <tiffio.h>

TiffFile::TiffFile(const QString& path)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // `this` is what onError() gets back as `self`, so the object must stay where it is while the
    // handle is open.
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffFile::onError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffFile::onWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMostSingleAllocation));
    tiff_ = TIFFOpenExt(QFile::encodeName(path).constData(), "rm", options);
    TIFFOpenOptionsFree(options);
}

TiffFile::~TiffFile()
{
    if (tiff_)
        TIFFClose(tiff_);
}

int TiffFile::onError(TIFF*, void* self, const char* module, const char* format, va_list args)
{
    auto* file = static_cast<TiffFile*>(self);
    // Errors that follow from the first would only hide it.
    if (!file->error_.isEmpty())
        return 1;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    file->error_ = ((module ? QString::fromLocal8Bit(module) + QStringLiteral(": ") : QString()) +
                    QString::fromLocal8Bit(text))
                       .simplified();
    return 1;
}

int TiffFile::onWarning(TIFF*, void*, const char*, const char*, va_list)
{
    // A non-zero result keeps libtiff from calling its global handler as well.
    return 1;
}
