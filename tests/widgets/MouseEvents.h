#pragma once

// The mouse and the wheel as the widgets tests give them: events sent
// straight to a widget (the render view, an editor) at exact positions,
// delivered before the call returns. Positions are the widget's own, in
// Qt's top-down coordinates, except for the editor helpers, which take the
// editor's bottom-up ones.

#include "TransferFunctionView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QWheelEvent>
#include <QWidget>

namespace mousetest {

inline void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// A press at `from`, a move halfway and one to `to` with `button` held, and
// the release there.
inline void dragAcross(QWidget* widget, QPointF from, QPointF to, Qt::MouseButton button,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(widget, QEvent::MouseButtonPress, from, button, button, modifiers);
    sendMouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button, modifiers);
    sendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, button, modifiers);
    sendMouse(widget, QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
}

// A left press, `moves` equal steps toward `to`, and the release there.
inline void dragInSteps(QWidget* widget, QPointF from, QPointF to, int moves)
{
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= moves; ++i)
        sendMouse(widget, QEvent::MouseMove, from + (to - from) * i / moves, Qt::NoButton,
                  Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// A vertical turn of the wheel by `angleDelta` eighths of a degree (120 is
// one notch away from the user).
inline void turnWheel(QWidget* widget, QPointF at, int angleDelta)
{
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, angleDelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The mouse on an editor at a position in its coordinates (y up from the
// bottom).
inline void sendMouse(TransferFunctionView& editor, QEvent::Type type, QPointF editorPosition,
                      Qt::MouseButton button, Qt::MouseButtons buttons)
{
    sendMouse(&editor, type, editor.widgetPosition(editorPosition), button, buttons);
}

inline void press(TransferFunctionView& editor, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(editor, QEvent::MouseButtonPress, at, button, button);
}

inline void drag(TransferFunctionView& editor, QPointF at)
{
    sendMouse(editor, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}

inline void hover(TransferFunctionView& editor, QPointF at)
{
    sendMouse(editor, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}

inline void release(TransferFunctionView& editor, QPointF at,
                    Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(editor, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

} // namespace mousetest
