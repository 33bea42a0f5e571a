#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <vector>

// Reading the JSON of a store, which is untrusted: each accessor throws
// ZarrError with a sentence naming the file, the key and what was found.
class ZarrJson {
public:
    // The object a metadata file holds; `file` names it in errors.
    static QJsonObject parseObject(const QByteArray& bytes, const QString& file);

    // A JSON number that is an integer in [minimum, maximum].
    static std::int64_t integer(const QJsonValue& value, const QString& file, const QString& key,
                                std::int64_t minimum, std::int64_t maximum);
    // An array of such integers, of `minCount`…`maxCount` entries.
    static std::vector<std::int64_t> integers(const QJsonValue& value, const QString& file,
                                              const QString& key, std::int64_t minimum,
                                              std::int64_t maximum, int minCount, int maxCount);
    // An array of exactly `count` finite numbers.
    static std::vector<double> reals(const QJsonValue& value, const QString& file,
                                     const QString& key, int count);
    static QString string(const QJsonValue& value, const QString& file, const QString& key);

    // The value as it appears in the file, shortened, for error messages.
    static QString shown(const QJsonValue& value);
};
