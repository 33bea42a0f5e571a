/*
 * Creates the dialog on the first report of a large enough total, feeds it thousandths of that
 * total, and deletes it once everything is consumed or finish is called.
 */
#include "InflationProgressDialog.h"

#include <QProgressDialog>

InflationProgressDialog::~InflationProgressDialog()
{
    delete dialog_;
}

void InflationProgressDialog::operator()(qsizetype consumed, qsizetype total)
{
    if (total < kThreshold)
        return;
    if (!dialog_) {
        dialog_ =
            new QProgressDialog(QObject::tr("Inflating the volume…"), QString(), 0, 1000, window_);
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setMinimumDuration(300);
        shown_ = -1;
    }
    // Called after every 10000 inflated bytes; the dialog only needs to hear
    // of whole steps.
    const int permille = int(qint64(consumed) * 1000 / qint64(total));
    if (permille != shown_) {
        shown_ = permille;
        dialog_->setValue(permille);
    }
    if (consumed >= total)
        finish();
}

void InflationProgressDialog::finish()
{
    // Deleting the dialog clears the QPointer, so finish can run twice and a later inflation gets
    // a new dialog.
    delete dialog_;
    shown_ = -1;
}
