#pragma once

#include "CocoaOpenGLView.h"

#include <QSize>
#include <QString>
#include <optional>

class QWidget;

// The questions of File > Export Image… and Export Colour Table…, behind
// one interface so that tests can answer them; the application asks with
// dialogs. Errors go through the document framework's alert.
class ExportPrompts {
public:
    struct ImageRequest {
        QString path;
        QSize size; // in pixels
    };

    // The largest side an exported image may have.
    static constexpr int kMaxImageSide = CocoaOpenGLView::kMaxImageSide;

    virtual ~ExportPrompts() = default;

    // A file and a size for the image, the size proposed being the view's;
    // nothing when cancelled.
    virtual std::optional<ImageRequest> chooseImageExport(QWidget* window, QSize viewSize,
                                                          const QString& suggestedPath) = 0;
    // A file for the colour table; nothing when cancelled.
    virtual std::optional<QString> chooseColourTableExport(QWidget* window,
                                                           const QString& suggestedPath) = 0;

    // The prompts in use; the dialogs unless replaced.
    static ExportPrompts& current();
    // Replaces the prompts (tests); nullptr restores the dialogs. Not owned.
    static void install(ExportPrompts* prompts);
};
