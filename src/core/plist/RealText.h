#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The text forms of reals in property lists. Written forms are the shortest
// that read back to the same value; infinities and NaN use the spellings of
// the XML property-list format ("+infinity", "-infinity", "nan").
class RealText {
public:
    // The shortest text that reads back as `value` both when parsed straight
    // to single precision and when parsed to double precision first and then
    // narrowed, as other property-list readers do.
    static QString fromFloat(float value);
    // The shortest text that reads back as `value` in double precision.
    static QString fromDouble(double value);

    // A real of a property list: optional surrounding white space, an
    // optional sign, a decimal number with optional exponent, or
    // "inf"/"infinity"/"nan" in any case. Nothing for anything else,
    // including values beyond the range of a double.
    static std::optional<double> parse(QStringView text);
};
