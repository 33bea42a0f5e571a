#pragma once

#include <QString>
#include <vector>

// The question at start-up about the documents an earlier Quenfar left
// edited, behind one interface so that tests answer it; the application uses
// the dialog (DialogRecoveryPrompts).
class RecoveryPrompts {
public:
    enum class Answer { Restore, Discard, Later };
    struct Item {
        QString name;
        QString filePath; // empty for an untitled document
    };

    virtual ~RecoveryPrompts() = default;

    // One question for all of them: restore them all, discard them all, or
    // decide at the next start (everything is kept).
    virtual Answer askToRestore(const std::vector<Item>& items) = 0;

    // The prompts in use; the dialog unless replaced.
    static RecoveryPrompts& current();
    // Replaces the prompts (tests); nullptr restores the dialog. Not owned.
    static void install(RecoveryPrompts* prompts);
};
