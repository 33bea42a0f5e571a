#pragma once

#include "DialogAnswerer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <chrono>

namespace windowtest {

// Cancels a modal dialog that stays up while no DialogAnswerer lives to
// answer it, and fails the running test with what the dialog said. A test
// that asks a question it did not mean to, or the fatal-error alert of a
// view that could not load its volume, would otherwise wait in the dialog's
// loop until CTest's limit.
class UnansweredDialogGuard : public QObject {
public:
    explicit UnansweredDialogGuard(std::chrono::milliseconds patience = std::chrono::seconds(5))
        : patience_(patience)
    {
        connect(&poll_, &QTimer::timeout, this, [this] { look(); });
        poll_.start(50);
    }

private:
    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // A progress dialog asks nothing and goes by itself.
        if (!modal || qobject_cast<QProgressDialog*>(modal) || DialogAnswerer::alive() > 0) {
            dialog_ = nullptr;
        } else if (modal != dialog_) {
            dialog_ = modal;
            since_.start();
        } else if (since_.elapsed() >= patience_.count()) {
            dialog_ = nullptr;
            const QString failure =
                QStringLiteral("“%1” stayed up %2 ms with no answerer; cancelled")
                    .arg(DialogAnswerer::describeBox(modal))
                    .arg(patience_.count());
            DialogAnswerer::cancel(modal);
            QTest::qFail(qPrintable(failure), __FILE__, __LINE__);
        }
    }

    std::chrono::milliseconds patience_;
    QTimer poll_;
    QPointer<QWidget> dialog_; // the dialog being timed; it belongs to whoever showed it
    QElapsedTimer since_;
};

} // namespace windowtest
