/*
 * Expands the settings list into a constant table at compile time and answers lookups in it by
 * field, by name and by place in the document file. Static assertions check the table during the
 * build: the places must be complete and distinct, each row must fit its kind and range, and each
 * field must lead back to its own row. A bad row therefore stops compilation, and the lookups at
 * run time can rely on the table.
 */
#include "SettingsSet.h"

#include "Truncation.h"

#include <cstdlib>
#include <string_view>

namespace {

using K = SettingDescriptor::Kind;

constexpr SettingDescriptor slider(const char* name, float def, float min, float max,
                                   float SettingsSet::*field, int order, SettingHandler handler)
{
    return {name, K::Slider, def, min, max, field, nullptr, order, handler, {}};
}

// The range follows from the items: three directions give 0 to 2. An empty span would make size()
// - 1 wrap around, and a single item would give the range 0 to 0; wellFormed rejects both.
constexpr SettingDescriptor popUp(const char* name, float def, std::span<const char* const> items,
                                  std::int32_t SettingsSet::*field, int order,
                                  SettingHandler handler)
{
    return {name, K::PopUp, def, 0, float(items.size() - 1), nullptr, field, order, handler, items};
}

// Filled like a slider, but its kind makes hasControl() false and gives it the default when a
// document lacks the key.
constexpr SettingDescriptor value(const char* name, float def, float min, float max,
                                  float SettingsSet::*field, int order, SettingHandler handler)
{
    return {name, K::Value, def, min, max, field, nullptr, order, handler, {}};
}

constexpr SettingDescriptor onOff(const char* name, float def, std::int32_t SettingsSet::*field,
                                  int order, SettingHandler handler)
{
    return {name, K::Switch, def, 0, 1, nullptr, field, order, handler, {}};
}

// #field turns the field's identifier into the row's name, which ties the document key to the
// member. The trailing comma separates the rows of the table.
#define QUENFAR_SLIDER_ROW(field, def, min, max, order, handler)                                   \
    slider(#field, def, min, max, &SettingsSet::field, order, SettingHandler::handler),
#define QUENFAR_POPUP_ROW(field, def, items, order, handler)                                       \
    popUp(#field, def, items, &SettingsSet::field, order, SettingHandler::handler),
#define QUENFAR_SWITCH_ROW(field, def, order, handler)                                             \
    onOff(#field, def, &SettingsSet::field, order, SettingHandler::handler),
#define QUENFAR_VALUE_ROW(field, def, min, max, order, handler)                                    \
    value(#field, def, min, max, &SettingsSet::field, order, SettingHandler::handler),

constexpr std::array<SettingDescriptor, kSettingCount> kTable = {{QUENFAR_SETTINGS(
    QUENFAR_SLIDER_ROW, QUENFAR_POPUP_ROW, QUENFAR_SWITCH_ROW, QUENFAR_VALUE_ROW)}};

#undef QUENFAR_VALUE_ROW
#undef QUENFAR_SLIDER_ROW
#undef QUENFAR_POPUP_ROW
#undef QUENFAR_SWITCH_ROW

// A slot per place in the file; a place no row claims stays empty, and a row
// that claims a place outside the file or a place already taken fails.
constexpr std::array<const SettingDescriptor*, kSettingCount> documentOrder()
{
    // Slots start as null, which is how a taken place is recognised. If two rows claimed place 19,
    // the second would find it filled and the result would be all null, failing the assertion
    // below. With as many slots as rows, no clash means no gap.
    std::array<const SettingDescriptor*, kSettingCount> rows{};
    for (const SettingDescriptor& d : kTable) {
        if (d.documentOrder < 0 || std::size_t(d.documentOrder) >= rows.size() ||
            rows[std::size_t(d.documentOrder)])
            return {};
        rows[std::size_t(d.documentOrder)] = &d;
    }
    return rows;
}

constexpr std::array<const SettingDescriptor*, kSettingCount> kDocumentOrder = documentOrder();

constexpr bool coversEveryRowOnce(const std::array<const SettingDescriptor*, kSettingCount>& rows)
{
    for (const SettingDescriptor* d : rows)
        if (!d)
            return false;
    return true;
}
static_assert(coversEveryRowOnce(kDocumentOrder),
              "the document order gives every setting a place of its own");

// The row names its field through the member its kind reads, a range that
// holds something, and a default within it; a pop-up has items to show.
constexpr bool wellFormed(const SettingDescriptor& d)
{
    // True for values as well, since both kinds keep a float. Exactly one member pointer may be
    // set, and it has to be the one that read and write use for the kind.
    const bool slider = d.kind == K::Slider || d.kind == K::Value;
    return (slider ? d.sliderField && !d.intField : d.intField && !d.sliderField) &&
           d.minimum < d.maximum && d.minimum <= d.defaultValue && d.defaultValue <= d.maximum &&
           (d.kind == K::PopUp) == !d.items.empty();
}

constexpr bool everyRowWellFormed()
{
    for (const SettingDescriptor& d : kTable)
        if (!wellFormed(d))
            return false;
    return true;
}
static_assert(everyRowWellFormed(), "a settings row contradicts its kind or its range");

// The member argument picks the column to search. The field must not be null, because rows of the
// other type hold null in that column and would match. In a static_assert, reaching abort is not a
// constant expression, so a field without a row stops the build.
template <typename Field, typename Member>
constexpr const SettingDescriptor& rowOf(Field field, Member SettingDescriptor::*member)
{
    for (const SettingDescriptor& d : kTable)
        if (d.*member == field)
            return d;
    // The assertions below give every field its row.
    std::abort();
}

#define QUENFAR_FIELD_REACHES_ITS_ROW(field, ...)                                                  \
    static_assert(                                                                                 \
        std::string_view(rowOf(&SettingsSet::field, &SettingDescriptor::sliderField).name) ==      \
        #field);
#define QUENFAR_INT_FIELD_REACHES_ITS_ROW(field, ...)                                              \
    static_assert(std::string_view(                                                                \
                      rowOf(&SettingsSet::field, &SettingDescriptor::intField).name) == #field);
// Sliders and values are looked up through the float column, pop-ups and switches through the
// integer one, in the list's parameter order.
QUENFAR_SETTINGS(QUENFAR_FIELD_REACHES_ITS_ROW, QUENFAR_INT_FIELD_REACHES_ITS_ROW,
                 QUENFAR_INT_FIELD_REACHES_ITS_ROW, QUENFAR_FIELD_REACHES_ITS_ROW)
#undef QUENFAR_FIELD_REACHES_ITS_ROW
#undef QUENFAR_INT_FIELD_REACHES_ITS_ROW

} // namespace

double SettingDescriptor::read(const SettingsSet& s) const
{
    return isInteger() ? double(s.*intField) : double(s.*sliderField);
}

// Converts but does not clamp, so callers holding outside numbers bring them into range first. For
// an integer field 2.9 becomes 2.
void SettingDescriptor::write(SettingsSet& s, double value) const
{
    if (!isInteger())
        s.*sliderField = static_cast<float>(value);
    else
        s.*intField = truncToInt32(value);
}

const std::array<SettingDescriptor, kSettingCount>& settingsTable()
{
    return kTable;
}

const std::array<const SettingDescriptor*, kSettingCount>& settingsInDocumentOrder()
{
    return kDocumentOrder;
}

const SettingDescriptor& setting(float SettingsSet::*field)
{
    return rowOf(field, &SettingDescriptor::sliderField);
}

const SettingDescriptor& setting(std::int32_t SettingsSet::*field)
{
    return rowOf(field, &SettingDescriptor::intField);
}

// The match is exact, including case. The pointer refers to the constant table, so it stays valid
// and is not to be deleted.
const SettingDescriptor* findSetting(const QString& name)
{
    for (const SettingDescriptor& d : kTable)
        if (name == QLatin1String(d.name))
            return &d;
    return nullptr;
}

// Each field has a row, so none keeps its initial 0 unless that is its default. Float defaults
// pass through double unchanged: 1.8f comes back as 1.8f.
SettingsSet SettingsSet::defaults()
{
    SettingsSet s;
    for (const SettingDescriptor& d : kTable)
        d.write(s, d.defaultValue);
    return s;
}
