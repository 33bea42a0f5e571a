#pragma once

#include "RenderMethods.h"

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The titles of the pop-ups' items that no other part names.
namespace SettingItems {
inline constexpr std::array<const char*, 2> kModes = {"2D", "3D"};
inline constexpr std::array<const char*, 3> kDatasets = {"Stag beetle", "Christmas tree",
                                                         "Choose File…"};
inline constexpr std::array<const char*, 3> kDirections = {"Front (x and z)", "Top (x and y)",
                                                           "Side (y and z)"};
} // namespace SettingItems

// Every display setting of a document, declared here once: the fields of
// SettingsSet, the rows of the settings table and the order of the document
// file all come from this list, so a new setting is one line. Rows are in the
// order in which the document declares its controls:
//   SLIDER(field, default, minimum, maximum, documentOrder, handler)
//   POPUP(field, default, items, documentOrder, handler)  range 0 to the last item
//   SWITCH(field, default, documentOrder, handler)        range 0 to 1
//   VALUE(field, default, minimum, maximum, documentOrder, handler)
//                                  a real with no panel control: the view or
//                                  a menu sets it
// The field's name is also its control's name and its document key.
// documentOrder is where the document file writes the setting: together with
// the keys it is the file format, so it is never renumbered. Ranges are chosen
// so that every value stays useful: rotations cover a full turn, the 3D
// offsets keep the box within the frustum at any zoom, the step length is in
// voxels; the 2D window is in 12-bit units (DisplayWindow).
// clang-format off
#define QUENFAR_SETTINGS(SLIDER, POPUP, SWITCH, VALUE) \
    SWITCH(stepsize3DButton, 1, 3, StepSwitch) \
    SLIDER(sliceSlider, 0.5f, 0, 1, 4, Redraw) \
    SLIDER(steps2DSlider, 200, 1, 1000, 0, Redraw) \
    SLIDER(offsetX2DSlider, 0, -1, 1, 5, Redraw) \
    SLIDER(offsetY2DSlider, 0, -1, 1, 6, Redraw) \
    SLIDER(zoom2DSlider, 1.8f, 0.25f, 10, 7, Redraw) \
    SLIDER(steps3DSlider, 200, 10, 1000, 1, Steps3D) \
    SLIDER(stepsize3DSlider, 1, 0.1f, 5, 2, Steps3D) \
    SLIDER(latitudeSlider, 0, -180, 180, 8, Redraw) \
    SLIDER(longitudeSlider, 0, -180, 180, 9, Redraw) \
    SLIDER(orientationSlider, 0, -180, 180, 10, Redraw) \
    SLIDER(offsetX3DSlider, 0, -2, 2, 11, Redraw) \
    SLIDER(offsetY3DSlider, 0, -2, 2, 12, Redraw) \
    SLIDER(zoom3DSlider, 45, 5, 120, 13, Redraw) \
    POPUP(directionPopUp, 1, SettingItems::kDirections, 14, Redraw) \
    POPUP(datasetPopUp, 0, SettingItems::kDatasets, 15, Dataset) \
    POPUP(modusPopUp, RenderMethods::Mode3D, SettingItems::kModes, 16, Mode) \
    POPUP(method2DPopUp, RenderMethods::Slice2D, RenderMethods::kTitles2D, 17, Method2D) \
    POPUP(method3DPopUp, RenderMethods::ShadedCompositing3D, RenderMethods::kTitles3D, 18, Redraw) \
    VALUE(window2DLow, 0, 0, 4095, 19, Redraw) \
    VALUE(window2DHigh, 4095, 0, 4095, 20, Redraw)
// clang-format on

#define QUENFAR_SETTING_FLOAT(field, ...) float field = 0;
#define QUENFAR_SETTING_INT(field, ...) std::int32_t field = 0;
#define QUENFAR_SETTING_SIZE(field, ...) +sizeof(SettingsSet::field)
#define QUENFAR_SETTING_ONE(...) +1

// The display settings of a document, one field per panel control and named
// after it. Sliders and the values without a control hold single-precision
// values; pop-up menus the index of the selected item; the switch its state
// (1 on, 0 off). Consumers read the
// record at the moment they run and never keep a copy.
struct SettingsSet {
    QUENFAR_SETTINGS(QUENFAR_SETTING_FLOAT, QUENFAR_SETTING_INT, QUENFAR_SETTING_INT,
                     QUENFAR_SETTING_FLOAT)

    // The values a new document window starts from.
    static SettingsSet defaults();

    bool operator==(const SettingsSet&) const = default;
};

inline constexpr std::size_t kSettingCount = 0 QUENFAR_SETTINGS(
    QUENFAR_SETTING_ONE, QUENFAR_SETTING_ONE, QUENFAR_SETTING_ONE, QUENFAR_SETTING_ONE);

// Every field is one of the list's, and there is no padding between them:
// DocumentState compares the record byte by byte.
static_assert(sizeof(SettingsSet) == 0 QUENFAR_SETTINGS(QUENFAR_SETTING_SIZE, QUENFAR_SETTING_SIZE,
                                                        QUENFAR_SETTING_SIZE, QUENFAR_SETTING_SIZE),
              "a field of SettingsSet that QUENFAR_SETTINGS does not declare");

#undef QUENFAR_SETTING_FLOAT
#undef QUENFAR_SETTING_INT
#undef QUENFAR_SETTING_SIZE
#undef QUENFAR_SETTING_ONE

// What a change of a setting's control sets going in its document: most
// settings only need the next redraw.
enum class SettingHandler {
    Redraw,     // settingsChanged
    Mode,       // modusSettingsChanged: the panel's layout, the colour table
    Method2D,   // method2DSettingsChanged: the slice or the steps slider
    StepSwitch, // stepsizeSettingsChanged: the steps or the step-length slider
    Steps3D,    // stepsize3DSettingsChanged: the steps field
    Dataset,    // dataSettingsChanged: loads the volume
};

// One row of the settings table: everything the document file, the panel,
// the command line and the tests need to know about a setting, made from
// QUENFAR_SETTINGS. The panel takes each control's range, default and items
// from it; the interface file only lays the controls out.
struct SettingDescriptor {
    enum class Kind { Slider, PopUp, Switch, Value };

    const char* name; // the setting's and its control's name, also its document key
    Kind kind;
    float defaultValue;
    float minimum; // sliders and values: the range; pop-ups: 0 and the last index
    float maximum;
    float SettingsSet::*sliderField = nullptr;     // Kind::Slider and Kind::Value
    std::int32_t SettingsSet::*intField = nullptr; // Kind::PopUp and Kind::Switch
    int documentOrder = 0;                         // where the document file writes and restores it
    SettingHandler handler = SettingHandler::Redraw;
    std::span<const char* const> items = {}; // pop-ups: the titles of the items

    QString key() const { return QString::fromLatin1(name); }
    bool isInteger() const { return kind == Kind::PopUp || kind == Kind::Switch; }
    // Whether the panel has a control for it: every kind but Kind::Value.
    bool hasControl() const { return kind != Kind::Value; }

    // The value as a double, whatever its kind.
    double read(const SettingsSet& s) const;
    // Stores `value` converted as the kind needs: a float for sliders and
    // values, the integer part for pop-ups and the switch.
    void write(SettingsSet& s, double value) const;
};

// The settings in the order in which the document declares its controls.
const std::array<SettingDescriptor, kSettingCount>& settingsTable();

// The same rows in the order of the document file.
const std::array<const SettingDescriptor*, kSettingCount>& settingsInDocumentOrder();

// The row of a setting by name (a name from outside: a document, the
// command line), or nullptr.
const SettingDescriptor* findSetting(const QString& name);

// The row of a setting by its field: how code reaches a setting, typed, so
// that a misspelt setting does not compile.
const SettingDescriptor& setting(float SettingsSet::*field);
const SettingDescriptor& setting(std::int32_t SettingsSet::*field);
