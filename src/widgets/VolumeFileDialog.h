#pragma once

#include <QFileDialog>

// The open dialog for volumes: an existing file of the volume formats, or a
// folder of a DICOM series. A folder that holds DICOM files is chosen as it
// is when it is selected (or typed) and opened; any other folder is entered,
// as in every open dialog. A double click still enters a folder.
class VolumeFileDialog : public QFileDialog {
    Q_OBJECT

public:
    VolumeFileDialog(QWidget* parent, const QString& title, const QString& folder);

    // The file formats' filter, then "All files".
    static QString filter();

    // The chosen file or folder, once the dialog was accepted.
    QString chosenPath() const { return chosen_; }

public Q_SLOTS:
    void accept() override;

private:
    QString chosen_;
};
