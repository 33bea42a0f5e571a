/*
 * Builds a preset menu of the button's own, separate from the submenus it has added to the point
 * menus; each of them refills itself on opening.
 */
#include "TransferFunctionPresetButton.h"

#include "TransferFunctionMenus.h"
#include "TransferFunctionPresetMenu.h"

TransferFunctionPresetButton::TransferFunctionPresetButton(TransferFunctionView* editor,
                                                           QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("presetButton"));
    setText(TransferFunctionPresetMenu::presetsTitle());
    setPopupMode(QToolButton::InstantPopup);
    setMenu(new TransferFunctionPresetMenu(editor, this));
    TransferFunctionMenus::addPresetMenus(editor);
}
