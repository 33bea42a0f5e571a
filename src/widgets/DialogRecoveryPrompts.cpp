/*
 * Puts the question about leftover documents into a modal dialog, built afresh for each call, and
 * turns the button clicked into an answer. Callers reach it through current(), which hands out the
 * prompts last given to install, or this dialog while there are none. The installed pointer is
 * shared by the whole process, so a replacement counts only for calls to current() made after it
 * was installed.
 */
#include "DialogRecoveryPrompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An item named “Untitled 2” with an empty path reads “Untitled 2 — untitled”.
QString itemText(const RecoveryPrompts::Item& item)
{
    const QString where =
        item.filePath.isEmpty() ? QObject::tr("untitled") : QDir::toNativeSeparators(item.filePath);
    return item.name + QStringLiteral(" — ") + where;
}

// The list is for reading only: with no selection and no focus, one answer holds for the whole
// list and the keyboard stays with the buttons.
QListWidget* documentList(const std::vector<RecoveryPrompts::Item>& items, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("recoveredDocuments"));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    for (const RecoveryPrompts::Item& item : items)
        list->addItem(itemText(item));
    return list;
}

} // namespace

RecoveryPrompts::Answer DialogRecoveryPrompts::askToRestore(const std::vector<Item>& items)
{
    QDialog dialog;
    dialog.setWindowTitle(windowTitle());
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(QObject::tr("Quenfar ended without closing these documents. Restore "
                                        "them with their unsaved changes?"),
                            &dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(documentList(items, &dialog));
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* restore = buttons->addButton(QObject::tr("Restore"), QDialogButtonBox::AcceptRole);
    QPushButton* discard =
        buttons->addButton(QObject::tr("Discard"), QDialogButtonBox::DestructiveRole);
    buttons->addButton(QObject::tr("Decide Later"), QDialogButtonBox::RejectRole);
    restore->setDefault(true);
    restore->setFocus();
    layout->addWidget(buttons);
    // Stays Later when the dialog ends without a click, as on Escape, so nothing is discarded by
    // dismissing it.
    Answer answer = Answer::Later;
    QObject::connect(buttons, &QDialogButtonBox::clicked, &dialog, [&](QAbstractButton* clicked) {
        if (clicked == restore)
            answer = Answer::Restore;
        else if (clicked == discard)
            answer = Answer::Discard;
        // The result code is not read; the answer travels in the captured variable.
        dialog.done(0);
    });
    dialog.exec();
    return answer;
}

namespace {
RecoveryPrompts* installedPrompts = nullptr;
}

RecoveryPrompts& RecoveryPrompts::current()
{
    static DialogRecoveryPrompts dialog;
    return installedPrompts ? *installedPrompts : dialog;
}

// Takes no ownership: `prompts` must live as long as it is installed, and nullptr brings the
// dialog back.
void RecoveryPrompts::install(RecoveryPrompts* prompts)
{
    installedPrompts = prompts;
}
