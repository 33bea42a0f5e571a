/*
 * Keeps a mouse-transparent child widget stretched over the render view and repaints it from the
 * view's current document, following the view's size through an event filter and its content
 * through two signals.
 */
#include "OrientationOverlay.h"

#include "CocoaOpenGLView.h"
#include "RenderDocument.h"

#include <QEvent>
#include <QPainter>

OrientationOverlay::OrientationOverlay(CocoaOpenGLView& view) : QWidget(&view), view_(view)
{
    setObjectName(QStringLiteral("orientationOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(view.rect());
    // A child does not follow its parent's size by itself, so eventFilter() watches the view for
    // resizes.
    view.installEventFilter(this);
    connect(&view, &CocoaOpenGLView::frameChanged, this, qOverload<>(&QWidget::update));
    connect(&view, &CocoaOpenGLView::volumeShown, this, qOverload<>(&QWidget::update));
}

void OrientationOverlay::setShown(OrientationOverlayPainter::Shown shown)
{
    shown_ = shown;
    update();
}

bool OrientationOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &view_ && event->type() == QEvent::Resize)
        setGeometry(view_.rect());
    return QWidget::eventFilter(watched, event);
}

void OrientationOverlay::paintEvent(QPaintEvent* /*event*/)
{
    // Without a document there are no settings to paint from, so nothing is drawn.
    if (!view_.doc())
        return;
    QPainter painter(this);
    OrientationOverlayPainter::paint(painter, size(), view_.doc()->settings(), view_.patientView(),
                                     shown_);
}
