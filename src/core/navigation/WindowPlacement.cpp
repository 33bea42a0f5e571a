/*
 * Works out rectangles for a document window and its panel by integer arithmetic on the values
 * passed in, keeping no state between calls. The cascade index feeds the window's geometry, which
 * reserves the panel's width beside the window. The panel's position is then found from the
 * window's frame, so that frame has to include its decoration first.
 */
#include "WindowPlacement.h"

#include <algorithm>

// Yields 0 to 4: a sixth window, with five open, starts again at 0.
int WindowPlacement::cascadeIndex(int openWindows)
{
    return openWindows % (kCascadeRoom + 1);
}

QRect WindowPlacement::windowGeometry(const QRect& area, int panelWidth, int cascadeIndex,
                                      std::optional<QPoint> rememberedPosition,
                                      std::optional<QSize> rememberedSize)
{
    const int margin = area.width() / 40;
    const int cascade = kCascadeStep * cascadeIndex;
    const int room =
        area.width() - 2 * margin - kPanelGap - panelWidth - kCascadeStep * kCascadeRoom;
    // On a 1920 wide area with a 300 panel, room is 1404 and is used whole; below half the area
    // the panel's space is given up.
    int width =
        room >= area.width() / 2 ? std::min(room, area.width() * 4 / 5) : area.width() * 4 / 5;
    int height =
        std::min(area.height() * 4 / 5, area.height() - 2 * margin - kCascadeStep * kCascadeRoom);
    if (rememberedSize) {
        // No larger than this screen.
        width = std::min(rememberedSize->width(), area.width());
        height = std::min(rememberedSize->height(), area.height());
    }
    const QPoint origin = rememberedPosition.value_or(area.topLeft() + QPoint(margin, margin));
    return {origin + QPoint(cascade, cascade), QSize(std::max(width, 0), std::max(height, 0))};
}

QPoint WindowPlacement::panelPosition(const QRect& area, const QRect& window, const QSize& panel,
                                      std::optional<QPoint> offset)
{
    QPoint at =
        offset ? window.topLeft() + *offset : QPoint(window.right() + 1 + kPanelGap, window.top());
    // No room beside: over the window's right edge, where it stays above it.
    if (at.x() + panel.width() - 1 > area.right())
        at.setX(window.right() - kPanelGap - panel.width() + 1);
    // Left and top are clamped last, so an oversized panel keeps its top left corner visible.
    at.setX(std::max(at.x(), area.left()));
    if (at.y() + panel.height() - 1 > area.bottom())
        at.setY(area.bottom() - panel.height() + 1);
    at.setY(std::max(at.y(), area.top()));
    return at;
}

QRect WindowPlacement::decoratedFrame(const QRect& frame, const QSize& client)
{
    // Equal sizes mean no decoration is counted yet.
    return frame.size() == client ? QRect(frame.topLeft(), frame.size() + kDecoration) : frame;
}

QRect WindowPlacement::panelFrameForMode(const QRect& frame, bool to2D)
{
    QRect result = frame;
    result.setHeight(frame.height() + (to2D ? -kPanelHeightDifference : kPanelHeightDifference));
    return result;
}
