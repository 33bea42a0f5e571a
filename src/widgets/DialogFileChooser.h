#pragma once

#include "FileChooser.h"

class QWidget;

// The volume loader's file chooser: a modal open-file dialog that starts in
// the folder it was last used in (RememberedState) or the user's home folder,
// with nothing preselected, and offers the volume formats Quenfar reads
// (".dat", ".dat.bz2" and those read through ITK), or all files, and takes a
// folder of a DICOM series (VolumeFileDialog).
class DialogFileChooser : public FileChooser {
public:
    explicit DialogFileChooser(QWidget* parent = nullptr) : parent_(parent) {}

    std::optional<QString> chooseVolumeFile() override;

    void setParent(QWidget* parent) { parent_ = parent; }

    // The next question says that `path`, the file a document names, is
    // missing, and starts in its folder when that exists.
    void setMissingPath(const QString& path) { missingPath_ = path; }

private:
    QWidget* parent_; // non-owning: the document window the dialog belongs to
    QString missingPath_;
};
