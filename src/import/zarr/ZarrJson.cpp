/*
 * Checks and converts the values of a store's JSON metadata, turning whatever does not fit into a
 * ZarrError. parseObject yields the top-level object, whose values callers then pass to the typed
 * accessors together with the file and key to name. The accessors report through refuse, which
 * quotes the offending value by way of shown. Qt's own conversions return a default on a wrong
 * type instead of failing, so each accessor tests the type itself.
 */
#include "ZarrJson.h"

#include "ZarrError.h"

#include <QJsonDocument>
#include <cmath>

namespace {

constexpr qsizetype kShownLength = 60;

// "“.zarray”: shape [0,4] is not a list of 2 to 5 integers from 1 to …", or
// "“.zarray”: shape is missing (a list of …)".
[[noreturn]] void refuse(const QString& file, const QString& key, const QJsonValue& value,
                         const QString& expected)
{
    // Looking up an absent key in a QJsonObject gives an undefined value, whereas an explicit null
    // is present and is quoted by the message below.
    if (value.isUndefined())
        throw ZarrError(QStringLiteral("“%1”: %2 is missing (%3)").arg(file, key, expected));
    // All four texts go into one arg call, so a "%1" inside the quoted value is not taken for a
    // placeholder.
    throw ZarrError(
        QStringLiteral("“%1”: %2 %3 is not %4").arg(file, key, ZarrJson::shown(value), expected));
}

} // namespace

QJsonObject ZarrJson::parseObject(const QByteArray& bytes, const QString& file)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw ZarrError(QStringLiteral("“%1” is not JSON: %2 at byte %3")
                            .arg(file, error.errorString())
                            .arg(error.offset));
    // A top-level array is valid JSON too, so parsing without an error is not enough.
    if (!document.isObject())
        throw ZarrError(QStringLiteral("“%1” holds no JSON object").arg(file));
    return document.object();
}

std::int64_t ZarrJson::integer(const QJsonValue& value, const QString& file, const QString& key,
                               std::int64_t minimum, std::int64_t maximum)
{
    // JSON numbers arrive as doubles: integers beyond 2^53 are not exact,
    // and every bound here is far below that.
    const double number = value.toDouble(std::nan(""));
    // The range is tested before the cast, since converting a double that std::int64_t cannot hold
    // is undefined. 3.0 passes as 3, while 2.5 differs from its truncation and is refused.
    if (!value.isDouble() || !std::isfinite(number) || number != std::trunc(number) ||
        number < double(minimum) || number > double(maximum))
        refuse(file, key, value,
               QStringLiteral("an integer from %1 to %2").arg(minimum).arg(maximum));
    return std::int64_t(number);
}

std::vector<std::int64_t> ZarrJson::integers(const QJsonValue& value, const QString& file,
                                             const QString& key, std::int64_t minimum,
                                             std::int64_t maximum, int minCount, int maxCount)
{
    const QJsonArray array = value.toArray();
    // toArray gives an empty array for any other type, which would pass as a list if minCount were
    // 0.
    if (!value.isArray() || array.size() < minCount || array.size() > maxCount)
        refuse(file, key, value,
               QStringLiteral("a list of %1 to %2 integers").arg(minCount).arg(maxCount));
    std::vector<std::int64_t> result;
    // A bad entry is reported by itself under the list's key, not with the whole list.
    for (const QJsonValue& entry : array)
        result.push_back(integer(entry, file, key, minimum, maximum));
    return result;
}

std::vector<double> ZarrJson::reals(const QJsonValue& value, const QString& file,
                                    const QString& key, int count)
{
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != count)
        refuse(file, key, value, QStringLiteral("a list of %1 numbers").arg(count));
    std::vector<double> result;
    for (const QJsonValue& entry : array) {
        // Here the message quotes the whole list, not just the entry at fault.
        if (!entry.isDouble() || !std::isfinite(entry.toDouble()))
            refuse(file, key, value, QStringLiteral("a list of %1 finite numbers").arg(count));
        result.push_back(entry.toDouble());
    }
    return result;
}

QString ZarrJson::string(const QJsonValue& value, const QString& file, const QString& key)
{
    if (!value.isString())
        refuse(file, key, value, QStringLiteral("a string"));
    return value.toString();
}

QString ZarrJson::shown(const QJsonValue& value)
{
    // QJsonDocument takes only arrays and objects, so a plain value is wrapped in an array and the
    // brackets are cut off again: ["bz2"] becomes "bz2", with its quotes kept.
    QString text;
    if (value.isArray())
        text = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    else if (value.isObject())
        text = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    else
        text = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
                   .mid(1)
                   .chopped(1);
    // A long list would swamp the message, so at most 60 characters and the ellipsis remain.
    if (text.size() > kShownLength)
        text = text.left(kShownLength) + QStringLiteral("…");
    return text;
}
