#pragma once

#include "RecoveryPrompts.h"

#include <QObject>

// The start-up question as a dialog: the documents in a list, each with the
// file it was or "untitled", and Restore (the default), Discard and Decide
// Later (Escape).
class DialogRecoveryPrompts : public RecoveryPrompts {
public:
    Answer askToRestore(const std::vector<Item>& items) override;

    static QString windowTitle() { return QObject::tr("Restore Documents"); }
};
