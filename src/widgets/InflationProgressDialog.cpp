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

void InflationProgressDialog::startReading(const QString& fileName, std::function<void()> cancel)
{
    finish();
    dialog_ = new QProgressDialog(QObject::tr("Reading “%1”…").arg(fileName), QObject::tr("Cancel"),
                                  0, 0, window_);
    dialog_->setObjectName(QStringLiteral("volumeReadProgress"));
    dialog_->setWindowModality(Qt::WindowModal);
    // The dialog ends the reading, and the reading's end the dialog: it
    // does not close itself.
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->setMinimumDuration(kReadingDelayMs);
    QObject::connect(dialog_, &QProgressDialog::canceled, dialog_, std::move(cancel));
    // A range of 0…0 is a busy bar; the value starts the delay.
    dialog_->setValue(0);
}

void InflationProgressDialog::finish()
{
    // Deleting the dialog clears the QPointer, so finish can run twice and a later inflation gets
    // a new dialog.
    delete dialog_;
    shown_ = -1;
}
