#pragma once

#include "Rgba.h"

#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <QString>

// The process's one colour panel: a non-modal colour dialog for live editing,
// in a dark heads-up style, as a titled, closable, minimisable and resizable
// tool window. Every colour change it makes, the user's picks and `setColor`
// alike, is posted on the default notification centre under
// `colorDidChangeNotification()` with the panel as the object. The panel is
// shared, so it also records which editor opened it last: only that one
// applies the changes it hears.
class HUDHack : public QColorDialog {
    Q_OBJECT

public:
    explicit HUDHack(QWidget* parent = nullptr);

    // The shared panel, made on first use and kept until the application
    // quits. Never null while a QApplication exists.
    static HUDHack* shared();
    // Whether the shared panel has been made (it is made lazily).
    static bool hasShared();

    // The name under which the panel posts its colour changes.
    static QString colorDidChangeNotification();

    // Shows `color` in the panel and posts a colour change at once, also when
    // the panel already showed that colour.
    void setColor(const Rgba& color);

    // The panel's current colour. The dialog keeps 8 bits per channel, so a
    // colour given through `setColor` is returned exactly as given for as long
    // as the panel still shows it; any other colour is converted to RGB.
    Rgba color() const;

    // The object whose edit the panel's colour changes belong to: the one
    // that opened the panel most recently, or nullptr (none yet, or it has
    // gone).
    void setEditingClient(QObject* client) { client_ = client; }
    QObject* editingClient() const { return client_; }

    // Shows the panel and brings it to the front, without making it modal.
    void orderFront();

private:
    void applyHeadsUpStyle();
    void postColorChange();

    QPointer<QObject> client_;
    bool settingColor_ = false;
    bool hasExactColor_ = false;
    Rgba exactColor_;
    QColor exactColorShown_;
};
