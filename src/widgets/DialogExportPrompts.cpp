/*
 * Asks where to export an image or a colour table, and for an image its size too. Both exports
 * share one save dialog helper, and cancelling at any step yields nullopt.
 * ExportPrompts::current() hands out these dialogs unless another object has been installed.
 */
#include "DialogExportPrompts.h"

#include "ImageExportDialog.h"

#include <QFileDialog>

namespace {

std::optional<QString> askForFile(QWidget* window, const QString& title, const QString& filter,
                                  const QString& suffix, const QString& suggestedPath)
{
    // No folder is given here; a folder within suggestedPath takes effect through selectFile
    // below.
    QFileDialog dialog(window, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(suggestedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace

std::optional<ExportPrompts::ImageRequest>
DialogExportPrompts::chooseImageExport(QWidget* window, QSize viewSize,
                                       const QString& suggestedPath)
{
    // The size comes first, so cancelling it spares the user the file dialog. The object outlives
    // that second dialog because its size is read at the end.
    ImageExportDialog sizeDialog(viewSize, kMaxImageSide, window);
    if (sizeDialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const std::optional<QString> path =
        askForFile(window, QObject::tr("Export Image"), QObject::tr("PNG image (*.png)"),
                   QStringLiteral("png"), suggestedPath);
    if (!path)
        return std::nullopt;
    return ImageRequest{*path, sizeDialog.chosenSize()};
}

std::optional<QString> DialogExportPrompts::chooseColourTableExport(QWidget* window,
                                                                    const QString& suggestedPath)
{
    return askForFile(window, QObject::tr("Export Colour Table"),
                      QObject::tr("Comma-separated values (*.csv)"), QStringLiteral("csv"),
                      suggestedPath);
}

namespace {
// Borrowed, not owned: it must outlive its use here, and null means the built-in dialogs.
ExportPrompts* installedPrompts = nullptr;
}

ExportPrompts& ExportPrompts::current()
{
    static DialogExportPrompts dialogs;
    return installedPrompts ? *installedPrompts : dialogs;
}

void ExportPrompts::install(ExportPrompts* prompts)
{
    installedPrompts = prompts;
}
