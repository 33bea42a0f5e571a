#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <span>

// The nineteen display settings of a document, one field per panel control
// and named after it. Sliders hold single-precision values; pop-up menus the
// index of the selected item; the switch its state (1 on, 0 off). Consumers
// read the record at the moment they run and never keep a copy.
struct SettingsSet {
    std::int32_t stepsize3DButton = 0;
    float sliceSlider = 0;
    float steps2DSlider = 0;
    float offsetX2DSlider = 0;
    float offsetY2DSlider = 0;
    float zoom2DSlider = 0;
    float steps3DSlider = 0;
    float stepsize3DSlider = 0;
    float latitudeSlider = 0;
    float longitudeSlider = 0;
    float orientationSlider = 0;
    float offsetX3DSlider = 0;
    float offsetY3DSlider = 0;
    float zoom3DSlider = 0;
    std::int32_t directionPopUp = 0;
    std::int32_t datasetPopUp = 0;
    std::int32_t modusPopUp = 0;
    std::int32_t method2DPopUp = 0;
    std::int32_t method3DPopUp = 0;

    // The values a new document window starts from.
    static SettingsSet defaults();

    bool operator==(const SettingsSet&) const = default;
};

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
// the command line and the tests need to know about a setting, declared
// here once. The panel takes each control's range, default and items from
// it; the interface file only lays the controls out.
struct SettingDescriptor {
    enum class Kind { Slider, PopUp, Switch };

    const char* name; // the setting's and its control's name, also its document key
    Kind kind;
    float defaultValue;
    float minimum; // sliders: the range; pop-ups: 0 and the last index
    float maximum;
    float SettingsSet::*sliderField = nullptr;     // Kind::Slider
    std::int32_t SettingsSet::*intField = nullptr; // Kind::PopUp and Kind::Switch
    int documentOrder = 0;                         // where the document file writes and restores it
    SettingHandler handler = SettingHandler::Redraw;
    std::span<const char* const> items = {}; // pop-ups: the titles of the items

    QString key() const { return QString::fromLatin1(name); }
    bool isInteger() const { return kind != Kind::Slider; }

    // The value as a double, whatever its kind.
    double read(const SettingsSet& s) const;
    // Stores `value` converted as the kind needs: a float for sliders, the
    // integer part for pop-ups and the switch.
    void write(SettingsSet& s, double value) const;
};

// The nineteen settings in the order in which the document declares its
// controls.
const std::array<SettingDescriptor, 19>& settingsTable();

// The same rows in the order of the document file.
const std::array<const SettingDescriptor*, 19>& settingsInDocumentOrder();

// The row of a setting by name (a name from outside: a document, the
// command line), or nullptr.
const SettingDescriptor* findSetting(const QString& name);

// The row of a setting by its field: how code reaches a setting, typed, so
// that a misspelt setting does not compile.
const SettingDescriptor& setting(float SettingsSet::*field);
const SettingDescriptor& setting(std::int32_t SettingsSet::*field);
