#pragma once

#include "ExportPrompts.h"

// The export questions as a size dialog and save dialogs.
class DialogExportPrompts : public ExportPrompts {
public:
    std::optional<ImageRequest> chooseImageExport(QWidget* window, QSize viewSize,
                                                  const QString& suggestedPath) override;
    std::optional<QString> chooseColourTableExport(QWidget* window,
                                                   const QString& suggestedPath) override;
};
