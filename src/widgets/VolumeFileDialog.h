#pragma once

#include <QFileDialog>
#include <optional>

// The open dialog for volumes: an existing file of the volume formats, or a
// folder of a DICOM series. A folder that holds DICOM files is chosen as it
// is when it is selected (or typed) and opened; any other folder is entered,
// as in every open dialog. A double click still enters a folder.
class VolumeFileDialog : public QFileDialog {
    Q_OBJECT

public:
    VolumeFileDialog(QWidget* parent, const QString& title, const QString& folder);

    // Asks for a volume over `parent` (non-owning: the document window), in
    // a modal dialog that starts in the folder a volume was last picked in
    // (RememberedState) or the user's home folder, with nothing selected.
    // With `missingPath`, the file a document names that is gone, the
    // question says so and starts in its folder when that exists. The
    // chosen file or folder, or nothing when the user cancelled.
    static std::optional<QString> askForVolume(QWidget* parent,
                                               const QString& missingPath = QString());

    // The file formats' filter, then "All files".
    static QString filter();

    // The chosen file or folder, once the dialog was accepted.
    QString chosenPath() const { return chosen_; }

public Q_SLOTS:
    void accept() override;

private:
    QString chosen_;
};
