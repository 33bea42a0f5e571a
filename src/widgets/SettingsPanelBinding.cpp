#include "SettingsPanelBinding.h"

#include "CocoaOpenGLView.h"
#include "FloatSlider.h"
#include "PanelAnimator.h"
#include "RenderMethods.h"
#include "WindowPlacer.h"
#include "ui_VoxelDocument.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

SettingsPanelBinding::SettingsPanelBinding(Ui::VoxelDocument& ui, QWidget& window,
                                           SettingsSet& record, WindowPlacer& placer,
                                           Callbacks callbacks)
    : ui_(ui), window_(window), record_(record), placer_(placer), callbacks_(std::move(callbacks))
{
    configureControls();
    connectControls();
    connect(ui_.stepsize3DTextField, &QLineEdit::editingFinished, this,
            [this] { stepsFieldEdited(); });
}

QWidget* SettingsPanelBinding::control(const QString& settingName) const
{
    return window_.findChild<QWidget*>(settingName);
}

QWidget* SettingsPanelBinding::control(const SettingDescriptor& setting) const
{
    // Each control is named after its setting.
    return control(setting.key());
}

FloatSlider* SettingsPanelBinding::slider(float SettingsSet::*field) const
{
    return qobject_cast<FloatSlider*>(control(setting(field)));
}

QString SettingsPanelBinding::settingTitle(const SettingDescriptor& setting) const
{
    QWidget* widget = control(setting);
    QString text;
    if (auto* button = qobject_cast<QCheckBox*>(widget)) {
        text = button->text();
    } else if (qobject_cast<FloatSlider*>(widget)) {
        text = widget->toolTip(); // the slider's label, repeated
    } else {
        // A pop-up's caption is named after it: modusPopUp, modusCaption.
        QString base = setting.key();
        base.chop(int(qstrlen("PopUp")));
        if (auto* caption = window_.findChild<QLabel*>(base + QStringLiteral("Caption")))
            text = caption->text();
    }
    text = text.section(QStringLiteral(" ("), 0, 0).remove(QLatin1Char('&')).trimmed();
    return text.isEmpty() ? setting.key() : text;
}

void SettingsPanelBinding::configureControls()
{
    // The interface file lays the controls out; what they hold comes from
    // the settings table.
    for (const SettingDescriptor& row : settingsTable()) {
        if (!row.hasControl())
            continue; // set in the view or a menu (DisplayWindowControl)
        QWidget* widget = control(row);
        const QSignalBlocker blocker(widget);
        if (auto* s = qobject_cast<FloatSlider*>(widget)) {
            s->setMinimumValue(row.minimum);
            s->setMaximumValue(row.maximum);
            s->setFloatValue(row.defaultValue);
        } else if (auto* popUp = qobject_cast<QComboBox*>(widget)) {
            popUp->clear();
            for (const char* title : row.items)
                popUp->addItem(QString::fromUtf8(title));
            popUp->setCurrentIndex(int(row.defaultValue));
        } else if (auto* button = qobject_cast<QCheckBox*>(widget)) {
            button->setChecked(row.defaultValue != 0);
        } else {
            qFatal("the interface has no control for the setting %s", row.name);
        }
    }
}

void SettingsPanelBinding::connectControls()
{
    for (const SettingDescriptor& setting : settingsTable())
        connectControl(setting);
    for (QPushButton* preset : {ui_.presetTButton, ui_.presetSButton, ui_.presetFButton})
        connect(preset, &QPushButton::clicked, this, [this, preset] { presetAction(preset); });
}

void SettingsPanelBinding::connectControl(const SettingDescriptor& setting)
{
    QWidget* widget = control(setting);
    // The record first, then the handler: handlers and the next redraw read
    // the record, never the control.
    if (auto* s = qobject_cast<FloatSlider*>(widget)) {
        connect(s, &FloatSlider::floatValueChanged, this, [this, &setting, s](float v) {
            setting.write(record_, v);
            runHandler(setting.handler, s);
            callbacks_.changed(settingTitle(setting));
        });
    } else if (auto* popUp = qobject_cast<QComboBox*>(widget)) {
        connect(popUp, &QComboBox::currentIndexChanged, this, [this, &setting, popUp](int i) {
            setting.write(record_, i);
            runHandler(setting.handler, popUp);
            callbacks_.changed(settingTitle(setting));
        });
    } else if (auto* button = qobject_cast<QCheckBox*>(widget)) {
        connect(button, &QCheckBox::toggled, this, [this, &setting, button](bool on) {
            setting.write(record_, on ? 1 : 0);
            runHandler(setting.handler, button);
            callbacks_.changed(settingTitle(setting));
        });
    }
}

void SettingsPanelBinding::runHandler(SettingHandler handler, QObject* sender)
{
    // The change shows as soon as the view can draw it, not only at the
    // next tick: a drag follows the pointer.
    ui_.oglview->update();
    switch (handler) {
    case SettingHandler::Redraw:
        return callbacks_.edited();
    case SettingHandler::Mode:
        return modusSettingsChanged(sender);
    case SettingHandler::Method2D:
        return method2DSettingsChanged(sender);
    case SettingHandler::StepSwitch:
        return stepsizeSettingsChanged(sender);
    case SettingHandler::Steps3D:
        return stepsize3DSettingsChanged(sender);
    case SettingHandler::Dataset:
        return callbacks_.datasetChanged(sender);
    }
}

void SettingsPanelBinding::showInControl(const SettingDescriptor& setting)
{
    QWidget* widget = control(setting);
    const QSignalBlocker blocker(widget);
    if (auto* slider = qobject_cast<FloatSlider*>(widget)) {
        slider->setFloatValue(record_.*setting.sliderField);
        record_.*setting.sliderField = slider->floatValue();
    } else if (auto* popUp = qobject_cast<QComboBox*>(widget)) {
        // An index the pop-up does not have stays in the record (the passes
        // treat it as they do any index); the pop-up then shows no item.
        popUp->setCurrentIndex(
            record_.*setting.intField < popUp->count() ? record_.*setting.intField : -1);
    } else if (auto* button = qobject_cast<QCheckBox*>(widget)) {
        button->setChecked(record_.*setting.intField != 0);
        record_.*setting.intField = button->isChecked() ? 1 : 0;
    }
}

void SettingsPanelBinding::showRecordInControls()
{
    for (const SettingDescriptor& setting : settingsTable())
        showInControl(setting);
}

void SettingsPanelBinding::showRecordChangedFrom(const SettingsSet& before)
{
    showRecordInControls();
    for (const SettingDescriptor& row : settingsTable()) {
        const bool changed = row.isInteger()
                                 ? before.*row.intField != record_.*row.intField
                                 : std::bit_cast<std::uint32_t>(before.*row.sliderField) !=
                                       std::bit_cast<std::uint32_t>(record_.*row.sliderField);
        // Every step shares the volume on screen (a load clears the history).
        if (changed && row.handler != SettingHandler::Dataset)
            runHandler(row.handler, control(row));
    }
}

void SettingsPanelBinding::layOutPanelFor3D()
{
    // The interface's panel is laid out for 3D mode: its height holds the 3D
    // group, and one width serves both groups, so that a change of mode only
    // changes the height. The groups' fixed heights differ by the panel's
    // 47-unit difference.
    QWidget* panel = ui_.settingsPanel;
    ui_.view3d->hide();
    ui_.view2d->show();
    const int width2D = panel->sizeHint().width();
    ui_.view2d->hide();
    ui_.view3d->show();
    const QSize hint3D = panel->sizeHint();
    panel->setFixedWidth(std::max(width2D, hint3D.width()));
    panel->resize(panel->width(), hint3D.height());
}

void SettingsPanelBinding::setRotation(float longitude, float latitude, float orientation)
{
    SettingsSet& s = record_;
    s.longitudeSlider = longitude;
    s.latitudeSlider = latitude;
    s.orientationSlider = orientation;
    for (float SettingsSet::*field : {&SettingsSet::longitudeSlider, &SettingsSet::latitudeSlider,
                                      &SettingsSet::orientationSlider})
        showInControl(setting(field));
}

void SettingsPanelBinding::presetAction(QObject* sender)
{
    const auto* button = qobject_cast<QAbstractButton*>(sender);
    const QString title = button ? button->text() : QString();
    if (title == QLatin1String("T"))
        setRotation(0, 0, 0);
    else if (title == QLatin1String("S"))
        setRotation(0, -180, -90);
    else if (title == QLatin1String("F"))
        setRotation(0, -180, 0);
    callbacks_.edited();
    callbacks_.changed(button ? ui_.presetCaption->text() + QLatin1Char(' ') + button->toolTip()
                              : tr("View from"));
}

void SettingsPanelBinding::modusSettingsChanged(QObject* sender)
{
    const int index = record_.modusPopUp;
    if (index != RenderMethods::Mode3D && index != RenderMethods::Mode2D)
        return;
    placer_.fitPanelToMode(index == RenderMethods::Mode2D, true);
    PanelAnimator::setHidden(ui_.view2d, !RenderMethods::is2D(index), true);
    PanelAnimator::setHidden(ui_.view3d, RenderMethods::is2D(index), true);
    ui_.oglview->loadTransferFunction(sender);
    callbacks_.edited();
}

void SettingsPanelBinding::method2DSettingsChanged(QObject* sender)
{
    const bool slice = record_.method2DPopUp == RenderMethods::Slice2D;
    const bool animated = sender != nullptr;
    PanelAnimator::setHidden(ui_.sliceSlider, !slice, animated);
    PanelAnimator::setHidden(ui_.sliceLabel, !slice, animated);
    PanelAnimator::setHidden(ui_.steps2DSlider, slice, animated);
    PanelAnimator::setHidden(ui_.steps2DLabel, slice, animated);
    if (sender)
        callbacks_.edited();
}

void SettingsPanelBinding::stepsizeSettingsChanged(QObject* sender)
{
    const bool fixedSteps = record_.stepsize3DButton == 1;
    const bool animated = sender != nullptr;
    PanelAnimator::setHidden(ui_.steps3DSlider, !fixedSteps, animated);
    PanelAnimator::setHidden(ui_.steps3DLabel, !fixedSteps, animated);
    PanelAnimator::setHidden(ui_.stepsize3DSlider, fixedSteps, animated);
    PanelAnimator::setHidden(ui_.stepsize3DLabel, fixedSteps, animated);
    stepsize3DSettingsChanged(sender);
}

void SettingsPanelBinding::stepsize3DSettingsChanged(QObject* sender)
{
    // Rays take whole steps (the pass truncates the slider's value), so the
    // field counts them; a step length shows as it is.
    const bool fixedSteps = record_.stepsize3DButton == 1;
    ui_.stepsize3DTextField->setText(fixedSteps
                                         ? QString::number(int(ui_.steps3DSlider->floatValue()))
                                         : ui_.stepsize3DSlider->valueText());
    if (sender)
        callbacks_.edited();
}

void SettingsPanelBinding::stepsFieldEdited()
{
    // A typed value goes to the slider in use, which keeps it in its range.
    const QString text = ui_.stepsize3DTextField->text().trimmed();
    bool ok = false;
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    if (ok && std::isfinite(value)) {
        FloatSlider* slider =
            record_.stepsize3DButton == 1 ? ui_.steps3DSlider : ui_.stepsize3DSlider;
        slider->setFloatValue(float(value));
    }
    // Shows what holds now, also after text that was not a number.
    stepsize3DSettingsChanged(nullptr);
}
