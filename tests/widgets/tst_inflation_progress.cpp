/*
 * Drives the inflation progress callback by hand with pairs of bytes done and total, and looks for
 * a QProgressDialog among the window's children to tell whether one is up.
 */
#include "InflationProgressDialog.h"

#include <QProgressDialog>
#include <QTest>
#include <QWidget>

class TestInflationProgress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void smallFilesShowNothing();
    void largeFilesShowProgressUntilTheEnd();
    void finishTakesTheDialogDown();
};

void TestInflationProgress::smallFilesShowNothing()
{
    QWidget window;
    InflationProgressDialog progress(&window);
    // One below the threshold is the largest total that must stay silent.
    progress(100, InflationProgressDialog::kThreshold - 1);
    QVERIFY(!window.findChild<QProgressDialog*>());
}

void TestInflationProgress::largeFilesShowProgressUntilTheEnd()
{
    QWidget window;
    InflationProgressDialog progress(&window);
    const qsizetype total = 4 * InflationProgressDialog::kThreshold;
    progress(total / 4, total);
    auto* dialog = window.findChild<QProgressDialog*>();
    QVERIFY(dialog);
    // The dialog counts in thousandths: a quarter done gives 250, half gives 500.
    QCOMPARE(dialog->value(), 250);
    progress(total / 2, total);
    // Later calls update the same dialog.
    QCOMPARE(window.findChild<QProgressDialog*>(), dialog);
    QCOMPARE(dialog->value(), 500);
    progress(total, total);
    QVERIFY(!window.findChild<QProgressDialog*>());
}

void TestInflationProgress::finishTakesTheDialogDown()
{
    QWidget window;
    InflationProgressDialog progress(&window);
    const qsizetype total = 2 * InflationProgressDialog::kThreshold;
    // Two thirds of the threshold are done here, yet the dialog appears: the total decides, not
    // the progress.
    progress(total / 3, total);
    QVERIFY(window.findChild<QProgressDialog*>());
    progress.finish();
    QVERIFY(!window.findChild<QProgressDialog*>());
    // A later inflation starts a new dialog.
    progress(total / 3, total);
    QVERIFY(window.findChild<QProgressDialog*>());
}

QTEST_MAIN(TestInflationProgress)
#include "tst_inflation_progress.moc"
