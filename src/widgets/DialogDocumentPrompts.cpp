/*
 * Asks the user the questions that come up when documents are opened, saved, reverted or closed,
 * through modal Qt dialogs. Each method builds its dialog, blocks in exec (or the static file
 * dialog) until there is an answer, and returns it as a plain value; opening, saving and reverting
 * are left to the caller. The file dialogs start in the folder remembered for their kind and
 * update it after a choice. Callers reach the prompts through DocumentPrompts::current(), which
 * yields these dialogs unless others are installed.
 */
#include "DialogDocumentPrompts.h"

#include "RememberedState.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Builds Qt's filter form: a type name "Drawing" with the extension "abc" gives "Drawing (*.abc)".
// The extension must come without its dot.
QString fileFilter()
{
    return DocumentPrompts::fileTypeName() + QStringLiteral(" (*.") +
           DocumentPrompts::fileExtension() + QLatin1Char(')');
}

// An empty list, as a cancelled dialog gives, leaves the remembered folder alone. Otherwise the
// first path decides: "/a/b/c.abc" stores "/a/b".
void rememberFolderOf(RememberedState::Folder kind, const QStringList& paths)
{
    if (!paths.isEmpty())
        RememberedState::shared().setLastFolder(kind, QFileInfo(paths.first()).absolutePath());
}

} // namespace

DocumentPrompts::SaveAnswer DialogDocumentPrompts::askToSave(QWidget* window,
                                                             const QString& displayName)
{
    QMessageBox box(
        QMessageBox::Warning, QObject::tr("Quenfar"),
        QObject::tr("Do you want to save the changes made to the document “%1”?").arg(displayName),
        QMessageBox::NoButton, window);
    box.setInformativeText(QObject::tr("Your changes will be lost if you don’t save them."));
    QPushButton* save = box.addButton(QObject::tr("Save"), QMessageBox::AcceptRole);
    QPushButton* dontSave = box.addButton(QObject::tr("Don’t Save"), QMessageBox::DestructiveRole);
    box.addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.exec();
    // Buttons are told apart by pointer, so translated labels do not matter. Whatever is neither
    // of these two, closing the box included, ends as Cancel, and no changes are dropped without a
    // clear answer.
    if (box.clickedButton() == save)
        return SaveAnswer::Save;
    if (box.clickedButton() == dontSave)
        return SaveAnswer::DontSave;
    return SaveAnswer::Cancel;
}

std::optional<QString> DialogDocumentPrompts::chooseSavePath(QWidget* window,
                                                             const QString& suggestedName)
{
    QFileDialog dialog(window, QObject::tr("Save As"),
                       RememberedState::shared().startFolder(RememberedState::Folder::Save),
                       fileFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added by Qt to a name typed without an extension.
    dialog.setDefaultSuffix(fileExtension());
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // Remembered on the choice itself, whether or not the save that follows succeeds.
    rememberFolderOf(RememberedState::Folder::Save, dialog.selectedFiles());
    return dialog.selectedFiles().first();
}

QStringList DialogDocumentPrompts::chooseOpenPaths(QWidget* window)
{
    // Cancelling gives an empty list, which is returned as it is; callers must expect it.
    const QStringList paths = QFileDialog::getOpenFileNames(
        window, QObject::tr("Open"),
        RememberedState::shared().startFolder(RememberedState::Folder::Open), fileFilter());
    rememberFolderOf(RememberedState::Folder::Open, paths);
    return paths;
}

bool DialogDocumentPrompts::askToRevert(QWidget* window, const QString& displayName)
{
    QMessageBox box(
        QMessageBox::Warning, QObject::tr("Quenfar"),
        QObject::tr("Do you want to revert “%1” to the saved document?").arg(displayName),
        QMessageBox::NoButton, window);
    box.setInformativeText(QObject::tr("Your current changes will be lost."));
    QPushButton* revert = box.addButton(QObject::tr("Revert"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
    // Enter picks Cancel, so the changes are lost only when Revert is chosen on purpose.
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == revert;
}

// True means the file on disk may be replaced. Cancel is the default and closing the box also
// gives false, so the other program's changes survive a hasty key press.
bool DialogDocumentPrompts::askToOverwriteChangedFile(QWidget* window, const QString& fileName)
{
    QMessageBox box(
        QMessageBox::Warning, QObject::tr("Quenfar"),
        QObject::tr("“%1” was changed by another program since you opened it.").arg(fileName),
        QMessageBox::NoButton, window);
    box.setInformativeText(QObject::tr("Saving replaces the changes made there. To keep both, "
                                       "cancel and use Save As…"));
    QPushButton* save = box.addButton(QObject::tr("Save Anyway"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == save;
}

void DialogDocumentPrompts::showError(QWidget* window, const QString& description,
                                      const QString& reason)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Quenfar"), description, QMessageBox::Ok,
                    window);
    box.setInformativeText(reason);
    box.exec();
}

namespace {
// Not owned: nothing here deletes it. Null stands for the built-in dialogs.
DocumentPrompts* installedPrompts = nullptr;
}

// The built-in dialogs are made on the first call, even when others are installed, and last until
// the program ends, so the reference to them stays valid.
DocumentPrompts& DocumentPrompts::current()
{
    static DialogDocumentPrompts dialogs;
    return installedPrompts ? *installedPrompts : dialogs;
}

// Replaces the prompts for all later calls of current(). The object must outlive its use; passing
// null brings the built-in dialogs back.
void DocumentPrompts::install(DocumentPrompts* prompts)
{
    installedPrompts = prompts;
}
