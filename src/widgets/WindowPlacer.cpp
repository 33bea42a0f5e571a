#include "WindowPlacer.h"

#include "PanelAnimator.h"
#include "RememberedState.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

WindowPlacer::WindowPlacer(QWidget& window, QWidget& panel) : window_(window), panel_(panel)
{
    window_.installEventFilter(this);
    panel_.installEventFilter(this);
}

void WindowPlacer::placeWindow()
{
    // The view's zoom at interface load: the window takes most of the
    // screen, leaving room beside it for the panel, cascaded below and right
    // of the document windows already open. The last closed window's size
    // and place (RememberedState) come first, its place while it is still on
    // a screen.
    const RememberedState& remembered = RememberedState::shared();
    std::optional<QPoint> position = remembered.windowPosition();
    QScreen* screen = position ? QGuiApplication::screenAt(*position) : nullptr;
    if (!screen) {
        position.reset();
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen)
        return;
    const QRect geometry = WindowPlacement::windowGeometry(
        screen->availableGeometry(), panel_.width(),
        WindowPlacement::cascadeIndex(openDocumentWindows()), position, remembered.windowSize());
    window_.resize(geometry.size());
    window_.move(geometry.topLeft());
    placePanel();
}

int WindowPlacer::openDocumentWindows() const
{
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &window_ && w->isVisible() && w->objectName() == window_.objectName())
            ++open;
    return open;
}

void WindowPlacer::placePanel()
{
    QScreen* screen = window_.screen();
    if (!screen)
        return;
    const QRect window = WindowPlacement::decoratedFrame(window_.frameGeometry(), window_.size());
    const QSize panel =
        WindowPlacement::decoratedFrame(panel_.frameGeometry(), panel_.size()).size();
    // Where the user last had it (RememberedState), otherwise beside.
    panel_.move(WindowPlacement::panelPosition(screen->availableGeometry(), window, panel,
                                               RememberedState::shared().panelOffset()));
}

void WindowPlacer::showPanel()
{
    panelClosed_ = false;
    panel_.show();
    panel_.raise();
}

void WindowPlacer::fitPanelToMode(bool to2D, bool animated)
{
    PanelAnimator::setFrame(
        &panel_, WindowPlacement::panelFrameForMode(PanelAnimator::frame(&panel_), to2D), animated);
}

bool WindowPlacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_)
        windowEvent(event);
    else if (watched == &panel_ && event->type() == QEvent::Close)
        panelClosed_ = true; // the user closed it; it stays closed until asked for
    else if (watched == window_.windowHandle() && event->type() == QEvent::Expose)
        windowExposed();
    return false;
}

void WindowPlacer::windowEvent(QEvent* event)
{
    // The floating panel comes and goes with its document window.
    switch (event->type()) {
    case QEvent::Show:
        // Shown only once the window is on screen: a window manager keeps a
        // tool window above its parent only if the parent was already its
        // own when the tool window appeared.
        if (QWindow* handle = window_.windowHandle()) {
            handle->removeEventFilter(this);
            handle->installEventFilter(this);
        }
        panelPending_ = !panelClosed_;
        break;
    case QEvent::Hide:
        panelPending_ = false;
        panel_.hide();
        break;
    case QEvent::WindowActivate:
        // Back in this window after another document came: a panel the user
        // closed comes back too.
        if (panelReturns_ && panelClosed_)
            showPanel();
        panelReturns_ = false;
        if (panel_.isVisible())
            panel_.raise();
        break;
    default:
        break;
    }
}

void WindowPlacer::windowExposed()
{
    if (!panelPending_ || !window_.windowHandle()->isExposed())
        return;
    panelPending_ = false;
    panel_.show();
}
