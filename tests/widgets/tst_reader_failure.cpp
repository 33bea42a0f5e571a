#include "../ChildProcesses.h"
#include "DocumentWindowTestSupport.h"
#include "FloatSlider.h"
#include "ReaderProcess.h"
#include "VolumeSource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <unistd.h>

namespace {

// The reader's stand-in, which does what the file it is given says
// (tests/import/reader_stub.cpp).
const QString kStub = QStringLiteral(QUENFAR_BIN_DIR "/tst_reader_stub");

// Closes the first alert that comes up, noting its title and texts; after
// `deadline` ms it closes whatever modal window is up, so that nothing waits
// for ever.
class AlertCloser : public QObject {
public:
    explicit AlertCloser(int deadline)
    {
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, [this, deadline] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen = box->windowTitle() + QStringLiteral(" | ") + box->text() +
                       QStringLiteral(" | ") + box->informativeText();
                for (QWidget* w : QApplication::allWidgets())
                    progressBesideAlert |= w->objectName() == QStringLiteral("volumeReadProgress");
                box->accept();
            } else if (modal && clock_.elapsed() > deadline) {
                seen = QStringLiteral("not an alert: ") + modal->windowTitle();
                modal->close();
            }
        });
        timer_.start(50);
    }
    QString seen;
    bool progressBesideAlert = false; // the reading's dialog still there

private:
    QTimer timer_;
    QElapsedTimer clock_;
};

} // namespace

// What a file whose reader dies, or takes long, does to the application:
// nothing but an alert, or a wait the user may cancel; every window stays
// and works, and no document loses anything.
class TestReaderFailure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void aReaderThatAbortsIsAnAlert();
    void aLongReadLeavesTheWindowsWorkingAndCanBeCancelled();
    void closingEveryWindowDuringAReadEndsTheReader();

private:
    QString stubFile(const QString& name, const QByteArray& mode);

    windowtest::SilentPrompts prompts_;
    std::unique_ptr<DocumentController> controller_;
    QTemporaryDir dir_;
};

void TestReaderFailure::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(QFileInfo(kStub).isExecutable());
    ReaderProcess::setExecutable(kStub);
    ReaderProcess::installInVolumeSource();
}

void TestReaderFailure::init()
{
    prompts_ = windowtest::SilentPrompts();
    DocumentPrompts::install(&prompts_);
    controller_ =
        std::make_unique<DocumentController>([] { return std::make_unique<VoxelDocument>(); });
}

void TestReaderFailure::cleanup()
{
    controller_.reset();
    DocumentPrompts::install(nullptr);
}

QString TestReaderFailure::stubFile(const QString& name, const QByteArray& mode)
{
    const QString path = dir_.filePath(name);
    windowtest::writeFile(path, mode);
    return path;
}

void TestReaderFailure::aReaderThatAbortsIsAnAlert()
{
    VoxelDocument* edited = windowtest::showNewDocument(*controller_);
    VoxelDocument* other = windowtest::showNewDocument(*controller_);
    edited->slider(&SettingsSet::latitudeSlider)->setFloatValue(30);
    QVERIFY(edited->isEdited());
    const int undoSteps = edited->undoStack()->count();
    QStringList alerts;
    edited->setVolumeAlert([&alerts](const QString& message, const QString& detail) {
        alerts << message + QStringLiteral(" | ") + detail;
    });
    const Volume* before = edited->oglview()->shownVolume();

    edited->openVolumeFile(stubFile(QStringLiteral("x.mrc"), "abort"));
    QTRY_VERIFY_WITH_TIMEOUT(!edited->oglview()->isReadingVolume(), 20000);
    QCOMPARE(alerts.size(), 1);
    QVERIFY2(alerts[0].startsWith(QStringLiteral("Error: “x.mrc” could not be read | “x.mrc”: "
                                                 "the reader stopped (abort)")),
             qPrintable(alerts[0]));
    // Every window is there, the document as it was: edited, its history,
    // its volume and the entry that shows it.
    QVERIFY(edited->window()->isVisible());
    QVERIFY(other->window()->isVisible());
    QCOMPARE(controller_->documents().size(), std::size_t(2));
    QVERIFY(edited->isEdited());
    QCOMPARE(edited->undoStack()->count(), undoSteps);
    QCOMPARE(edited->oglview()->shownVolume(), before);
    QCOMPARE(edited->settings().datasetPopUp, 0);
    QVERIFY(!other->isEdited());
    QTRY_COMPARE(childProcesses(), 0);

    // The alert itself, as the user sees it.
    edited->setVolumeAlert({});
    AlertCloser closer(10000);
    other->openVolumeFile(stubFile(QStringLiteral("y.vtk"), "abort"));
    QTRY_VERIFY_WITH_TIMEOUT(!closer.seen.isEmpty(), 20000);
    QVERIFY2(closer.seen.startsWith(QStringLiteral("Quenfar | Error: “y.vtk” could not be read | "
                                                   "“y.vtk”: the reader stopped (abort)")),
             qPrintable(closer.seen));
    QVERIFY(!closer.progressBesideAlert);
    QTRY_VERIFY(!other->oglview()->isReadingVolume());
    QVERIFY(other->window()->isVisible());
}

void TestReaderFailure::aLongReadLeavesTheWindowsWorkingAndCanBeCancelled()
{
    VoxelDocument* reading = windowtest::showNewDocument(*controller_);
    VoxelDocument* other = windowtest::showNewDocument(*controller_);
    int alerts = 0;
    reading->setVolumeAlert([&alerts](const QString&, const QString&) { ++alerts; });
    const QString hang = stubFile(QStringLiteral("slow.nii.gz"), "sleep");

    reading->openVolumeFile(hang);
    // The call returns at once; the read goes on.
    QVERIFY(reading->oglview()->isReadingVolume());
    // Meanwhile the other window edits and saves.
    other->slider(&SettingsSet::longitudeSlider)->setFloatValue(45);
    QVERIFY(other->isEdited());
    const QString saved = dir_.filePath(QStringLiteral("other.quenfar"));
    QVERIFY(other->saveToPath(saved));
    QVERIFY(!other->isEdited());
    QVERIFY(QFileInfo(saved).size() > 0);
    // Saved meanwhile, the reading document names the volume it shows, not
    // the file still being read.
    const QString during = dir_.filePath(QStringLiteral("during.quenfar"));
    QVERIFY(reading->saveToPath(during));
    QFile file(during);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains("<key>datasetPopUp</key>\n\t\t<integer>0</integer>"));
    QVERIFY(!bytes.contains("slow.nii.gz"));
    // The reading window shows the progress dialog, whose Cancel ends the
    // read.
    QProgressDialog* progress = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((progress = reading->window()->findChild<QProgressDialog*>(
                                  QStringLiteral("volumeReadProgress"))) &&
                                 progress->isVisible(),
                             5000);
    QVERIFY(progress->labelText().contains(QStringLiteral("slow.nii.gz")));
    QVERIFY(reading->oglview()->isReadingVolume());
    QPushButton* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel);
    cancel->click();
    QTRY_VERIFY_WITH_TIMEOUT(!reading->oglview()->isReadingVolume(), 5000);
    QTRY_VERIFY(
        !reading->window()->findChild<QProgressDialog*>(QStringLiteral("volumeReadProgress")));
    // Cancelled: no alert, nothing changed, nothing edited.
    QCOMPARE(alerts, 0);
    QCOMPARE(reading->settings().datasetPopUp, 0);
    QVERIFY(!reading->isEdited());
    QCOMPARE(reading->filePath(), during);
    QTRY_COMPARE(childProcesses(), 0);
}

void TestReaderFailure::closingEveryWindowDuringAReadEndsTheReader()
{
    VoxelDocument* reading = windowtest::showNewDocument(*controller_);
    windowtest::showNewDocument(*controller_);
    reading->openVolumeFile(stubFile(QStringLiteral("stuck.dcm"), "sleep"));
    QVERIFY(reading->oglview()->isReadingVolume());
    QTRY_COMPARE(childProcesses(), 1);
    QVERIFY(controller_->closeAll());
    QVERIFY(controller_->documents().empty());
    QTRY_COMPARE_WITH_TIMEOUT(childProcesses(), 0, 5000);
}

int main(int argc, char** argv)
{
    return windowtest::runTests<TestReaderFailure>(argc, argv);
}

#include "tst_reader_failure.moc"
