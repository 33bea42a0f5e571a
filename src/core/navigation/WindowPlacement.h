#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

// Where a document window and its floating settings panel go on a screen:
// the window takes most of the screen with room beside it for the panel,
// cascaded below and right of the windows already open; the panel goes
// beside the window where the screen allows, otherwise over the window's
// right edge. Pure geometry on rectangles in the screen's coordinates; the
// widget layer reads the screens and the remembered places and applies the
// results.
class WindowPlacement {
public:
    // The height by which the panel's 3D layout exceeds its 2D layout.
    static constexpr int kPanelHeightDifference = 47;
    // The gap between a window and its panel, and the cascade of new windows:
    // each is this much below and right of the last, for this many windows.
    static constexpr int kPanelGap = 8;
    static constexpr int kCascadeStep = 28;
    static constexpr int kCascadeRoom = 4;
    // A window manager's decoration at most: borders and a title bar.
    static constexpr QSize kDecoration{12, 32};

    // The place in the cascade of a window opened beside `openWindows`
    // others: it wraps after a few, so that none leaves the screen.
    static int cascadeIndex(int openWindows);

    // A new window's place and size (its frame's top left, its client size)
    // on `area`, the available geometry of its screen, with a panel of
    // `panelWidth` beside it. `rememberedPosition` is the place the last
    // closed window had, when it lies on that screen; `rememberedSize` is
    // its size, no larger than the screen. On a screen too small for the
    // cascade the size may come out empty (the window then takes its
    // minimum size), never negative.
    static QRect windowGeometry(const QRect& area, int panelWidth, int cascadeIndex,
                                std::optional<QPoint> rememberedPosition,
                                std::optional<QSize> rememberedSize);

    // The panel's frame's top left for a window of frame `window`: at
    // `offset` from the window's top left when the user placed it there
    // before, otherwise beside it; over the window's right edge when that
    // would leave `area`'s right, and within `area` where the panel fits.
    static QPoint panelPosition(const QRect& area, const QRect& window, const QSize& panel,
                                std::optional<QPoint> offset);

    // A window's frame as the window manager draws it: `frame` itself, or
    // before it has drawn one (the frame no larger than the client area),
    // with room for a usual decoration, so that the panel's place depends
    // only on the window's.
    static QRect decoratedFrame(const QRect& frame, const QSize& client);

    // The panel's frame after a change to the 2D layout (`to2D`) or the 3D
    // one: its top edge stays, its height changes by the difference.
    static QRect panelFrameForMode(const QRect& frame, bool to2D);
};
