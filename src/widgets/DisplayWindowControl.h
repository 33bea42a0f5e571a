#pragma once

#include "DisplayWindow.h"
#include "SourceIntensities.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QStatusBar;
class QWidget;
struct SettingsSet;

// The 2D window of one document as the user sets it: by a drag in the view
// (RenderViewInteraction), a CT preset of the 2D editor's Presets menu, or a
// reset. Each change writes the record, marks the document edited and
// records an undo step, as a change of a panel control does, and the status
// bar names the window in the file's units ("W 400 L 40"): as a message
// when it changes, and in a permanent label while it is not the full range.
// Made a child of the document's 2D editor, so that the editor's menus find
// it (forEditor).
class DisplayWindowControl : public QObject {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void()> edited;                // redraws and marks the document edited
        std::function<void(const QString&)> changed; // records an undo step of that name
        // How the volume on screen became 12-bit intensities; nothing for a
        // .dat file or a built-in.
        std::function<std::optional<SourceIntensities>()> source;
    };

    // Non-owning: the record and the status bar outlive this object.
    DisplayWindowControl(SettingsSet& record, QStatusBar* statusBar, Callbacks callbacks,
                         QWidget* editor2D);

    // The control placed on a 2D editor, or nullptr.
    static DisplayWindowControl* forEditor(const QWidget* editor);

    DisplayWindow window() const;
    std::optional<SourceIntensities> source() const;
    // Whether the volume on screen is in Hounsfield units (a CT).
    bool inHounsfieldUnits() const;

    // Sets the window; nothing happens when it is the one the record holds.
    // `note` follows the window's text in the status bar.
    void set(const DisplayWindow& window, const QString& stepName, const QString& note = QString());
    // Back to the full range.
    void reset();
    // A CT preset: its width and level in Hounsfield units through the
    // volume's range, cut at the range's ends (and said so).
    void applyPreset(const DisplayWindow::Preset& preset);

    // Shows the record's window in the permanent label, after a change that
    // did not come through set (an undo, a new volume).
    void refresh();

    static QString stepName();
    static QString resetName();
    // "Lung (W 1500 L −600)".
    static QString presetTitle(const DisplayWindow::Preset& preset);

private:
    SettingsSet& record_;
    QPointer<QStatusBar> statusBar_;
    QPointer<QLabel> label_; // the status bar's, permanent
    Callbacks callbacks_;
};
