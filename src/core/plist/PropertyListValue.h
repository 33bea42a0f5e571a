#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

// One value of a property list: a dictionary, an array, a string, a real, an
// integer, a boolean, a date or a data block. A plain value type: copies are
// independent. Dictionaries keep their entries in insertion order (the order
// carries no meaning, but written files stay in a stable order).
class PropertyListValue {
public:
    enum class Type { Dictionary, Array, String, Real, Integer, Boolean, Date, Data };
    using Array = std::vector<PropertyListValue>;
    using Dictionary = std::vector<std::pair<QString, PropertyListValue>>;

    PropertyListValue() : value_(Dictionary{}) {}

    static PropertyListValue dictionary(Dictionary entries = {});
    static PropertyListValue array(Array items = {});
    static PropertyListValue string(const QString& text);
    static PropertyListValue real(double value);
    // A real that carries a single-precision value: written in the shortest
    // form that reads back as the same float.
    static PropertyListValue singleReal(float value);
    static PropertyListValue integer(std::int64_t value);
    static PropertyListValue boolean(bool value);
    static PropertyListValue date(const QDateTime& value);
    static PropertyListValue data(const QByteArray& value);

    Type type() const { return static_cast<Type>(value_.index()); }
    static const char* typeName(Type type);
    const char* typeName() const { return typeName(type()); }

    bool isNumber() const { return type() == Type::Real || type() == Type::Integer; }
    bool isSinglePrecision() const { return singlePrecision_; }

    // Numbers as a double (integers converted); 0 for every other kind.
    double toDouble() const;

    // The content of each kind, or nullptr / a neutral value for another kind.
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&value_); }
    const Array* asArray() const { return std::get_if<Array>(&value_); }
    QString asString() const;
    double asReal() const;
    std::int64_t asInteger() const;
    bool asBoolean() const;
    QDateTime asDate() const;
    QByteArray asData() const;

    // Dictionaries: the value under `key` (the last one when a file repeats
    // a key), or nullptr.
    const PropertyListValue* find(const QString& key) const;

    // Building: append to a dictionary or an array (ignored for other kinds).
    void insert(const QString& key, PropertyListValue value);
    void append(PropertyListValue value);

    bool operator==(const PropertyListValue&) const = default;

private:
    template <typename T> explicit PropertyListValue(T value) : value_(std::move(value)) {}

    // Alternatives in the order of Type.
    std::variant<Dictionary, Array, QString, double, std::int64_t, bool, QDateTime, QByteArray>
        value_;
    bool singlePrecision_ = false;
};
