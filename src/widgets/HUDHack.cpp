#include "HUDHack.h"

#include "ColorConversion.h"
#include "NotificationCenter.h"

#include <QApplication>
#include <QLayout>
#include <QPalette>

namespace {

// Non-owning: the panel deletes itself when the application quits, and this
// is cleared when it goes.
HUDHack* sharedPanel = nullptr;

// A dark, slightly translucent-looking grey scheme with light text, in the
// manner of a heads-up display floating over the document.
QPalette headsUpPalette()
{
    const QColor window(34, 35, 38);
    const QColor base(22, 23, 25);
    const QColor button(52, 54, 58);
    const QColor text(228, 228, 230);
    const QColor dimText(128, 129, 133);
    const QColor highlight(74, 130, 204);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dimText);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, button.lighter(140));
    p.setColor(QPalette::Midlight, button.lighter(115));
    p.setColor(QPalette::Mid, button.darker(130));
    p.setColor(QPalette::Dark, base);
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, highlight.lighter(130));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dimText);
    return p;
}

} // namespace

HUDHack::HUDHack(QWidget* parent) : QColorDialog(parent)
{
    applyHeadsUpStyle();
    connect(this, &QColorDialog::currentColorChanged, this, [this] {
        if (!settingColor_)
            postColorChange();
    });
}

void HUDHack::applyHeadsUpStyle()
{
    // Buttons make no sense for a panel whose every change applies at once;
    // the platform's own dialog would neither be styled nor stay open. The
    // alpha channel is left out: a point's opacity is its height, not its
    // colour's alpha.
    setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    setModal(false);
    setWindowTitle(tr("Colors"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    // The dialog lays itself out at a fixed size; let the user resize it.
    if (layout())
        layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    setSizeGripEnabled(true);
    setPalette(headsUpPalette());
    setAutoFillBackground(true);
    // Translucent where a compositor can show it, plain dark elsewhere.
    setWindowOpacity(0.94);
}

HUDHack* HUDHack::shared()
{
    if (!sharedPanel) {
        sharedPanel = new HUDHack;
        QObject::connect(sharedPanel, &QObject::destroyed, [] { sharedPanel = nullptr; });
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, sharedPanel,
                             &QObject::deleteLater);
    }
    return sharedPanel;
}

bool HUDHack::hasShared()
{
    return sharedPanel != nullptr;
}

QString HUDHack::colorDidChangeNotification()
{
    return QStringLiteral("ColorPanelColorDidChange");
}

void HUDHack::setColor(const Rgba& color)
{
    // The dialog signals only real changes; a programmatic set must be heard
    // every time, so it is posted here exactly once.
    settingColor_ = true;
    setCurrentColor(toQColor(color));
    settingColor_ = false;
    hasExactColor_ = true;
    exactColor_ = color;
    exactColorShown_ = currentColor();
    postColorChange();
}

Rgba HUDHack::color() const
{
    const QColor shown = currentColor();
    if (hasExactColor_ && shown == exactColorShown_)
        return exactColor_;
    return toRgba(shown);
}

void HUDHack::orderFront()
{
    show();
    raise();
    activateWindow();
}

void HUDHack::postColorChange()
{
    NotificationCenter::defaultCenter().post(colorDidChangeNotification(),
                                             static_cast<const HUDHack*>(this));
}
