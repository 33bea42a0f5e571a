/*
 * Collects "key": value pairs as text in one growing body, to which toString adds the braces. The
 * typed methods format their value and hand it to append, returning the writer so that calls can
 * be chained. Keys are not checked for duplicates.
 */
#include "JsonWriter.h"

#include <cmath>

QString JsonWriter::formatFloat(float value)
{
    // JSON has no NaN or infinity; a document can hold them, so say null.
    if (!std::isfinite(value))
        return QStringLiteral("null");
    // For example, 0.1f is written as 0.100000001.
    return QString::number(double(value), 'g', 9);
}

JsonWriter& JsonWriter::number(const QString& key, float value)
{
    append(key, formatFloat(value));
    return *this;
}

JsonWriter& JsonWriter::integer(const QString& key, long long value)
{
    append(key, QString::number(value));
    return *this;
}

JsonWriter& JsonWriter::raw(const QString& key, const QString& json)
{
    append(key, json);
    return *this;
}

JsonWriter& JsonWriter::string(const QString& key, const QString& value)
{
    append(key, quote(value));
    return *this;
}

QString JsonWriter::quote(const QString& value)
{
    QString json = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            json += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20)
            json += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            json += c;
    }
    return json + QLatin1Char('"');
}

void JsonWriter::append(const QString& key, const QString& json)
{
    // An empty body marks the first pair, which gets no comma before it.
    if (!body_.isEmpty())
        body_ += QStringLiteral(", ");
    // Keys are our own identifiers, plain ASCII without quotes or escapes.
    body_ += QLatin1Char('"') + key + QStringLiteral("\": ") + json;
}
