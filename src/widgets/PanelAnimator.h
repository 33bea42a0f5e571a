#pragma once

#include <QRect>

class QWidget;

// The settings panel's two kinds of change, each either animated or
// immediate: a new frame for a window, and hiding or showing a control.
class PanelAnimator {
public:
    static constexpr int kDurationMs = 180;

    // A new frame replaces one still being animated to.
    static void setFrame(QWidget* window, const QRect& frame, bool animated);
    // The frame the window has or is being animated to, so that changes in
    // quick succession add up from where the last one ends.
    static QRect frame(const QWidget* window);
    // Hides `widget` when `hidden`, shows it otherwise. An animated show fades
    // the control in; hiding is immediate either way, so that the layout never
    // holds both of two controls that take turns.
    static void setHidden(QWidget* widget, bool hidden, bool animated);
};
