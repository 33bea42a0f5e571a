#pragma once

#include <QGuiApplication>
#include <QPoint>
#include <QWidget>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

// What the window manager did, read from the X server itself: the stacking
// order it keeps and whether one runs at all; and real pointer clicks
// through XTest, which the window manager sees as a user's.
namespace x11desktop {

inline xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

inline xcb_atom_t atom(const char* name)
{
    xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection(), 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection(), cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The root window's list of windows under a property, or empty.
inline std::vector<xcb_window_t> rootWindowList(const char* property)
{
    std::vector<xcb_window_t> windows;
    xcb_get_property_cookie_t cookie =
        xcb_get_property(connection(), 0, root(), atom(property), XCB_ATOM_WINDOW, 0, 4096);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection(), cookie, nullptr);
    if (reply) {
        const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        windows.assign(data, data + xcb_get_property_value_length(reply) / 4);
        std::free(reply);
    }
    return windows;
}

// An EWMH window manager (openbox) manages the display.
inline bool windowManagerRuns()
{
    return connection() && !rootWindowList("_NET_SUPPORTING_WM_CHECK").empty();
}

// The managed windows from bottom to top.
inline std::vector<xcb_window_t> stacking()
{
    return rootWindowList("_NET_CLIENT_LIST_STACKING");
}

// -1 when the window is not managed (yet). Never makes the widget's native
// window: that would change what is being tested.
inline int stackPosition(const QWidget* widget)
{
    const auto id = xcb_window_t(widget->internalWinId());
    const std::vector<xcb_window_t> order = stacking();
    for (std::size_t i = 0; id && i < order.size(); ++i)
        if (order[i] == id)
            return int(i);
    return -1;
}

inline bool isAbove(const QWidget* upper, const QWidget* lower)
{
    const int u = stackPosition(upper);
    const int l = stackPosition(lower);
    return u >= 0 && l >= 0 && u > l;
}

// A left click at a global position (device pixels), as a user's hand.
inline void click(QPoint global)
{
    xcb_connection_t* c = connection();
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), int16_t(global.x()),
                        int16_t(global.y()), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

} // namespace x11desktop
