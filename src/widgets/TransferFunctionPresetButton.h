#pragma once

#include <QToolButton>

class TransferFunctionView;

// A "Presets" button to place beside an editor: it opens the editor's
// presets menu. Making one also adds the same menu to the editor's point
// menus (TransferFunctionMenus::addPresetMenus), so that placing the button
// is all a window needs to do.
class TransferFunctionPresetButton : public QToolButton {
    Q_OBJECT

public:
    // The editor is not owned and should have its menus installed first.
    explicit TransferFunctionPresetButton(TransferFunctionView* editor, QWidget* parent = nullptr);
};
