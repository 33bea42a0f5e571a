/*
 * Offers a width and a height box above Export and Cancel buttons. chosenSize reads the boxes
 * directly, so it answers after a cancel too; whether to export follows from the dialog's result.
 */
#include "ImageExportDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

namespace {

QSpinBox* sideBox(int value, int maxSide, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setRange(1, maxSide);
    // A proposal outside the range moves to the nearer end: with maxSide 4096, 0 becomes 1 and
    // 5000 becomes 4096. maxSide must be at least 1.
    box->setValue(qBound(1, value, maxSide));
    box->setSuffix(QObject::tr(" px"));
    return box;
}

} // namespace

ImageExportDialog::ImageExportDialog(QSize proposed, int maxSide, QWidget* parent)
    : QDialog(parent), width_(sideBox(proposed.width(), maxSide, this)),
      height_(sideBox(proposed.height(), maxSide, this))
{
    setWindowTitle(tr("Export Image"));
    auto* form = new QFormLayout(this);
    form->addRow(tr("Width:"), width_);
    form->addRow(tr("Height:"), height_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Export…"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

QSize ImageExportDialog::chosenSize() const
{
    return QSize(width_->value(), height_->value());
}
