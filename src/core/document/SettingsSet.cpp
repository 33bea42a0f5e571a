/*
 * Describes each setting by one table row and derives lookup, document order, defaults and typed
 * access from the rows. A row points to one SettingsSet member, a float or an integer, and its
 * kind decides which of the two pointers read and write follow. The table is constant and lives
 * for the whole run, so the references and pointers handed out stay valid. A new setting needs a
 * field, a row with an unused order number and a larger count in the array types.
 */
#include "SettingsSet.h"

#include "RenderMethods.h"
#include "Truncation.h"

#include <algorithm>

namespace {

using K = SettingDescriptor::Kind;
using H = SettingHandler;

// Leaves intField null, as popUp leaves sliderField null; read, write and rowOf depend on each row
// having just the pointer that fits its kind.
constexpr SettingDescriptor slider(const char* name, float def, float min, float max,
                                   float SettingsSet::*field, int order, H handler = H::Redraw)
{
    return {name, K::Slider, def, min, max, field, nullptr, order, handler, {}};
}

// The maximum follows from the titles: three datasets give 2, so adding a title also widens the
// range that restoreSettings clamps to. `items` must not be empty, because size() - 1 is unsigned
// and would wrap.
constexpr SettingDescriptor popUp(const char* name, float def, std::span<const char* const> items,
                                  std::int32_t SettingsSet::*field, int order, H handler)
{
    return {name, K::PopUp, def, 0, float(items.size() - 1), nullptr, field, order, handler, items};
}

// The rows hold spans that do not own these titles, so the arrays need static storage. A title's
// position is the index stored in documents, so reordering titles changes what existing files
// select.
constexpr std::array<const char*, 2> kModes = {"2D", "3D"};
constexpr std::array<const char*, 3> kDatasets = {"Stag beetle", "Christmas tree", "Choose File…"};
constexpr std::array<const char*, 3> kDirections = {"Front (x and z)", "Top (x and y)",
                                                    "Side (y and z)"};

// Ranges are chosen so that every value stays useful: rotations cover a full
// turn, the 3D offsets keep the box within the frustum at any zoom, the step
// length is in voxels. The last column is the order of the document file.
const std::array<SettingDescriptor, 19> kTable = {{
    {"stepsize3DButton",
     K::Switch,
     1,
     0,
     1,
     nullptr,
     &SettingsSet::stepsize3DButton,
     3,
     H::StepSwitch,
     {}},
    slider("sliceSlider", 0.5f, 0, 1, &SettingsSet::sliceSlider, 4),
    slider("steps2DSlider", 200, 1, 1000, &SettingsSet::steps2DSlider, 0),
    slider("offsetX2DSlider", 0, -1, 1, &SettingsSet::offsetX2DSlider, 5),
    slider("offsetY2DSlider", 0, -1, 1, &SettingsSet::offsetY2DSlider, 6),
    slider("zoom2DSlider", 1.8f, 0.25f, 10, &SettingsSet::zoom2DSlider, 7),
    slider("steps3DSlider", 200, 10, 1000, &SettingsSet::steps3DSlider, 1, H::Steps3D),
    slider("stepsize3DSlider", 1, 0.1f, 5, &SettingsSet::stepsize3DSlider, 2, H::Steps3D),
    slider("latitudeSlider", 0, -180, 180, &SettingsSet::latitudeSlider, 8),
    slider("longitudeSlider", 0, -180, 180, &SettingsSet::longitudeSlider, 9),
    slider("orientationSlider", 0, -180, 180, &SettingsSet::orientationSlider, 10),
    slider("offsetX3DSlider", 0, -2, 2, &SettingsSet::offsetX3DSlider, 11),
    slider("offsetY3DSlider", 0, -2, 2, &SettingsSet::offsetY3DSlider, 12),
    slider("zoom3DSlider", 45, 5, 120, &SettingsSet::zoom3DSlider, 13),
    popUp("directionPopUp", 1, kDirections, &SettingsSet::directionPopUp, 14, H::Redraw),
    popUp("datasetPopUp", 0, kDatasets, &SettingsSet::datasetPopUp, 15, H::Dataset),
    popUp("modusPopUp", RenderMethods::Mode3D, kModes, &SettingsSet::modusPopUp, 16, H::Mode),
    popUp("method2DPopUp", RenderMethods::Slice2D, RenderMethods::kTitles2D,
          &SettingsSet::method2DPopUp, 17, H::Method2D),
    popUp("method3DPopUp", RenderMethods::ShadedCompositing3D, RenderMethods::kTitles3D,
          &SettingsSet::method3DPopUp, 18, H::Redraw),
}};

// Finds a row by comparing member pointers in the column named by `member`. Rows of the other kind
// hold nullptr there and cannot match a real field; a null `field` would match the first of them.
template <typename Field, typename Member>
const SettingDescriptor& rowOf(Field field, Member SettingDescriptor::*member)
{
    const auto it = std::find_if(kTable.begin(), kTable.end(),
                                 [&](const SettingDescriptor& d) { return d.*member == field; });
    // Every field of SettingsSet has its row.
    Q_ASSERT(it != kTable.end());
    return *it;
}

} // namespace

double SettingDescriptor::read(const SettingsSet& s) const
{
    // Pop-ups and the switch share the integer branch.
    return kind == Kind::Slider ? double(s.*sliderField) : double(s.*intField);
}

// Applies no range, so a caller that needs one clamps first. Integers drop their fraction toward
// zero: 2.9 gives 2 and -0.5 gives 0.
void SettingDescriptor::write(SettingsSet& s, double value) const
{
    if (kind == Kind::Slider)
        s.*sliderField = static_cast<float>(value);
    else
        s.*intField = truncToInt32(value);
}

const std::array<SettingDescriptor, 19>& settingsTable()
{
    return kTable;
}

const std::array<const SettingDescriptor*, 19>& settingsInDocumentOrder()
{
    // Built once, on the first call; C++ makes the initialization of a local static thread-safe.
    static const std::array<const SettingDescriptor*, 19> ordered = [] {
        std::array<const SettingDescriptor*, 19> rows{};
        // documentOrder serves as an array index, so the numbers must be 0 to 18 without repeats:
        // a duplicate would leave another slot null, and callers dereference every slot. The loop
        // variable must stay a reference, since its address is kept.
        for (const SettingDescriptor& d : kTable)
            rows[std::size_t(d.documentOrder)] = &d;
        return rows;
    }();
    return ordered;
}

const SettingDescriptor& setting(float SettingsSet::*field)
{
    return rowOf(field, &SettingDescriptor::sliderField);
}

const SettingDescriptor& setting(std::int32_t SettingsSet::*field)
{
    return rowOf(field, &SettingDescriptor::intField);
}

const SettingDescriptor* findSetting(const QString& name)
{
    // The comparison is exact, including case.
    for (const SettingDescriptor& d : kTable)
        if (name == QLatin1String(d.name))
            return &d;
    return nullptr;
}

SettingsSet SettingsSet::defaults()
{
    SettingsSet s;
    // Defaults are floats in the table, so they pass through write to reach integer fields:
    // modusPopUp's 1.0 is stored as 1.
    for (const SettingDescriptor& d : kTable)
        d.write(s, d.defaultValue);
    return s;
}
