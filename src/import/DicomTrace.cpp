/*
 * Collects GDCM's trace output in one buffer for the whole process, empties it before a reading
 * and searches it afterwards for the message of short pixel data.
 */
#include "DicomTrace.h"

#include <QStringList>
#include <gdcmTrace.h>
#include <sstream>

namespace {

std::ostringstream& messages()
{
    // Static, because GDCM goes on writing to it after install() has returned.
    static std::ostringstream stream;
    return stream;
}

} // namespace

void DicomTrace::install()
{
    static const bool done = [] {
        gdcm::Trace::SetStream(messages());
        return true;
    }();
    Q_UNUSED(done);
}

void DicomTrace::startReading()
{
    install();
    messages().str(std::string());
    gdcm::Trace::WarningOn();
}

QString DicomTrace::shortRead()
{
    const QStringList lines = QString::fromLocal8Bit(messages().str()).split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (line.contains(QLatin1String("Incomplete Pixel Data")))
            return line.simplified();
    return QString();
}
