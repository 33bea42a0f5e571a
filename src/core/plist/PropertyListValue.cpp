/*
 * Holds the kind of a value in a variant: a factory picks the alternative, type() is derived from
 * its index, and the accessors probe for the alternative they want. A mismatch gives a neutral
 * result instead of an exception, so callers who must tell an empty string or a zero from the
 * wrong kind check type() first. insert() and append() change a container in place, and find()
 * searches a dictionary.
 */
#include "PropertyListValue.h"

PropertyListValue PropertyListValue::dictionary(Dictionary entries)
{
    return PropertyListValue(std::move(entries));
}

PropertyListValue PropertyListValue::array(Array items)
{
    return PropertyListValue(std::move(items));
}

PropertyListValue PropertyListValue::string(const QString& text)
{
    return PropertyListValue(text);
}

PropertyListValue PropertyListValue::real(double value)
{
    return PropertyListValue(value);
}

// Widening to double is exact, and the flag makes the writer use the float form: 0.1f is held as
// 0.10000000149011612 but written as 0.1. The flag takes part in equality, so this differs from
// real() with the same number.
PropertyListValue PropertyListValue::singleReal(float value)
{
    PropertyListValue v(static_cast<double>(value));
    v.singlePrecision_ = true;
    return v;
}

PropertyListValue PropertyListValue::integer(std::int64_t value)
{
    return PropertyListValue(value);
}

PropertyListValue PropertyListValue::boolean(bool value)
{
    return PropertyListValue(value);
}

PropertyListValue PropertyListValue::date(const QDateTime& value)
{
    return PropertyListValue(value);
}

PropertyListValue PropertyListValue::data(const QByteArray& value)
{
    return PropertyListValue(value);
}

const char* PropertyListValue::typeName(Type type)
{
    switch (type) {
    case Type::Dictionary:
        return "dictionary";
    case Type::Array:
        return "array";
    case Type::String:
        return "string";
    case Type::Real:
        return "real";
    case Type::Integer:
        return "integer";
    case Type::Boolean:
        return "boolean";
    case Type::Date:
        return "date";
    case Type::Data:
        return "data";
    }
    return "value";
}

double PropertyListValue::toDouble() const
{
    if (const double* r = std::get_if<double>(&value_))
        return *r;
    // Integers beyond 2^53 may round: 9007199254740993 becomes 9007199254740992.
    if (const std::int64_t* i = std::get_if<std::int64_t>(&value_))
        return double(*i);
    return 0;
}

QString PropertyListValue::asString() const
{
    const QString* s = std::get_if<QString>(&value_);
    return s ? *s : QString();
}

double PropertyListValue::asReal() const
{
    const double* r = std::get_if<double>(&value_);
    return r ? *r : 0;
}

std::int64_t PropertyListValue::asInteger() const
{
    const std::int64_t* i = std::get_if<std::int64_t>(&value_);
    return i ? *i : 0;
}

bool PropertyListValue::asBoolean() const
{
    const bool* b = std::get_if<bool>(&value_);
    return b && *b;
}

QDateTime PropertyListValue::asDate() const
{
    const QDateTime* d = std::get_if<QDateTime>(&value_);
    return d ? *d : QDateTime();
}

QByteArray PropertyListValue::asData() const
{
    const QByteArray* d = std::get_if<QByteArray>(&value_);
    return d ? *d : QByteArray();
}

const PropertyListValue* PropertyListValue::find(const QString& key) const
{
    const Dictionary* dict = asDictionary();
    if (!dict)
        return nullptr;
    // Searched from the back, so with a=1 followed by a=2 the result is 2. The pointer goes into
    // the vector, and a later insert() may invalidate it.
    for (auto it = dict->rbegin(); it != dict->rend(); ++it)
        if (it->first == key)
            return &it->second;
    return nullptr;
}

void PropertyListValue::insert(const QString& key, PropertyListValue value)
{
    // Appends without looking for the key, so duplicates stay.
    if (Dictionary* dict = std::get_if<Dictionary>(&value_))
        dict->emplace_back(key, std::move(value));
}

void PropertyListValue::append(PropertyListValue value)
{
    if (Array* items = std::get_if<Array>(&value_))
        items->push_back(std::move(value));
}
