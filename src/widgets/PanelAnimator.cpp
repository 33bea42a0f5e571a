/*
 * Moves windows and shows or hides controls, using property animations as the only record of a
 * change in progress. The animations are children of the widget they change, so frame and setFrame
 * find a running one by searching the window's children, and no state is kept here.
 */
#include "PanelAnimator.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace {

// A stopped animation stays a child until its deferred deletion, hence the check of the state as
// well as the property.
QPropertyAnimation* runningFrameAnimation(const QWidget* window)
{
    for (auto* animation : window->findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly))
        if (animation->propertyName() == "geometry" &&
            animation->state() == QAbstractAnimation::Running)
            return animation;
    return nullptr;
}

} // namespace

QRect PanelAnimator::frame(const QWidget* window)
{
    // While a window grows from 300 to 400 high, this gives 400, so a caller adding 50 arrives at
    // 450 rather than at some height in between.
    if (QPropertyAnimation* running = runningFrameAnimation(window))
        return running->endValue().toRect();
    return window->geometry();
}

void PanelAnimator::setFrame(QWidget* window, const QRect& frame, bool animated)
{
    if (QPropertyAnimation* running = runningFrameAnimation(window))
        running->stop(); // DeleteWhenStopped
    if (!animated) {
        window->setGeometry(frame);
        return;
    }
    auto* animation = new QPropertyAnimation(window, "geometry", window);
    animation->setDuration(kDurationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // No start value is set, so the animation begins at the window's current geometry, even where
    // an earlier one was cut short.
    animation->setEndValue(frame);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PanelAnimator::setHidden(QWidget* widget, bool hidden, bool animated)
{
    // A control that is already visible takes this path too, which removes any fade under way and
    // leaves it fully opaque.
    if (hidden || !animated || widget->isVisible()) {
        widget->setGraphicsEffect(nullptr);
        widget->setHidden(hidden);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    widget->show();
    // Parented to the widget, not the effect: the effect goes away when the
    // animation ends, while the animation is still being stopped.
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(kDurationMs);
    animation->setEndValue(1.0);
    // The effect renders the control off-screen; drop it once it is opaque.
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [widget, effect] {
        // By now another effect may have replaced this one; only the fade's own effect is removed.
        if (widget->graphicsEffect() == effect)
            widget->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
