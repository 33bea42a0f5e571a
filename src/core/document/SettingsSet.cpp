#include "SettingsSet.h"

#include "Truncation.h"

namespace {

using K = SettingDescriptor::Kind;

constexpr SettingDescriptor slider(const char* name, float def, float min, float max,
                                   float SettingsSet::*field)
{
    return {name, K::Slider, def, min, max, field, nullptr};
}

constexpr SettingDescriptor popUp(const char* name, float def, int items,
                                  std::int32_t SettingsSet::*field)
{
    return {name, K::PopUp, def, 0, float(items - 1), nullptr, field};
}

// Ranges are chosen so that every value stays useful: rotations cover a full
// turn, the 3D offsets keep the box within the frustum at any zoom, the step
// length is in voxels.
const std::array<SettingDescriptor, 19> kTable = {{
    {"stepsize3DButton", K::Switch, 1, 0, 1, nullptr, &SettingsSet::stepsize3DButton},
    slider("sliceSlider", 0.5f, 0, 1, &SettingsSet::sliceSlider),
    slider("steps2DSlider", 200, 1, 1000, &SettingsSet::steps2DSlider),
    slider("offsetX2DSlider", 0, -1, 1, &SettingsSet::offsetX2DSlider),
    slider("offsetY2DSlider", 0, -1, 1, &SettingsSet::offsetY2DSlider),
    slider("zoom2DSlider", 1.8f, 0.25f, 10, &SettingsSet::zoom2DSlider),
    slider("steps3DSlider", 200, 10, 1000, &SettingsSet::steps3DSlider),
    slider("stepsize3DSlider", 1, 0.1f, 5, &SettingsSet::stepsize3DSlider),
    slider("latitudeSlider", 0, -180, 180, &SettingsSet::latitudeSlider),
    slider("longitudeSlider", 0, -180, 180, &SettingsSet::longitudeSlider),
    slider("orientationSlider", 0, -180, 180, &SettingsSet::orientationSlider),
    slider("offsetX3DSlider", 0, -2, 2, &SettingsSet::offsetX3DSlider),
    slider("offsetY3DSlider", 0, -2, 2, &SettingsSet::offsetY3DSlider),
    slider("zoom3DSlider", 45, 5, 120, &SettingsSet::zoom3DSlider),
    popUp("directionPopUp", 1, 3, &SettingsSet::directionPopUp),
    popUp("datasetPopUp", 0, 3, &SettingsSet::datasetPopUp),
    popUp("modusPopUp", 1, 2, &SettingsSet::modusPopUp),
    popUp("method2DPopUp", 0, 4, &SettingsSet::method2DPopUp),
    popUp("method3DPopUp", 1, 5, &SettingsSet::method3DPopUp),
}};

} // namespace

double SettingDescriptor::read(const SettingsSet& s) const
{
    return kind == Kind::Slider ? double(s.*sliderField) : double(s.*intField);
}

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

const SettingDescriptor* findSetting(const QString& name)
{
    for (const SettingDescriptor& d : kTable)
        if (name == QLatin1String(d.name))
            return &d;
    return nullptr;
}

SettingsSet SettingsSet::defaults()
{
    SettingsSet s;
    for (const SettingDescriptor& d : kTable)
        d.write(s, d.defaultValue);
    return s;
}
