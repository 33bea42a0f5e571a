/*
 * Changes the 2D window held in the settings record and names it in the status bar. Resets and
 * presets both go through set, which writes the record, refreshes the label and then runs the
 * callbacks. No copy of the window is kept here: it is read from the record each time, so after a
 * change made elsewhere refresh() is enough. The source intensities are likewise asked for anew at
 * each use.
 */
#include "DisplayWindowControl.h"

#include "RenderMethods.h"
#include "SettingsSet.h"

#include <QLabel>
#include <QStatusBar>
#include <QWidget>

DisplayWindowControl::DisplayWindowControl(SettingsSet& record, QStatusBar* statusBar,
                                           Callbacks callbacks, QWidget* editor2D)
    : QObject(editor2D), record_(record), statusBar_(statusBar), callbacks_(std::move(callbacks))
{
    setObjectName(QStringLiteral("displayWindowControl"));
    // Without a status bar the control still sets the window; message and label are left out.
    if (statusBar_) {
        label_ = new QLabel(statusBar_);
        label_->setObjectName(QStringLiteral("windowLabel"));
        label_->setToolTip(tr("The 2D window: its width and level in the file's units"));
        statusBar_->addPermanentWidget(label_);
    }
    refresh();
}

DisplayWindowControl* DisplayWindowControl::forEditor(const QWidget* editor)
{
    // Finds the control by the parent given in the constructor; direct children only, so one that
    // belongs to a nested widget is not taken for this editor's.
    return editor ? editor->findChild<DisplayWindowControl*>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

DisplayWindow DisplayWindowControl::window() const
{
    return DisplayWindow::of(record_);
}

std::optional<SourceIntensities> DisplayWindowControl::source() const
{
    return callbacks_.source ? callbacks_.source() : std::nullopt;
}

bool DisplayWindowControl::inHounsfieldUnits() const
{
    const std::optional<SourceIntensities> s = source();
    // False too when there is no source, as for a built-in volume.
    return s && s->unit == QLatin1String("HU");
}

void DisplayWindowControl::set(const DisplayWindow& window, const QString& stepName,
                               const QString& note)
{
    // Shown before the comparison below, so choosing the window already set still names it, though
    // no undo step is recorded.
    const QString text = window.text(source()) + note;
    if (statusBar_)
        statusBar_->showMessage(text);
    // Compared as stored, so that a record holding an invalid window (shown
    // as the full range) is still set to the full range on a reset.
    SettingsSet next = record_;
    window.storeIn(next);
    if (next.window2DLow == record_.window2DLow && next.window2DHigh == record_.window2DHigh)
        return;
    // The record comes first, since refresh() reads the window back from it and the callbacks
    // redraw and record the step.
    window.storeIn(record_);
    refresh();
    if (callbacks_.edited)
        callbacks_.edited();
    if (callbacks_.changed)
        callbacks_.changed(stepName);
}

void DisplayWindowControl::reset()
{
    set(DisplayWindow(), resetName());
}

void DisplayWindowControl::applyPreset(const DisplayWindow::Preset& preset)
{
    bool clamped = false;
    // With `clamped` set, the lung preset adds “ (Lung (W 1500 L −600) cut at the file's range)”
    // to the message, while the undo step keeps the plain title.
    const DisplayWindow w =
        DisplayWindow::fromSource(preset.width, preset.level, source(), &clamped);
    set(w, presetTitle(preset),
        clamped ? tr(" (%1 cut at the file's range)").arg(presetTitle(preset)) : QString());
}

void DisplayWindowControl::refresh()
{
    if (!label_)
        return;
    // The window is the 2D view's: named only while that view shows.
    const DisplayWindow w = window();
    const bool shown = RenderMethods::is2D(record_.modusPopUp) && !w.isFull();
    label_->setText(shown ? w.text(source()) : QString());
}

QString DisplayWindowControl::stepName()
{
    return tr("Window and Level");
}

QString DisplayWindowControl::resetName()
{
    return tr("Reset Window");
}

QString DisplayWindowControl::presetTitle(const DisplayWindow::Preset& preset)
{
    return QStringLiteral("%1 (W %2 L %3)")
        .arg(QString::fromLatin1(preset.name), DisplayWindow::formatNumber(preset.width),
             DisplayWindow::formatNumber(preset.level));
}
