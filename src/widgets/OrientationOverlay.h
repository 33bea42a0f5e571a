#pragma once

#include "OrientationOverlayPainter.h"

#include <QWidget>

class CocoaOpenGLView;

// The edge letters and the orientation marker over the render view on
// screen: a transparent child of the view, as large as it, that the pointer
// passes through. Painted with OrientationOverlayPainter from the view's
// document settings and patient view each time the view draws a new frame,
// so it never shows another frame's letters for long.
class OrientationOverlay : public QWidget {
    Q_OBJECT

public:
    // A child of `view`, which owns it.
    explicit OrientationOverlay(CocoaOpenGLView& view);

    OrientationOverlayPainter::Shown shown() const { return shown_; }
    void setShown(OrientationOverlayPainter::Shown shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CocoaOpenGLView& view_;
    OrientationOverlayPainter::Shown shown_;
};
