/*
 * Diverts std::cerr into a string from construction to destruction, searches it for a short read
 * on request, and passes on what was not discarded.
 */
#include "ErrorStreamCapture.h"

#include <QStringList>
#include <iostream>

ErrorStreamCapture::ErrorStreamCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}

ErrorStreamCapture::~ErrorStreamCapture()
{
    // The old buffer goes back first; otherwise the text would be written into captured_ again.
    std::cerr.rdbuf(previous_);
    const std::string text = captured_.str();
    if (!text.empty())
        std::cerr << text << std::flush;
}

QString ErrorStreamCapture::shortRead() const
{
    static const QStringList complaints = {QStringLiteral("data not read completely")};
    const QStringList lines = QString::fromLocal8Bit(captured_.str()).split(QLatin1Char('\n'));
    for (const QString& line : lines)
        for (const QString& complaint : complaints)
            if (line.contains(complaint))
                return line.simplified();
    return QString();
}

void ErrorStreamCapture::discard()
{
    captured_.str(std::string());
}
