/*
 * Turns a settings record and two point lists into a property-list dictionary and back, with a
 * check in between. encode writes the settings in document order, then the two point arrays. On
 * the way in, findProblem has to run first, because the restore methods report no errors of their
 * own. Its helpers stop at the first fault and return a message naming the place; an empty
 * optional means no fault was found.
 */
#include "DocumentFormat.h"

#include "SettingsSet.h"

#include <algorithm>
#include <cmath>

namespace {

using Type = PropertyListValue::Type;

// The colour keys the check looks at. encodePoints and restorePoints spell the same names out, so
// they have to change together.
const char* const kColourKeys[] = {"r", "g", "b"};

// Keeps the coordinate's own number kind, so that integer 1 and real 1.0 stay distinct in the
// file; DocumentState counts them as different.
PropertyListValue encodeCoordinate(const PointCoordinate& c)
{
    return c.isReal() ? PropertyListValue::real(c.realValue())
                      : PropertyListValue::integer(c.integerValue());
}

// The kind in the file decides the kind of the coordinate. Null, meaning a missing key, gives
// integer 0.
PointCoordinate decodeCoordinate(const PropertyListValue* value)
{
    if (value && value->type() == Type::Real)
        return PointCoordinate::fromReal(value->asReal());
    return PointCoordinate::fromInteger(value ? value->asInteger() : 0);
}

// A missing key gives 0, so a point that stores just "r" as 1 comes out pure red.
float component(const PropertyListValue& point, const char* key)
{
    const PropertyListValue* value = point.find(QLatin1String(key));
    return value ? static_cast<float>(value->toDouble()) : 0.0f;
}

// The article for the found kind follows its first letter, so the type name must not be empty; the
// expected text brings its own article. One arg call fills the four places, so a percent sign
// inside a text is not taken for a placeholder.
QString kindProblem(const QString& where, const PropertyListValue& value, const char* expected)
{
    const QLatin1String kind(value.typeName());
    const bool vowel = QByteArrayView("aeiou").contains(kind.front().toLatin1());
    return QStringLiteral("%1 is %2 %3, not %4")
        .arg(where, vowel ? QLatin1String("an") : QLatin1String("a"), kind,
             QLatin1String(expected));
}

// Checks the coordinates before the colours. Both coordinates are required, while a missing colour
// passes because component reads it as 0.
std::optional<QString> pointProblem(const PropertyListValue& point, const QString& where)
{
    if (point.type() != Type::Dictionary)
        return kindProblem(where, point, "a dictionary");
    for (const char* key : {"x", "y"}) {
        const PropertyListValue* value = point.find(QLatin1String(key));
        if (!value)
            return QStringLiteral("%1 has no \"%2\"").arg(where, QLatin1String(key));
        if (!value->isNumber())
            return kindProblem(QStringLiteral("\"%1\" of %2").arg(QLatin1String(key), where),
                               *value, "a number");
    }
    for (const char* key : kColourKeys) {
        const PropertyListValue* value = point.find(QLatin1String(key));
        if (value && !value->isNumber())
            return kindProblem(QStringLiteral("\"%1\" of %2").arg(QLatin1String(key), where),
                               *value, "a number");
    }
    return std::nullopt;
}

// A missing entry is no fault, since the model then keeps that editor's points. Indexes in the
// message count from 0: the second stored point is point 1.
std::optional<QString> pointsProblem(const PropertyListValue& root, const QString& key)
{
    const PropertyListValue* entry = root.find(key);
    if (!entry)
        return std::nullopt;
    const PropertyListValue::Array* points = entry->asArray();
    if (!points)
        return kindProblem(QStringLiteral("\"%1\"").arg(key), *entry, "an array");
    for (std::size_t i = 0; i < points->size(); ++i) {
        const QString where = QStringLiteral("point %1 of \"%2\"").arg(i).arg(key);
        if (std::optional<QString> problem = pointProblem((*points)[i], where))
            return problem;
    }
    return std::nullopt;
}

} // namespace

// Colours are written in single precision, coordinates in their own kind. Alpha is left out, and
// restorePoints fills in 1.
PropertyListValue DocumentFormat::encodePoints(const TransferFunction::PointList& points)
{
    PropertyListValue::Array items;
    items.reserve(points.size());
    for (const TransferFunctionPoint& p : points) {
        PropertyListValue dict = PropertyListValue::dictionary();
        dict.insert(QStringLiteral("x"), encodeCoordinate(p.x));
        dict.insert(QStringLiteral("y"), encodeCoordinate(p.y));
        dict.insert(QStringLiteral("r"), PropertyListValue::singleReal(p.color.r));
        dict.insert(QStringLiteral("g"), PropertyListValue::singleReal(p.color.g));
        dict.insert(QStringLiteral("b"), PropertyListValue::singleReal(p.color.b));
        items.push_back(std::move(dict));
    }
    return PropertyListValue::array(std::move(items));
}

PropertyListValue DocumentFormat::encode(const SettingsSet& settings,
                                         const TransferFunction::PointList& points2D,
                                         const TransferFunction::PointList& points3D)
{
    PropertyListValue root = PropertyListValue::dictionary();
    for (const SettingDescriptor* setting : settingsInDocumentOrder()) {
        const SettingDescriptor& d = *setting;
        // The switch is written as a real, like the sliders.
        root.insert(d.key(),
                    d.kind == SettingDescriptor::Kind::PopUp
                        ? PropertyListValue::integer(settings.*d.intField)
                        : PropertyListValue::singleReal(static_cast<float>(d.read(settings))));
    }
    // An empty list still writes its key with an empty array, so a later restore hands the editor
    // an empty list instead of leaving its points alone.
    root.insert(key2D(), encodePoints(points2D));
    root.insert(key3D(), encodePoints(points3D));
    return root;
}

std::optional<QString> DocumentFormat::findProblem(const PropertyListValue& root)
{
    // The root's kind comes first because the lookups below need a dictionary. Ranges are not
    // checked: a number outside them passes.
    if (root.type() != Type::Dictionary)
        return kindProblem(QStringLiteral("the root"), root, "a dictionary");
    for (const SettingDescriptor* setting : settingsInDocumentOrder()) {
        const PropertyListValue* value = root.find(setting->key());
        if (value && !value->isNumber())
            return kindProblem(QStringLiteral("\"%1\"").arg(setting->key()), *value, "a number");
    }
    for (const QString& key : {key2D(), key3D()}) {
        if (std::optional<QString> problem = pointsProblem(root, key))
            return problem;
    }
    return std::nullopt;
}

// Overwrites each setting in the record. Sliders and the switch take the stored number unclamped,
// or 0 when the key is missing. A dataset index of 7 becomes 2, the last of three items, and -1
// becomes 0. For window2DHigh, a stored 5000 becomes 4095, and so does a missing key.
void DocumentFormat::restoreSettings(const PropertyListValue& root, SettingsSet& settings)
{
    for (const SettingDescriptor* row : settingsInDocumentOrder()) {
        const SettingDescriptor& setting = *row;
        const PropertyListValue* value = root.find(setting.key());
        double stored = value ? value->toDouble() : 0.0;
        // A pop-up index that no item has would name nothing (a negative
        // dataset index would even be taken for a broken installation):
        // brought into the items, as a slider brings its value into range.
        if (setting.kind == SettingDescriptor::Kind::PopUp)
            stored = std::clamp(stored, double(setting.minimum), double(setting.maximum));
        // A value without a control has no slider to bring it into range,
        // and came after the first documents: one without it, or with a
        // value that is not a number, has the default (the full 2D window).
        if (setting.kind == SettingDescriptor::Kind::Value)
            stored = value && std::isfinite(stored)
                         ? std::clamp(stored, double(setting.minimum), double(setting.maximum))
                         : double(setting.defaultValue);
        setting.write(settings, stored);
    }
}

// A value that is not an array gives an empty list, not null. Points keep the order of the array.
std::shared_ptr<TransferFunction::PointList>
DocumentFormat::restorePoints(const PropertyListValue& array)
{
    auto list = std::make_shared<TransferFunction::PointList>();
    const PropertyListValue::Array* stored = array.asArray();
    if (!stored)
        return list;
    list->reserve(stored->size());
    for (const PropertyListValue& point : *stored) {
        const Rgba colour{component(point, "r"), component(point, "g"), component(point, "b"),
                          1.0f};
        list->push_back({decodeCoordinate(point.find(QStringLiteral("x"))),
                         decodeCoordinate(point.find(QStringLiteral("y"))), colour});
    }
    return list;
}
