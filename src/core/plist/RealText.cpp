#include "RealText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace {

QString nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    return value > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
}

template <typename T> QString shortest(T value)
{
    std::array<char, 64> buffer{};
    const std::to_chars_result r =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), r.ptr - buffer.data());
}

// Reads a whole buffer as a double; nothing unless every character is used.
std::optional<double> readDouble(const char* first, const char* last)
{
    double value = 0;
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec != std::errc() || r.ptr != last)
        return std::nullopt;
    return value;
}

} // namespace

QString RealText::fromFloat(float value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // The shortest float form can, in rare cases, sit so close to the midpoint
    // between two floats that a reader going through double lands on the
    // other float; the exact double form of the float is safe.
    const QString text = shortest(value);
    const QByteArray latin = text.toLatin1();
    const std::optional<double> back =
        readDouble(latin.constData(), latin.constData() + latin.size());
    if (back && static_cast<float>(*back) == value)
        return text;
    return shortest(double(value));
}

QString RealText::fromDouble(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    return shortest(value);
}

std::optional<double> RealText::parse(QStringView text)
{
    QByteArray latin = text.trimmed().toLatin1();
    // from_chars takes no '+'; one leading '+' is allowed before a number.
    if (latin.startsWith('+') && latin.size() > 1 && latin[1] != '-' && latin[1] != '+')
        latin.remove(0, 1);
    // Keep only plain ASCII: toLatin1 maps anything else to '?', which fails below.
    return readDouble(latin.constData(), latin.constData() + latin.size());
}
