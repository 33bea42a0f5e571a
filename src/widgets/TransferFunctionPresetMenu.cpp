/*
 * Builds a menu of named point sets for one editor and carries out its choices: apply a preset,
 * save the current points, delete a saved one. refresh rebuilds the entries at construction and
 * before each opening, and they hold names rather than points, so choose looks the points up in
 * the store when clicked. The preset kind is derived from the editor each time it is needed. The
 * editor is held by a guarded pointer, which the actions test before using it.
 */
#include "TransferFunctionPresetMenu.h"

#include "DisplayWindowControl.h"
#include "TransferFunctionPresetStore.h"
#include "TransferFunctionPresets.h"
#include "TransferFunctionView.h"

#include <QInputDialog>
#include <QMessageBox>

namespace {

TransferFunctionPresetMenu::Prompts& installedPrompts()
{
    // One set of prompts serves the menus of all editors; both functions start empty, which
    // selects the dialogs.
    static TransferFunctionPresetMenu::Prompts prompts;
    return prompts;
}

std::optional<QString> askNameWithDialog(QWidget* parent)
{
    bool ok = false;
    const QString name = QInputDialog::getText(
        parent, TransferFunctionPresetMenu::saveTitle(),
        QStringLiteral("Preset name (one of yours with the same name is replaced):"),
        QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    // An accepted but empty field is still returned as a name, unlike a cancel, so that
    // saveCurrent goes on to the store with it.
    return name;
}

void refuseNameWithDialog(QWidget* parent, const QString& name)
{
    // The store reports only that it refused, so the reason is worked out again here: an empty
    // name first, then a built-in name of either kind, and too few points when neither fits.
    QString reason = QStringLiteral("The editor has too few points to keep.");
    if (name.trimmed().isEmpty())
        reason = QStringLiteral("A preset needs a name.");
    else if (TransferFunctionPresets::isBuiltInName(TransferFunctionPreset::Kind::Editor2D, name) ||
             TransferFunctionPresets::isBuiltInName(TransferFunctionPreset::Kind::Editor3D, name))
        reason = QStringLiteral("\u201C%1\u201D is a built-in preset; choose another name.")
                     .arg(name.trimmed());
    QMessageBox::warning(parent, TransferFunctionPresetMenu::saveTitle(), reason);
}

} // namespace

void TransferFunctionPresetMenu::installPrompts(Prompts prompts)
{
    installedPrompts() = std::move(prompts);
}

TransferFunctionPresetMenu::TransferFunctionPresetMenu(TransferFunctionView* editor,
                                                       QWidget* parent)
    : QMenu(presetsTitle(), parent), editor_(editor), deleteMenu_(new QMenu(deleteTitle(), this))
{
    setObjectName(QStringLiteral("presetsMenu"));
    deleteMenu_->setObjectName(QStringLiteral("deletePresetMenu"));
    connect(this, &QMenu::aboutToShow, this, &TransferFunctionPresetMenu::refresh);
    refresh();
}

QString TransferFunctionPresetMenu::presetsTitle()
{
    return QStringLiteral("Presets");
}

QString TransferFunctionPresetMenu::saveTitle()
{
    return QStringLiteral("Save as Preset\u2026");
}

QString TransferFunctionPresetMenu::deleteTitle()
{
    return QStringLiteral("Delete Preset");
}

// The points are converted for the editor's present width and height, so one preset serves editors
// of different sizes. The editor must not be null; choose checks that first.
void TransferFunctionPresetMenu::apply(TransferFunctionView* editor,
                                       const TransferFunctionPreset::Points& points)
{
    editor->replacePoints(TransferFunctionPresets::toPointList(points, editor->width(),
                                                               editor->height(),
                                                               editor->cantChangeOpacity()),
                          QObject::tr("Apply Preset"));
}

void TransferFunctionPresetMenu::refresh()
{
    // Clearing deletes the actions this menu owns, but the submenu's own action belongs to
    // deleteMenu_, so the submenu survives to be added again at the end. It has to be emptied
    // separately, or its names would pile up with each opening.
    clear();
    deleteMenu_->clear();
    if (!editor_)
        return;
    const TransferFunctionPreset::Kind k = kind();
    for (const TransferFunctionPreset& preset : TransferFunctionPresets::builtIn(k)) {
        // The lambda keeps its own copy of the name, since it runs long after this loop has ended.
        const QString name = preset.name;
        addAction(name, this, [this, name] { choose(name); });
    }
    addWindowPresets();
    const QStringList userNames = TransferFunctionPresetStore().userPresetNames(k);
    if (!userNames.isEmpty())
        addSeparator();
    for (const QString& name : userNames) {
        addAction(name, this, [this, name] { choose(name); });
        deleteMenu_->addAction(name, this, [this, name] { deleteUserPreset(name); });
    }
    addSeparator();
    QAction* save = addAction(saveTitle(), this, [this] { saveCurrent(); });
    save->setObjectName(QStringLiteral("savePresetAction"));
    // With no user presets the submenu stays visible but disabled.
    addMenu(deleteMenu_)->setEnabled(!userNames.isEmpty());
}

void TransferFunctionPresetMenu::addWindowPresets()
{
    // The CT windows set the 2D window, not the points: for a volume in
    // Hounsfield units only, whose range says where they lie.
    DisplayWindowControl* control = DisplayWindowControl::forEditor(editor_);
    if (kind() != TransferFunctionPreset::Kind::Editor2D || !control ||
        !control->inHounsfieldUnits())
        return;
    addSeparator();
    for (const DisplayWindow::Preset& preset : DisplayWindow::ctPresets()) {
        // The control is also the connection's context: if it is destroyed while the entry still
        // exists, the connection goes with it and the captured pointer is not used.
        QAction* action = addAction(DisplayWindowControl::presetTitle(preset), control,
                                    [control, preset] { control->applyPreset(preset); });
        action->setObjectName(QStringLiteral("windowPresetAction"));
    }
}

TransferFunctionPreset::Kind TransferFunctionPresetMenu::kind() const
{
    // Dereferences the editor, so callers must have found editor_ non-null.
    return TransferFunctionPresets::kindFor(editor_->cantChangeOpacity());
}

void TransferFunctionPresetMenu::choose(const QString& name)
{
    if (!editor_)
        return;
    // Read when chosen: another document may have deleted it meanwhile.
    if (const auto points = TransferFunctionPresetStore().preset(kind(), name))
        apply(editor_, *points);
}

void TransferFunctionPresetMenu::saveCurrent()
{
    if (!editor_)
        return;
    const Prompts& prompts = installedPrompts();
    QWidget* parent = editor_->window();
    const std::optional<QString> name =
        prompts.askName ? prompts.askName(parent) : askNameWithDialog(parent);
    // The dialog runs its own event loop, in which the editor may be destroyed, so the pointer is
    // tested again. The points are read only after this, as they stand once the name is given.
    if (!name || !editor_)
        return;
    const auto points = TransferFunctionPresets::fromPointList(*editor_->points(), editor_->width(),
                                                               editor_->height());
    // Only a refusal is reported to the user; any other result ends quietly, and the new name
    // appears when refresh next runs.
    if (TransferFunctionPresetStore().save(kind(), *name, points) !=
        TransferFunctionPresetStore::SaveResult::Refused)
        return;
    if (prompts.refuseName)
        prompts.refuseName(parent, *name);
    else
        refuseNameWithDialog(parent, *name);
}

// Deletes without asking, and leaves the editor's points as they are even if they came from this
// preset. The entry itself goes at the next refresh.
void TransferFunctionPresetMenu::deleteUserPreset(const QString& name)
{
    if (editor_)
        TransferFunctionPresetStore().remove(kind(), name);
}
