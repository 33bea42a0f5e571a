/*
 * Builds an editor's right-click menus and wires their items straight to its slots. The actions
 * carry no point index: the editor records the point under the pointer before it opens a menu, and
 * editPoint and erasePoint work on that record. install comes before addPresetMenus, which extends
 * just the menus the editor holds at that moment.
 */
#include "TransferFunctionMenus.h"

#include "TransferFunctionPresetMenu.h"
#include "TransferFunctionView.h"

#include <QAction>
#include <QMenu>

namespace {

void addEditColor(QMenu* menu, TransferFunctionView* editor)
{
    QAction* action = menu->addAction(TransferFunctionMenus::editColorTitle());
    action->setObjectName(QStringLiteral("editColorAction"));
    // With the editor as receiver, Qt drops the connection when the editor is destroyed, so a menu
    // kept by another owner cannot call into it.
    QObject::connect(action, &QAction::triggered, editor, &TransferFunctionView::editPoint);
}

void addErasePoint(QMenu* menu, TransferFunctionView* editor)
{
    QAction* action = menu->addAction(TransferFunctionMenus::erasePointTitle());
    action->setObjectName(QStringLiteral("erasePointAction"));
    QObject::connect(action, &QAction::triggered, editor, &TransferFunctionView::erasePoint);
}

} // namespace

void TransferFunctionMenus::install(TransferFunctionView* editor, QWidget* owner)
{
    QWidget* parent = owner ? owner : editor;
    editor->setContextMenus(makeInnerPointMenu(editor, parent), makeEndPointMenu(editor, parent));
}

void TransferFunctionMenus::addPresetMenus(TransferFunctionView* editor)
{
    // Looking for a direct child makes repeat calls harmless: a second button for the same editor
    // finds the first submenu and adds nothing.
    for (QMenu* menu : {editor->cm(), editor->cms()}) {
        // The submenu is the point menu's child, so it goes with it.
        if (!menu ||
            menu->findChild<TransferFunctionPresetMenu*>(QString(), Qt::FindDirectChildrenOnly))
            continue;
        menu->addSeparator();
        menu->addMenu(new TransferFunctionPresetMenu(editor, menu));
    }
}

QMenu* TransferFunctionMenus::makeInnerPointMenu(TransferFunctionView* editor, QWidget* owner)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("cm"));
    addEditColor(menu, editor);
    addErasePoint(menu, editor);
    return menu;
}

QMenu* TransferFunctionMenus::makeEndPointMenu(TransferFunctionView* editor, QWidget* owner)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("cms"));
    addEditColor(menu, editor);
    return menu;
}

QString TransferFunctionMenus::editColorTitle()
{
    return QStringLiteral("Edit Color\u2026");
}

QString TransferFunctionMenus::erasePointTitle()
{
    return QStringLiteral("Erase Point");
}
