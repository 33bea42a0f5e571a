#pragma once

#include <QDialog>
#include <QSize>

class QSpinBox;

// Asks for the pixel size of an exported image, proposing the view's.
class ImageExportDialog : public QDialog {
    Q_OBJECT

public:
    ImageExportDialog(QSize proposed, int maxSide, QWidget* parent = nullptr);

    QSize chosenSize() const;

private:
    QSpinBox* width_;
    QSpinBox* height_;
};
