#include "TiffErrors.h"

#include <QMutex>
#include <cstdarg>
#include <cstdio>

// ITK 5.2 builds libtiff into libitktiff with its symbols prefixed and ships
// no header for it; these are libtiff's declarations under those names.
extern "C" {
using TiffHandler = void (*)(const char* module, const char* format, va_list arguments);
TiffHandler itk_TIFFSetErrorHandler(TiffHandler handler);
}

namespace {

QMutex mutex;
QString firstError;

void recordError(const char* module, const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    const QString line =
        (module ? QString::fromLocal8Bit(module) + QStringLiteral(": ") : QString()) +
        QString::fromLocal8Bit(text);
    const QMutexLocker lock(&mutex);
    if (firstError.isEmpty())
        firstError = line.simplified();
}

} // namespace

void TiffErrors::install()
{
    itk_TIFFSetErrorHandler(recordError);
}

void TiffErrors::clear()
{
    const QMutexLocker lock(&mutex);
    firstError.clear();
}

QString TiffErrors::first()
{
    const QMutexLocker lock(&mutex);
    return firstError;
}
