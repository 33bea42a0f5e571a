#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// The questions and alerts of the document framework, behind one interface
// so that tests can answer them; the application uses the dialog-backed
// implementation.
class DocumentPrompts {
public:
    enum class SaveAnswer { Save, DontSave, Cancel };

    virtual ~DocumentPrompts() = default;

    // "Do you want to save the changes…?" for a modified document.
    virtual SaveAnswer askToSave(QWidget* window, const QString& displayName) = 0;
    // A path to save to, or nothing when cancelled.
    virtual std::optional<QString> chooseSavePath(QWidget* window,
                                                  const QString& suggestedName) = 0;
    // Documents to open; empty when cancelled.
    virtual QStringList chooseOpenPaths(QWidget* window) = 0;
    // "Do you want to revert to the saved document…?"; true to discard the
    // changes.
    virtual bool askToRevert(QWidget* window, const QString& displayName) = 0;
    // "“x.quenfar” was changed by another program since you opened it"
    // before a save over it; true to save anyway, replacing those changes.
    virtual bool askToOverwriteChangedFile(QWidget* window, const QString& fileName) = 0;
    // An error alert: a description and the reason.
    virtual void showError(QWidget* window, const QString& description, const QString& reason) = 0;

    // The prompts in use; the dialog-backed ones unless replaced.
    static DocumentPrompts& current();
    // Replaces the prompts (tests); nullptr restores the dialogs. Not owned.
    static void install(DocumentPrompts* prompts);

    static QString fileTypeName() { return QStringLiteral("Quenfar document"); }
    static QString fileExtension() { return QStringLiteral("quenfar"); }
};
