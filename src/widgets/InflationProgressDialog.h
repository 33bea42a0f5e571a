#pragma once

#include "Bzip2.h"

#include <QPointer>
#include <QString>
#include <functional>

class QProgressDialog;
class QWidget;

// Progress for the inflation of a large volume file: a window-modal dialog
// that appears only for compressed files large enough to take a while, and
// goes when the inflation ends. Its call operator is the InflationProgress.
// The same dialog follows a file read by the reader process, which tells no
// progress: it shows that the reading goes on, with a Cancel button.
class InflationProgressDialog {
public:
    // Compressed sizes from which progress is worth showing: some hundreds
    // of megabytes once inflated.
    static constexpr qsizetype kThreshold = qsizetype(16) << 20;

    explicit InflationProgressDialog(QWidget* window) : window_(window) {}
    ~InflationProgressDialog();
    InflationProgressDialog(const InflationProgressDialog&) = delete;
    InflationProgressDialog& operator=(const InflationProgressDialog&) = delete;

    void operator()(qsizetype consumed, qsizetype total);
    // A reading of `fileName` has begun; the dialog appears if it lasts
    // beyond kReadingDelayMs. Cancel calls `cancel` (which ends the
    // reading; finish() follows from its end).
    void startReading(const QString& fileName, std::function<void()> cancel);
    static constexpr int kReadingDelayMs = 400;

    // Takes the dialog down, also after an inflation that failed midway.
    void finish();

private:
    QWidget* window_; // non-owning: the document window
    QPointer<QProgressDialog> dialog_;
    int shown_ = -1; // the last permille shown
};
