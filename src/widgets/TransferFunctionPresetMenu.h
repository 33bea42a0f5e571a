#pragma once

#include "TransferFunctionPreset.h"

#include <QMenu>
#include <QPointer>
#include <functional>
#include <optional>

class TransferFunctionView;

// The "Presets" menu of one editor: the built-in presets of its kind, then
// the user's, then "Save as Preset…" and a "Delete Preset" submenu listing
// only the user's. It is filled anew each time it opens, so that a preset
// saved from another editor or document is there. Choosing a preset replaces
// the editor's points in place, as an edit would. The 2D editor's menu also
// offers the CT windows (DisplayWindowControl) for a volume in Hounsfield
// units.
class TransferFunctionPresetMenu : public QMenu {
    Q_OBJECT

public:
    // The questions the menu asks, replaceable for tests; an empty function
    // asks with a dialog.
    struct Prompts {
        // The name to save under, or nothing when the user cancels.
        std::function<std::optional<QString>(QWidget* parent)> askName;
        // Tells the user the points cannot be kept under that name (an empty
        // or built-in name, or too few points).
        std::function<void(QWidget* parent, const QString& name)> refuseName;
    };
    static void installPrompts(Prompts prompts);

    // The editor is not owned; a menu whose editor is gone offers nothing.
    TransferFunctionPresetMenu(TransferFunctionView* editor, QWidget* parent);

    static QString presetsTitle();
    static QString saveTitle();
    static QString deleteTitle();

    // Replaces the editor's points with `points` at its current size, in the
    // list the document shares, posts the change and redraws.
    static void apply(TransferFunctionView* editor, const TransferFunctionPreset::Points& points);

    // Fills the menu from the built-in presets and the store, as opening it does.
    void refresh();

private:
    TransferFunctionPreset::Kind kind() const;
    void addWindowPresets();
    void choose(const QString& name);
    void saveCurrent();
    void deleteUserPreset(const QString& name);

    QPointer<TransferFunctionView> editor_;
    QMenu* deleteMenu_;
};
