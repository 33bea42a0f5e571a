#pragma once

#include <QObject>

class QEvent;
class QWidget;

// Puts a document window and its floating settings panel on screen
// (WindowPlacement's geometry, from the screens and RememberedState), and
// makes the panel come and go with its window: shown once the window is on
// screen, hidden with it, back after the user closed it when asked for or
// when the window is activated again after another document came. The
// window and the panel are not owned; the placer must go before them.
class WindowPlacer : public QObject {
    Q_OBJECT

public:
    WindowPlacer(QWidget& window, QWidget& panel);

    // The window's size and place for a new document, then the panel's.
    void placeWindow();
    // Puts the panel beside its window where the screen allows, otherwise
    // over the window's right edge.
    void placePanel();
    // The panel back in front, also after the user closed it.
    void showPanel();
    // Another document was opened or made: a panel the user closed returns
    // on this window's next activation.
    void anotherDocumentOpened() { panelReturns_ = true; }
    // The panel's height for the 2D layout or the 3D one.
    void fitPanelToMode(bool to2D, bool animated);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The document windows on screen besides this one.
    int openDocumentWindows() const;
    void windowEvent(QEvent* event);
    void windowExposed();

    QWidget& window_;
    QWidget& panel_;
    bool panelPending_ = false; // to show once the window is on screen
    bool panelClosed_ = false;  // by the user, with its close button
    bool panelReturns_ = false; // on this window's next activation
};
