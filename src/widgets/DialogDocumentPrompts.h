#pragma once

#include "DocumentPrompts.h"

// The document framework's questions as modal dialogs and message boxes.
// The open and save dialogs start in the folder where each was last used
// (RememberedState), or in the home folder.
class DialogDocumentPrompts : public DocumentPrompts {
public:
    SaveAnswer askToSave(QWidget* window, const QString& displayName) override;
    std::optional<QString> chooseSavePath(QWidget* window, const QString& suggestedName) override;
    QStringList chooseOpenPaths(QWidget* window) override;
    bool askToRevert(QWidget* window, const QString& displayName) override;
    bool askToOverwriteChangedFile(QWidget* window, const QString& fileName) override;
    void showError(QWidget* window, const QString& description, const QString& reason) override;
};
