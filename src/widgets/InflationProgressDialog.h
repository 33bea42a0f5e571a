#pragma once

#include "Bzip2.h"

#include <QPointer>

class QProgressDialog;
class QWidget;

// Progress for the inflation of a large volume file: a window-modal dialog
// that appears only for compressed files large enough to take a while, and
// goes when the inflation ends. Its call operator is the InflationProgress.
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
    // Takes the dialog down, also after an inflation that failed midway.
    void finish();

private:
    QWidget* window_; // non-owning: the document window
    QPointer<QProgressDialog> dialog_;
    int shown_ = -1; // the last permille shown
};
