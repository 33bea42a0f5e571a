#pragma once

#include <qpa/qplatformscreen.h>

// The one screen of the surfaceless platform. Nothing is shown on it; it
// is there because widgets and windows expect a screen for their device
// pixel ratio and DPI, which are those of an ordinary 96-dpi monitor so
// that sizes in pixels mean what they mean under X.
class SurfacelessScreen : public QPlatformScreen {
public:
    QRect geometry() const override { return QRect(0, 0, 1920, 1080); }
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_RGB32; }
    QDpi logicalDpi() const override { return QDpi(96, 96); }
    QDpi logicalBaseDpi() const override { return QDpi(96, 96); }
    qreal devicePixelRatio() const override { return 1.0; }
    QString name() const override { return QStringLiteral("surfaceless"); }
};
