#pragma once

#include "SettingsSet.h"

#include <QObject>
#include <functional>

class FloatSlider;
class QWidget;
class WindowPlacer;
namespace Ui {
class VoxelDocument;
}

// Keeps a document's settings panel and its settings record equal: the
// controls take their ranges, items and defaults from the settings table,
// a control's change is written into the record before its handler runs,
// and a record set from elsewhere (an opened file, an undo) is shown in the
// controls without firing them. The handlers lay the panel out for the
// mode and methods in use; what concerns the document (its edited mark, a
// load of another volume, an undo step) goes through the callbacks. The
// interface, the record and the placer are not owned and outlive it.
class SettingsPanelBinding : public QObject {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void()> edited;
        // The dataset pop-up changed: load the volume it names.
        std::function<void(QObject* sender)> datasetChanged;
        // A change to record as an undo step of this title.
        std::function<void(const QString& title)> changed;
    };

    SettingsPanelBinding(Ui::VoxelDocument& ui, QWidget& window, SettingsSet& record,
                         WindowPlacer& placer, Callbacks callbacks);

    // The control of a setting: each is named after its setting. By name
    // for names from outside (the tests); code reaches a setting by its
    // field.
    QWidget* control(const QString& settingName) const;
    QWidget* control(const SettingDescriptor& setting) const;
    FloatSlider* slider(float SettingsSet::*field) const;
    // The title an undo step of the setting takes: its control's label as
    // the panel shows it, without the parenthesis ("Latitude").
    QString settingTitle(const SettingDescriptor& setting) const;

    // Sets a control from the record without firing its handler, then reads
    // it back, so that a value the control cannot hold (outside its range)
    // leaves the record equal to the control.
    void showInControl(const SettingDescriptor& setting);
    void showRecordInControls();
    // The record shown, then the handlers of the settings that differ from
    // `before` run, as after the user's change; all but the dataset's, whose
    // volume stays on screen.
    void showRecordChangedFrom(const SettingsSet& before);
    // One width for both modes' groups, the height of the 3D one.
    void layOutPanelFor3D();

    // The panel's handlers; `sender` is the control that triggered them, or
    // nullptr when the document calls them itself (no animation, no edit).
    void presetAction(QObject* sender);
    void modusSettingsChanged(QObject* sender);
    void method2DSettingsChanged(QObject* sender);
    void stepsizeSettingsChanged(QObject* sender);
    void stepsize3DSettingsChanged(QObject* sender);

private:
    void configureControls();
    void connectControls();
    void connectControl(const SettingDescriptor& setting);
    void runHandler(SettingHandler handler, QObject* sender);
    void setRotation(float longitude, float latitude, float orientation);
    void stepsFieldEdited();

    Ui::VoxelDocument& ui_;
    QWidget& window_;
    SettingsSet& record_;
    WindowPlacer& placer_;
    Callbacks callbacks_;
};
