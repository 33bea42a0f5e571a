#pragma once

#include <QString>

class QMenu;
class QWidget;
class TransferFunctionView;

// The editors' two context menus, as the document window makes them: `cm`
// for inner points with "Edit Color…" and "Erase Point", `cms` for the first
// and the last point with "Edit Color…" only, so that the end points stay.
// Their items call the editor's editPoint and erasePoint.
class TransferFunctionMenus {
public:
    // Makes both menus, owned by `owner` (by the editor when `owner` is
    // null), and hands them to the editor, which does not own them.
    static void install(TransferFunctionView* editor, QWidget* owner = nullptr);

    // Appends a "Presets" submenu to each of the editor's point menus that
    // has none yet; a menu that is not there is skipped. Kept apart from
    // install, whose menus hold the point items only.
    static void addPresetMenus(TransferFunctionView* editor);

    static QMenu* makeInnerPointMenu(TransferFunctionView* editor, QWidget* owner);
    static QMenu* makeEndPointMenu(TransferFunctionView* editor, QWidget* owner);

    static QString editColorTitle();
    static QString erasePointTitle();
};
