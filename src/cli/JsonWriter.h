#pragma once

#include <QString>

// Builds one JSON object, key by key, in insertion order. Floats are written
// with 9 significant digits, which is enough to read back the same
// single-precision value.
class JsonWriter {
public:
    JsonWriter& number(const QString& key, float value);
    JsonWriter& integer(const QString& key, long long value);
    // A value that is already JSON text (an array, an object, null).
    JsonWriter& raw(const QString& key, const QString& json);
    JsonWriter& string(const QString& key, const QString& value);

    static QString formatFloat(float value);
    // A JSON string literal: quotes, backslashes and control characters
    // escaped, everything else as it is (the output is UTF-8).
    static QString quote(const QString& value);

    QString toString() const { return QLatin1Char('{') + body_ + QLatin1Char('}'); }

private:
    void append(const QString& key, const QString& json);

    QString body_;
};
